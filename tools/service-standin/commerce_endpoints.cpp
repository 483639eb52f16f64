/*
 * Turns the route table of the commerce book into HTTP endpoints. A handler copies what a route
 * needs out of the request, brings the book up to date with the sign-in accounts, runs the route
 * and translates the answer. Removed devices and the device limit then flow back to the accounts,
 * so both books have to change within the same request.
 */
#include "tools/service-standin/commerce_endpoints.h"

#include <httplib.h>

#include <algorithm>

namespace zm::standin {
namespace {

std::optional<std::string> headerOf(const RequestContext& c, const char* name) {
    if (!c.hasHeader(name))
        return std::nullopt;
    return c.header(name);
}

Reply toReply(const ApiReply& reply) {
    Reply out;
    // A non-zero code wins over the status, so an error keeps its body whatever status it carries.
    if (reply.code)
        out = Reply::error(reply.code, reply.message, nullptr, reply.status);
    else if (reply.status == 204 || reply.status == 304)
        out = Reply::withoutBody(reply.status);
    else
        out = Reply::ok(reply.data);
    // Added after the branches, so a 304 without a body still names its version.
    if (reply.etag)
        out.headers.emplace_back("ETag", *reply.etag);
    return out;
}

// The sign-in endpoints' view of the account's devices comes first.
void syncFromAuth(CommerceBook& book, AuthBook* auth, const std::string& accountNo) {
    const auto* account = auth ? auth->byAccount(accountNo) : nullptr;
    if (!account)
        return;
    for (const auto& d : account->devices)
        book.addDevice(accountNo, {d.deviceId, d.name, "WINDOWS", "Windows PC", 0, 0});
    // The larger limit wins: with 5 in the book and 3 on the account, the book stays at 5, and the
    // handler writes 5 back after the run.
    book.setDeviceLimit(accountNo, std::max<std::int64_t>(book.deviceLimit(accountNo), account->deviceLimit));
}

} // namespace

std::vector<Endpoint> commerceEndpoints(std::shared_ptr<CommerceBook> book, std::shared_ptr<AuthBook> auth) {
    std::vector<Endpoint> endpoints;
    // Held weakly, so the sign-in book does not keep the commerce book alive; once that is gone,
    // the entitlement is an empty object.
    if (auth)
        auth->entitlementOf = [weak = std::weak_ptr<CommerceBook>(book)](const std::string& accountNo) {
            const auto live = weak.lock();
            return live ? live->entitlement(accountNo) : Json::object();
        };
    for (const auto& route : CommerceBook::routes()) {
        endpoints.push_back(
            {route.method, route.pattern, route.signedRequest ? Access::TokenSigned : Access::Token,
             [book, auth, &route](RequestContext& c) {
                 ApiRequest request;
                 request.method = route.method;
                 // Without a '?', find gives npos and the whole target is kept; "/a?b=1" becomes
                 // "/a".
                 request.path = c.http.target.substr(0, c.http.target.find('?'));
                 request.query = c.query;
                 request.body = c.body;
                 request.accountNo = c.login->accountNo;
                 request.deviceId = c.login->deviceId;
                 request.idempotencyKey = headerOf(c, "Idempotency-Key");
                 request.ifNoneMatch = headerOf(c, "If-None-Match");
                 syncFromAuth(*book, auth.get(), request.accountNo);

                 // Set anew for each request because it refers to this request's context, and
                 // cleared right after the run so that no later call reaches a dead one.
                 book->onDeviceGone = [&c, auth](const std::string& accountNo, const std::string& deviceId) {
                     // Without this, the next syncFromAuth would add the removed device to the
                     // book again.
                     if (auto* account = auth ? auth->byAccount(accountNo) : nullptr)
                         std::erase_if(account->devices,
                                       [&](const auto& d) { return d.deviceId == deviceId; });
                     for (auto& login : c.state.logins)
                         if (login.accountNo == accountNo && login.deviceId == deviceId)
                             login.lostCode = 40103;
                 };
                 // Routes without an "id" in their pattern get an empty string.
                 const auto it = c.params.find("id");
                 const ApiReply reply =
                     book->run(route, request, it == c.params.end() ? std::string() : it->second);
                 book->onDeviceGone = nullptr;
                 if (auto* account = auth ? auth->byAccount(request.accountNo) : nullptr)
                     account->deviceLimit = int(book->deviceLimit(request.accountNo));
                 return toReply(reply);
             }});
    }
    return endpoints;
}

Endpoint markReceivedEndpoint(std::shared_ptr<CommerceBook> book) {
    return {"POST", "/dev/orders/:orderNo/received", Access::Public, [book](RequestContext& c) {
                return book->markReceived(c.params["orderNo"])
                           ? Reply::noContent()
                           : Reply::error(40401, "订单不存在或不在等待付款", nullptr, 404);
            }};
}

} // namespace zm::standin
