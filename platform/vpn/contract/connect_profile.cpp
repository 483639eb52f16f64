/*
 * Stores both texts of a profile as given, without checking them, and defines its destructor.
 */
#include "platform/vpn/contract/connect_profile.h"

namespace zm::vpn {

ConnectProfile::ConnectProfile(QString serverId, QString protocol)
    : m_serverId(std::move(serverId))
    , m_protocol(std::move(protocol)) {}

ConnectProfile::~ConnectProfile() = default;

} // namespace zm::vpn
