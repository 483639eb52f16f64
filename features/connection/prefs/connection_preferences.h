#pragma once

#include "core/json/json.h"
#include "features/connection/prefs/stored_document.h"

#include <QString>

#include <array>
#include <optional>

namespace zm::connection {

// The protocol the user prefers, in declaration order.
enum class ProtocolPreference { auto_, vlessReality, trojan, shadowsocks2022, wireguard };

inline constexpr std::array kProtocolPreferences{
    ProtocolPreference::auto_, ProtocolPreference::vlessReality, ProtocolPreference::trojan,
    ProtocolPreference::shadowsocks2022, ProtocolPreference::wireguard};

// The stored form: "AUTO", "VLESS_REALITY", "TROJAN", "SS2022", "WIREGUARD".
QString wire(ProtocolPreference protocol);
// What the user sees: "自动选择", "VLESS · Reality", ...
QString label(ProtocolPreference protocol);

// The user's five connection settings; a default-made value holds the
// defaults (auto, no reduced motion, no automatic connection, automatic
// recovery and leak protection on).
class ConnectionPreferences {
public:
    static constexpr int kMaxDocumentLength = 2048;
    static constexpr auto kStorageKey = "connection_preferences_v1";

    // The fields to change in copyWith; the others are kept.
    struct Changes {
        std::optional<ProtocolPreference> protocol = std::nullopt;
        std::optional<bool> reduceMotion = std::nullopt;
        std::optional<bool> autoConnect = std::nullopt;
        std::optional<bool> autoRecover = std::nullopt;
        std::optional<bool> leakProtect = std::nullopt;
    };

    ConnectionPreferences() = default;

    ProtocolPreference protocol() const { return m_protocol; }
    bool reduceMotion() const { return m_reduceMotion; }
    bool autoConnect() const { return m_autoConnect; }
    bool autoRecover() const { return m_autoRecover; }
    bool leakProtect() const { return m_leakProtect; }

    // preferences.copyWith({.leakProtect = false})
    ConnectionPreferences copyWith(const Changes& changes) const;

    // Never fails: anything it does not accept gives the defaults.
    static ConnectionPreferences decode(const std::optional<QString>& text);
    // {"version": 1, "protocol", "reduce_motion", "auto_connect", "auto_recover", "leak_protect"}
    json::Json toJson() const;

    bool operator==(const ConnectionPreferences&) const = default;

private:
    ProtocolPreference m_protocol = ProtocolPreference::auto_;
    bool m_reduceMotion = false;
    bool m_autoConnect = false;
    bool m_autoRecover = true;
    bool m_leakProtect = true;
};

using ConnectionPreferencesStorage = DocumentStorage<ConnectionPreferences>;
using SecureConnectionPreferencesStorage = SecureDocumentStorage<ConnectionPreferences>;

} // namespace zm::connection
