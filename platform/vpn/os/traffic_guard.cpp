/*
 * Holds a Windows Filtering Platform session that blocks outgoing connections except those of the
 * given programs and a few the system needs. holdNow opens the session, and install adds the
 * sublayer, the base filters and the program permits in one transaction. m_engine marks the held
 * state and tells release whether there is a session to close. The session is dynamic, so the
 * system removes its objects when it closes or the process dies, which is why nothing here deletes
 * filters one by one.
 */
#include "platform/vpn/os/traffic_guard.h"

#include "platform/vpn/contract/vpn_log.h"
#include "platform/win32/wfp_ids.h"

#include <QDebug>

namespace zm::vpn {

namespace wfp = win32::wfp;
using win32::WfpAction;
using win32::WfpCondition;
using win32::WfpDataType;
using win32::WfpEngine;
using win32::WfpFilter;
using win32::WfpGuid;
using win32::WfpMatchType;

namespace traffic_guard {

namespace {

// All filters share one sublayer, where the filter of higher weight decides. The permits work as
// exceptions only while kPermitWeight is above kBlockWeight. Without conditions a filter matches
// everything at its layer.
WfpFilter filter(const WfpGuid& layer, WfpAction action, std::vector<WfpCondition> conditions = {}) {
    return WfpFilter{kFilterName,  layer,
                     kSublayerKey, action == WfpAction::block ? kBlockWeight : kPermitWeight,
                     action,       std::move(conditions)};
}

WfpCondition equals(const WfpGuid& field, WfpDataType type, std::uint64_t value) {
    return WfpCondition{field, WfpMatchType::equal, type, value, {}};
}

} // namespace

// The app id is passed on without taking ownership; addAppPermit frees it once the filter has been
// added.
WfpFilter appPermitFilter(const WfpGuid& layer, win32::WfpAppId appId) {
    return filter(
        layer, WfpAction::permit,
        {WfpCondition{wfp::kConditionAleAppId, WfpMatchType::equal, WfpDataType::byteBlob, 0, appId}});
}

std::vector<WfpFilter> baseFilters() {
    const WfpCondition loopback{wfp::kConditionFlags,
                                WfpMatchType::flagsAllSet,
                                WfpDataType::uint32,
                                wfp::kConditionFlagIsLoopback,
                                {}};
    // 17 is the IP protocol number of UDP.
    const auto udp = equals(wfp::kConditionIpProtocol, WfpDataType::uint8, 17);
    const auto localPort = [](std::uint16_t port) {
        return equals(wfp::kConditionIpLocalPort, WfpDataType::uint16, port);
    };
    const auto remotePort = [](std::uint16_t port) {
        return equals(wfp::kConditionIpRemotePort, WfpDataType::uint16, port);
    };
    // The two blocks have no conditions and catch every connection at their layers; the permits
    // carve out loopback, DNS to the tunnel's address, and DHCP. The DNS permit names no protocol,
    // so it covers both UDP and TCP on port 53. Ports 68 to 67 are DHCP for IPv4, 546 to 547
    // DHCPv6; without them an address lease could not be renewed while the guard holds.
    return {
        filter(wfp::kLayerAleAuthConnectV4, WfpAction::block),
        filter(wfp::kLayerAleAuthConnectV6, WfpAction::block),
        filter(wfp::kLayerAleAuthConnectV4, WfpAction::permit, {loopback}),
        filter(wfp::kLayerAleAuthConnectV6, WfpAction::permit, {loopback}),
        filter(
            wfp::kLayerAleAuthConnectV4, WfpAction::permit,
            {equals(wfp::kConditionIpRemoteAddress, WfpDataType::uint32, kTunnelDnsAddress), remotePort(53)}),
        filter(wfp::kLayerAleAuthConnectV4, WfpAction::permit, {udp, localPort(68), remotePort(67)}),
        filter(wfp::kLayerAleAuthConnectV6, WfpAction::permit, {udp, localPort(546), remotePort(547)}),
    };
}

} // namespace traffic_guard

WindowsTrafficGuard::WindowsTrafficGuard(std::unique_ptr<win32::FilteringPlatform> platform)
    : m_platform(std::move(platform)) {}

WindowsTrafficGuard::~WindowsTrafficGuard() {
    release();
}

// Awaits nothing: holdNow has done all the work by the time the task completes.
Task<bool> WindowsTrafficGuard::hold(QStringList programs) {
    co_return holdNow(programs);
}

bool WindowsTrafficGuard::holdNow(const QStringList& programs) {
    // While held, a new program list is ignored; it takes effect only after release.
    if (m_engine)
        return true;
    QStringList unique;
    for (const QString& program : programs)
        if (!program.isEmpty() && !unique.contains(program))
            unique.push_back(program);
    // With no program left, the filters would block without a single program permit, so the hold
    // is refused.
    if (unique.isEmpty())
        return false;
    try {
        // A failed load is tried again on the next hold; a successful one is remembered.
        if (!m_loaded)
            m_loaded = m_platform->load();
        if (!m_loaded)
            return false;
        WfpEngine engine = 0;
        const auto status =
            m_platform->engineOpen(wfp::kAuthnWinNt, win32::WfpSession{wfp::kSessionFlagDynamic}, engine);
        if (status != 0 || engine == 0)
            return false;
        // Set before install, so that when install fails or throws, release below finds the
        // session and closes it.
        m_engine = engine;
        if (install(engine, unique))
            return true;
    } catch (...) {
        qCDebug(lcXray) << "traffic guard: holding failed";
    }
    release();
    return false;
}

void WindowsTrafficGuard::release() {
    // Emptied before closing, so a second release, such as the destructor's, does nothing. A
    // failed close is not tried again.
    const auto engine = std::exchange(m_engine, std::nullopt);
    if (!engine || !m_loaded)
        return;
    try {
        m_platform->engineClose(*engine);
    } catch (...) {
        qCDebug(lcXray) << "traffic guard: closing the filtering session failed";
    }
}

// The transaction puts the whole filter set in force at once, so the blocks are never active
// without their permits.
bool WindowsTrafficGuard::install(WfpEngine engine, const QStringList& programs) {
    if (m_platform->transactionBegin(engine, 0) != 0)
        return false;
    // The lambda brings every failed step to the single abort below. If the platform throws
    // instead, holdNow closes the session, which drops the open transaction.
    const bool added = [&] {
        const win32::WfpSublayer sublayer{traffic_guard::kSublayerKey, traffic_guard::kSublayerName,
                                          traffic_guard::kSublayerWeight};
        if (m_platform->subLayerAdd(engine, sublayer) != 0)
            return false;
        for (const WfpFilter& filter : traffic_guard::baseFilters()) {
            std::uint64_t id = 0;
            if (m_platform->filterAdd(engine, filter, id) != 0)
                return false;
        }
        for (const QString& program : programs)
            if (!addAppPermit(engine, program, wfp::kLayerAleAuthConnectV4) ||
                !addAppPermit(engine, program, wfp::kLayerAleAuthConnectV6))
                return false;
        return true;
    }();
    if (!added) {
        m_platform->transactionAbort(engine);
        return false;
    }
    return m_platform->transactionCommit(engine) == 0;
}

bool WindowsTrafficGuard::addAppPermit(WfpEngine engine, const QString& program, const WfpGuid& layer) {
    win32::WfpAppId appId;
    const std::u16string path(reinterpret_cast<const char16_t*>(program.utf16()),
                              static_cast<std::size_t>(program.size()));
    // A program whose app id cannot be found makes the whole hold fail, not just its own permit.
    const bool found = m_platform->appIdFromFileName(path, appId) == 0 && appId.blob;
    bool added = false;
    if (found) {
        std::uint64_t id = 0;
        added = m_platform->filterAdd(engine, traffic_guard::appPermitFilter(layer, appId), id) == 0;
    }
    // Freed only after filterAdd, which still reads the blob, and whether or not the filter was
    // added.
    if (appId.blob)
        m_platform->freeAppId(appId);
    return added;
}

} // namespace zm::vpn
