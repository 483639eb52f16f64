/*
 * Converts the connection preferences to and from their stored JSON form and gives each protocol
 * its stored and displayed text. decode checks size, syntax, version and the two required members
 * in turn, and returns the defaults at the first failure. What passes goes through copyWith onto a
 * default value, and toJson writes the same keys that decode reads. Both directions take the
 * protocol text from wire, so they share one table.
 */
#include "features/connection/prefs/connection_preferences.h"

#include <string>

namespace zm::connection {

namespace {

struct ProtocolTexts {
    const char* wire;
    const char* label;
};

// In declaration order. The stored form of shadowsocks2022 is "SS2022", not
// the catalogue's "SHADOWSOCKS_2022".
constexpr std::array<ProtocolTexts, kProtocolPreferences.size()> kTexts{{
    {"AUTO", "自动选择"},
    {"VLESS_REALITY", "VLESS · Reality"},
    {"TROJAN", "Trojan"},
    {"SS2022", "Shadowsocks 2022"},
    {"WIREGUARD", "WireGuard"},
}};

// The enumerator's number is the row index, so the rows have to follow the enum's order. A new
// enumerator listed in kProtocolPreferences without a row here would get null texts; a value
// outside the table makes at() throw.
const ProtocolTexts& textsOf(ProtocolPreference protocol) {
    return kTexts.at(static_cast<std::size_t>(protocol));
}

} // namespace

QString wire(ProtocolPreference protocol) {
    return QString::fromLatin1(textsOf(protocol).wire);
}

QString label(ProtocolPreference protocol) {
    // The labels hold Chinese characters and "·", which Latin-1 decoding would garble; the wire
    // texts are plain ASCII.
    return QString::fromUtf8(textsOf(protocol).label);
}

ConnectionPreferences ConnectionPreferences::copyWith(const Changes& changes) const {
    ConnectionPreferences next = *this;
    // An unset optional keeps the old value, while one holding false sets false, so a switch can
    // be turned off without touching the others.
    next.m_protocol = changes.protocol.value_or(m_protocol);
    next.m_reduceMotion = changes.reduceMotion.value_or(m_reduceMotion);
    next.m_autoConnect = changes.autoConnect.value_or(m_autoConnect);
    next.m_autoRecover = changes.autoRecover.value_or(m_autoRecover);
    next.m_leakProtect = changes.leakProtect.value_or(m_leakProtect);
    return next;
}

ConnectionPreferences ConnectionPreferences::decode(const std::optional<QString>& text) {
    const ConnectionPreferences defaults;
    // The size is in UTF-16 code units, not bytes, and is tested before any parsing is done.
    if (!text || text->size() > kMaxDocumentLength)
        return defaults;
    const auto parsed = json::tryParse(text->toUtf8());
    if (!parsed || !parsed->is_object())
        return defaults;
    const json::Json& document = *parsed;
    // The pointer leads into parsed and is valid only while that lives; nullptr means the key is
    // missing.
    const auto member = [&](const char* key) -> const json::Json* {
        const auto found = document.find(key);
        return found == document.end() ? nullptr : &*found;
    };
    // Only the integer 1: a 1.0 is not this document's version.
    const json::Json* version = member("version");
    if (!version || !json::isInteger(*version) || *version != 1)
        return defaults;
    const json::Json* protocolText = member("protocol");
    const json::Json* reduceMotion = member("reduce_motion");
    // These two are required: if either is missing or of the wrong type, the whole document is
    // dropped, even a valid leak_protect.
    if (!protocolText || !protocolText->is_string() || !reduceMotion || !reduceMotion->is_boolean())
        return defaults;
    const QString protocolWire = json::toQString(protocolText->get<std::string>());
    std::optional<ProtocolPreference> protocol;
    // The match is exact and case-sensitive, so "auto" or "SHADOWSOCKS_2022" finds no candidate
    // and gives the defaults.
    for (const ProtocolPreference candidate : kProtocolPreferences) {
        if (wire(candidate) == protocolWire) {
            protocol = candidate;
            break;
        }
    }
    if (!protocol)
        return defaults;
    // The last three fall back one by one.
    const auto flag = [&](const char* key, bool fallback) {
        // A missing or non-boolean member costs only itself: "leak_protect": "no" gives true and
        // the rest is kept. The fallbacks below repeat the member initialisers in the class, so
        // change both together.
        const json::Json* value = member(key);
        return value && value->is_boolean() ? value->get<bool>() : fallback;
    };
    return defaults.copyWith({.protocol = protocol,
                              .reduceMotion = reduceMotion->get<bool>(),
                              .autoConnect = flag("auto_connect", false),
                              .autoRecover = flag("auto_recover", true),
                              .leakProtect = flag("leak_protect", true)});
}

json::Json ConnectionPreferences::toJson() const {
    json::Json document = json::Json::object();
    // Has to stay an integer, since decode refuses 1.0.
    document["version"] = 1;
    document["protocol"] = json::toStd(wire(m_protocol));
    document["reduce_motion"] = m_reduceMotion;
    document["auto_connect"] = m_autoConnect;
    document["auto_recover"] = m_autoRecover;
    document["leak_protect"] = m_leakProtect;
    return document;
}

} // namespace zm::connection
