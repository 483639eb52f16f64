#pragma once

#include "core/async/task.h"
#include "platform/win32/filtering_platform.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace zm::vpn {

// Leak protection: while held, only loopback, DNS to the tunnel's DNS
// address, DHCP and the named programs may open outbound connections.
class TrafficGuard {
public:
    virtual ~TrafficGuard() = default;
    // True when the guard is (now or already) held; false on any failure,
    // which leaves it released.
    virtual Task<bool> hold(QStringList programs) = 0;
    // Removes the guard when held; never fails.
    virtual void release() = 0;
};

// The traffic guard over the Windows Filtering Platform: every filter lives
// in one dynamic session, so closing the session, or the program's end,
// removes them all. Filters are installed in one transaction: all or none.
class WindowsTrafficGuard final : public TrafficGuard {
public:
    explicit WindowsTrafficGuard(std::unique_ptr<win32::FilteringPlatform> platform);
    ~WindowsTrafficGuard() override;

    Task<bool> hold(QStringList programs) override;
    void release() override;

    bool held() const { return m_engine.has_value(); }

private:
    bool holdNow(const QStringList& programs);
    bool install(win32::WfpEngine engine, const QStringList& programs);
    bool addAppPermit(win32::WfpEngine engine, const QString& program, const win32::WfpGuid& layer);

    std::unique_ptr<win32::FilteringPlatform> m_platform;
    std::optional<win32::WfpEngine> m_engine;
    bool m_loaded = false;
};

namespace traffic_guard {

// {8f3c1a20-6b7e-4d5a-9c1e-2a7b6e5d4c31}
inline constexpr win32::WfpGuid kSublayerKey{
    0x8f3c1a20, 0x6b7e, 0x4d5a, {0x9c, 0x1e, 0x2a, 0x7b, 0x6e, 0x5d, 0x4c, 0x31}};
inline constexpr char16_t kSublayerName[] = u"Zomel断网保护";
inline constexpr std::uint16_t kSublayerWeight = 0xFFFF;
inline constexpr char16_t kFilterName[] = u"Zomel";
inline constexpr std::uint8_t kBlockWeight = 1;
inline constexpr std::uint8_t kPermitWeight = 15;
// 172.19.0.2, the tunnel adapter's DNS address, in host byte order.
inline constexpr std::uint32_t kTunnelDnsAddress = 0xAC130002;

// Filters 1 to 7 of the guard, in the order they are added: block IPv4 and
// IPv6, then permit loopback (both), DNS to the tunnel, DHCP and DHCPv6.
std::vector<win32::WfpFilter> baseFilters();
// The permit of one program on one layer, by its application identifier.
win32::WfpFilter appPermitFilter(const win32::WfpGuid& layer, win32::WfpAppId appId);

} // namespace traffic_guard

} // namespace zm::vpn
