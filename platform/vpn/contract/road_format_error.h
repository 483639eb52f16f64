#pragma once

#include "core/errors/errors.h"

namespace zm::vpn {

// Format errors of the connect road that end the line fallback whatever
// their message says (the user's text, free to be reworded); the code says
// which one it is.
enum class RoadFormatCode { choiceOrAccountChanged, invalidVpnIdentity, invalidDevicePublicKey };

class RoadFormatError : public FormatError {
public:
    RoadFormatError(RoadFormatCode code, const QString& message)
        : FormatError(message)
        , m_code(code) {}
    RoadFormatCode code() const noexcept { return m_code; }

private:
    RoadFormatCode m_code;
};

} // namespace zm::vpn
