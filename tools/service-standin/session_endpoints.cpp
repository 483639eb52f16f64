/*
 * Renews a signed-in device's tokens: the handler finds the login by its refresh token, checks its
 * state and device, then replaces both tokens.
 */
#include "tools/service-standin/service_standin.h"

namespace zm::standin {

std::vector<Endpoint> sessionEndpoints() {
    return {
        {"POST", "/v1/auth/refresh", Access::Signed,
         [](RequestContext& c) {
             // value() throws on JSON that is no object, so other bodies become null here and end
             // in 40103.
             const Json token = c.body.is_object() ? c.body.value("refresh_token", Json()) : Json();
             Login* login =
                 token.is_string() ? c.state.loginByRefreshToken(token.get<std::string>()) : nullptr;
             if (!login)
                 return Reply::error(40103, "登录已失效");
             if (login->lostCode)
                 return Reply::error(login->lostCode, "登录已失效");
             // A signature by a device other than the login's gets 40102, before either token
             // changes.
             if (c.header("X-Device-Id") != login->deviceUid)
                 return Reply::error(40102, "签名无效");
             login->accessToken = c.state.newToken("at-");
             login->refreshToken = c.state.newToken("rt-");
             login->accessExpired = false;
             return Reply::ok({{"access_token", login->accessToken}, {"refresh_token", login->refreshToken}});
         }},
    };
}

} // namespace zm::standin
