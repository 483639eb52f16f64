/*
 * Converts a session to and from its JSON form and compares sessions by login. Both directions use
 * the same five keys, so a key changed in one must change in the other, and entries stored under
 * the old key would no longer be read in full.
 */
#include "core/storage/session.h"

namespace zm {

json::Json Session::toJson() const {
    json::Json j = json::Json::object();
    j["account_no"] = json::toStd(accountNo);
    j["device_id"] = json::toStd(deviceId);
    j["access_token"] = json::toStd(accessToken);
    j["refresh_token"] = json::toStd(refreshToken);
    j["invite_code"] = json::toStd(inviteCode);
    return j;
}

Session Session::fromJson(const json::Json& value) {
    const json::ObjectReader r(value, QStringLiteral("登录状态无效"));
    Session s;
    s.accountNo = r.text("account_no");
    s.deviceId = r.text("device_id");
    s.accessToken = r.text("access_token");
    s.refreshToken = r.text("refresh_token");
    // Missing and null both become an empty text, which toJson writes out as "".
    s.inviteCode = r.optionalText("invite_code").value_or(QString());
    return s;
}

Session Session::copyWith(std::optional<QString> access, std::optional<QString> refresh) const {
    Session s = *this;
    // A present but empty text replaces the token; nullopt keeps it.
    if (access)
        s.accessToken = *access;
    if (refresh)
        s.refreshToken = *refresh;
    return s;
}

bool sameLogin(const std::optional<Session>& a, const std::optional<Session>& b) {
    return a && b && a->accountNo == b->accountNo && a->deviceId == b->deviceId;
}

} // namespace zm
