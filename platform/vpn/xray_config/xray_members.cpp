/*
 * Finds members of a JSON object by folded name and tells whether a document's names stay distinct
 * under that folding. Lookups and the distinctness test share one folding function, so they agree
 * on which names are equal. A lookup returns a pointer into the caller's document, which lets the
 * caller edit the value in place.
 */
#include "platform/vpn/xray_config/xray_members.h"

#include <QSet>

namespace zm::vpn {

using json::Json;

QString foldedXrayName(const std::string& name) {
    return json::toQString(name).toCaseFolded();
}

namespace {

// One body serves const and mutable documents. It scans in member order and returns the first
// match.
template <typename Document> Document* memberOf(Document& object, std::string_view name) {
    if (!object.is_object())
        return nullptr;
    const QString wanted = QString::fromUtf8(name.data(), qsizetype(name.size())).toCaseFolded();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (foldedXrayName(it.key()) == wanted)
            return &it.value();
    return nullptr;
}

} // namespace

Json* xrayMember(Json& object, std::string_view name) {
    return memberOf(object, name);
}

const Json* xrayMember(const Json& object, std::string_view name) {
    return memberOf(object, name);
}

Json& xrayObjectMember(Json& object, std::string_view name) {
    Json* found = xrayMember(object, name);
    // An existing member keeps its own spelling: asked for "settings", it reuses "Settings"
    // instead of adding a second one.
    Json& value = found ? *found : object[std::string(name)];
    // A null, array or scalar found here is discarded.
    if (!value.is_object())
        value = Json::object();
    return value;
}

// Names are compared only within one object: {"a":{"A":1}} is distinct, {"a":1,"A":2} is not.
bool xrayNamesDistinct(const Json& value) {
    if (value.is_object()) {
        QSet<QString> names;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString name = foldedXrayName(it.key());
            if (names.contains(name))
                return false;
            names.insert(name);
            if (!xrayNamesDistinct(it.value()))
                return false;
        }
    } else if (value.is_array()) {
        for (const Json& element : value)
            if (!xrayNamesDistinct(element))
                return false;
    }
    return true;
}

} // namespace zm::vpn
