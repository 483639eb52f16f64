/*
 * Serves register, login, restore, password and profile requests from one shared AuthBook. The
 * routes that end in a sign-in first pass verifyPresentedKey, then find or create the account, and
 * finish in signInTo, which seats the device, stores a login in State and builds the answer. A
 * password reset spans several calls: start records a challenge, the dev route or the poll
 * countdown marks it paid, and complete then sets the password. The lambdas hold the book by
 * shared_ptr, so it lives as long as they do. Accounts, devices and challenges draw their numbers
 * from the same serial.
 */
#include "tools/service-standin/auth_endpoints.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>
#include <variant>

namespace zm::standin {
namespace {

// Sign-in requests are signed with the key they present: register it, then
// check the signature as for any signed request.
std::optional<Reply> verifyPresentedKey(RequestContext& c) {
    const std::string uid = bodyText(c.body, "device_uid");
    const std::string key = bodyText(c.body, "device_pubkey");
    // The key is registered under the body's uid, while the signed request below carries the
    // header's. They must be equal, or the two steps would speak of different devices.
    if (uid.empty() || uid != c.header("X-Device-Id"))
        return Reply::error(40102, "签名无效");
    try {
        c.state.signatures.registerDevice(uid, key);
    } catch (const std::invalid_argument&) {
        return Reply::error(40001, "设备公钥无效");
    }
    // Path and query are signed as separate fields, split at the first '?': "/v1/x?a=1" gives
    // "/v1/x" and "a=1". Without a '?' the query is empty.
    const auto q = c.http.target.find('?');
    SignedRequest request{c.http.method,
                          q == std::string::npos ? c.http.target : c.http.target.substr(0, q),
                          q == std::string::npos ? std::string() : c.http.target.substr(q + 1),
                          c.http.body,
                          c.header("X-Device-Id"),
                          c.header("X-Timestamp"),
                          c.header("X-Nonce"),
                          c.header("X-Signature")};
    const auto verdict = c.state.signatures.verify(request, c.state.nowSeconds());
    // Tested ahead of the general refusal, so a wrong clock keeps its own code and the answer
    // carries the server's time.
    if (verdict.result == Verdict::Result::Skewed)
        return Reply::error(40105, "设备时间不准确", Json{{"server_time", c.state.nowIso()}});
    if (!verdict.accepted())
        return Reply::error(40102, "签名无效");
    return std::nullopt;
}

Login issue(State& state, const std::string& accountNo, const std::string& deviceId, const std::string& uid) {
    // A device uid holds one login at a time, whichever account it was for. Signing in again drops
    // the earlier tokens from the list before the new pair is added.
    std::erase_if(state.logins, [&](const Login& l) { return l.deviceUid == uid; });
    Login login{accountNo, deviceId, uid, state.newToken("at-"), state.newToken("rt-")};
    state.logins.push_back(login);
    return login;
}

Json signInAnswer(const Login& login, bool withInvite) {
    Json data = {{"account_no", login.accountNo},
                 {"device_id", login.deviceId},
                 {"tokens", {{"access_token", login.accessToken}, {"refresh_token", login.refreshToken}}}};
    // The code is "ZM" and the last four characters of the account number: "A100001" gives
    // "ZM0001". The size test keeps the unsigned subtraction from wrapping; a number of four
    // characters or fewer is used whole.
    if (withInvite)
        data["invite_code"] =
            "ZM" + login.accountNo.substr(login.accountNo.size() > 4 ? login.accountNo.size() - 4 : 0);
    return data;
}

Json deviceList(const AuthBook::Account& account) {
    Json list = Json::array();
    for (const auto& d : account.devices)
        list.push_back({{"id", d.deviceId},
                        {"display_name", d.name},
                        {"platform", "WINDOWS"},
                        {"model", d.model},
                        {"last_seen_at", d.lastSeenAt.empty() ? Json(nullptr) : Json(d.lastSeenAt)}});
    return list;
}

// The device of this uid on the account, added when there is room; a device
// limit answer otherwise.
std::variant<AuthBook::Device*, Reply> seat(AuthBook& book, AuthBook::Account& account,
                                            const std::string& uid, State& state) {
    // Looked up before the limit is tested, so a device already on a full account can still sign
    // in.
    for (auto& d : account.devices)
        if (d.deviceUid == uid)
            return &d;
    // With a limit of 3, a third device is seated and a fourth gets this 409. The ticket is bound
    // to the account number, and replace-device takes it in exchange for removing one of the
    // listed devices.
    if (int(account.devices.size()) >= account.deviceLimit) {
        const std::string ticket = state.newToken("rt-restore-");
        book.restoreTickets[ticket] = account.accountNo;
        return Reply::error(40902, "设备数量已达上限",
                            Json{{"devices", deviceList(account)},
                                 {"restore_ticket", ticket},
                                 {"device_limit", account.deviceLimit}},
                            409);
    }
    account.devices.push_back({"dev-" + std::to_string(++book.serial), uid, "Windows"});
    // Points into the vector, so it holds only until the account's devices change again.
    return &account.devices.back();
}

// Shared last step of the sign-in routes. The caller must have run verifyPresentedKey already, as
// the uid is taken from the body here without another check.
Reply signInTo(AuthBook& book, AuthBook::Account& account, RequestContext& c, bool withInvite) {
    const std::string uid = bodyText(c.body, "device_uid");
    // erase returns 1 when the uid was in the set and removes it in the same step, so the conflict
    // is answered once and the next attempt goes on to seat.
    if (book.knownDeviceUids.erase(uid))
        return Reply::error(40901, "设备标识冲突", nullptr, 409);
    auto seated = seat(book, account, uid, c.state);
    if (auto* refused = std::get_if<Reply>(&seated))
        return *refused;
    const auto* device = std::get<AuthBook::Device*>(seated);
    return Reply::ok(signInAnswer(issue(c.state, account.accountNo, device->deviceId, uid), withInvite));
}

} // namespace

bool looksLikeTronAddress(const std::string& a) {
    static const std::string alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    return a.size() == 34 && a[0] == 'T' &&
           std::all_of(a.begin(), a.end(), [](char ch) { return alphabet.find(ch) != std::string::npos; });
}

// Null when no account has the address. The pointer leads into the accounts vector, so adding an
// account can invalidate it.
AuthBook::Account* AuthBook::byAddress(const std::string& address) {
    for (auto& a : accounts)
        if (a.address == address)
            return &a;
    return nullptr;
}

AuthBook::Account* AuthBook::byAccount(const std::string& accountNo) {
    for (auto& a : accounts)
        if (a.accountNo == accountNo)
            return &a;
    return nullptr;
}

Endpoint markResetReceivedEndpoint(std::shared_ptr<AuthBook> book) {
    return {"POST", "/dev/password-resets/:address/received", Access::Public, [book](RequestContext& c) {
                bool seen = false;
                for (auto& challenge : book->challenges) {
                    // Challenges already paid don't count as seen, so repeating the call answers
                    // 40401 unless another reset of the address has started meanwhile.
                    if (challenge.address == c.params["address"] && !challenge.paid)
                        seen = challenge.paid = true;
                }
                return seen ? Reply::noContent()
                            : Reply::error(40401, "没有等待转账的找回请求", nullptr, 404);
            }};
}

// The sign-in routes are Public because no login exists yet, and check the presented key
// themselves. The last two need a token and find their account through c.login.
std::vector<Endpoint> authEndpoints(std::shared_ptr<AuthBook> book) {
    return {
        {"POST", "/v1/auth/address/register", Access::Public,
         [book](RequestContext& c) {
             if (auto refused = verifyPresentedKey(c))
                 return *refused;
             const std::string address = bodyText(c.body, "address");
             if (!book->acceptAnyAddress && !looksLikeTronAddress(address))
                 return Reply::error(40001, "地址格式无效");
             if (book->byAddress(address))
                 return Reply::error(40903, "该地址已注册", nullptr, 409);
             const std::string password = bodyText(c.body, "password");
             if (password.size() < 8 && !book->acceptAnyAddress)
                 return Reply::error(40002, "密码至少 8 位");
             // Braced fields are evaluated left to right, so the secret sees the serial already
             // raised by the account number: from 0, the first account is "A100001" with
             // "secret-1". The device seated next then becomes "dev-2".
             book->accounts.push_back({"A" + std::to_string(100000 + ++book->serial),
                                       address,
                                       password,
                                       "secret-" + std::to_string(book->serial),
                                       {},
                                       3});
             const auto& account = book->accounts.back();
             if (book->note)
                 book->note("account " + account.accountNo + " registered for " + address +
                            "; its account key (restore): " + account.secret);
             return signInTo(*book, book->accounts.back(), c, true);
         }},
        {"POST", "/v1/auth/address/login", Access::Public,
         [book](RequestContext& c) {
             if (auto refused = verifyPresentedKey(c))
                 return *refused;
             auto* account = book->byAddress(bodyText(c.body, "address"));
             // An unknown address and a wrong password get the same answer.
             if (!account || account->password != bodyText(c.body, "password"))
                 return Reply::error(40104, "地址或密码错误");
             return signInTo(*book, *account, c, true);
         }},
        {"POST", "/v1/auth/restore", Access::Public,
         [book](RequestContext& c) {
             if (auto refused = verifyPresentedKey(c))
                 return *refused;
             const std::string secret = bodyText(c.body, "account_secret");
             // An empty secret is refused even if an account in the book has none set.
             for (auto& account : book->accounts)
                 if (!secret.empty() && account.secret == secret)
                     return signInTo(*book, account, c, false);
             return Reply::error(40104, "账户密钥无效");
         }},
        {"POST", "/v1/auth/restore/replace-device", Access::Public,
         [book](RequestContext& c) {
             if (auto refused = verifyPresentedKey(c))
                 return *refused;
             const auto ticket = book->restoreTickets.find(bodyText(c.body, "restore_ticket"));
             if (ticket == book->restoreTickets.end())
                 return Reply::error(40401, "恢复凭证已失效", nullptr, 404);
             auto* account = book->byAccount(ticket->second);
             const std::string removed = bodyText(c.body, "remove_device_id");
             // erase_if returns how many devices it removed, and zero means the id is not on this
             // account. The ticket is still valid after that answer, so the client can try another
             // id.
             if (!account ||
                 !std::erase_if(account->devices, [&](const auto& d) { return d.deviceId == removed; }))
                 return Reply::error(40402, "设备不存在", nullptr, 404);
             // Spent only once a device has really been removed. That removal makes the room seat
             // looks for in signInTo.
             book->restoreTickets.erase(ticket);
             return signInTo(*book, *account, c, false);
         }},
        {"POST", "/v1/auth/password-reset/start", Access::Public,
         [book](RequestContext& c) {
             const std::string address = bodyText(c.body, "address");
             if (!book->byAddress(address))
                 return Reply::error(40401, "该地址未注册", nullptr, 404);
             const std::string id = "ch-" + std::to_string(++book->serial);
             // The serial becomes five decimals: 7 gives 100007, then "00007", so the amount is
             // "1.00007". Amounts thus differ between challenges until the serial passes 99999.
             const std::string amount = "1." + std::to_string(100000 + book->serial).substr(1);
             book->challenges.push_back({id, address, amount, false, book->resetPollsUntilPaid});
             if (book->note)
                 book->note("password reset of " + address + " waits for its transfer of " + amount +
                            " TRX; mark it received: POST /dev/password-resets/" + address + "/received");
             return Reply::ok({{"challenge_id", id},
                               {"pay_to", "TStandinResetReceiver00000000000"},
                               {"amount", amount},
                               {"expires_at", State::isoAt(c.state.nowSeconds() + 30 * 60)}});
         }},
        {"POST", "/v1/auth/password-reset/complete", Access::Public,
         [book](RequestContext& c) {
             if (auto refused = verifyPresentedKey(c))
                 return *refused;
             const std::string id = bodyText(c.body, "challenge_id");
             const auto it = std::find_if(book->challenges.begin(), book->challenges.end(),
                                          [&](const auto& ch) { return ch.id == id; });
             if (it == book->challenges.end())
                 return Reply::error(40401, "重置请求不存在", nullptr, 404);
             // With pollsUntilPaid at 2, the first call lowers it to 1, the second to 0 and marks
             // the challenge paid, yet both answer 40910; the third call sets the password. A
             // count that starts at 0 is never lowered, so that challenge waits for the dev route.
             if (!it->paid) {
                 // The transfer shows on the chain after this many more polls.
                 if (it->pollsUntilPaid > 0 && --it->pollsUntilPaid == 0)
                     it->paid = true;
                 return Reply::error(40910, "尚未收到转账", nullptr, 409);
             }
             auto* account = book->byAddress(it->address);
             account->password = bodyText(c.body, "new_password");
             // Erasing makes a challenge good for one password change. It also invalidates the
             // iterator, so the address has to be read before this.
             book->challenges.erase(it);
             return signInTo(*book, *account, c, true);
         }},
        {"POST", "/v1/account/password", Access::TokenSigned,
         [book](RequestContext& c) {
             auto* account = book->byAccount(c.login->accountNo);
             if (!account || account->password != bodyText(c.body, "old_password"))
                 return Reply::error(40104, "原密码错误");
             account->password = bodyText(c.body, "new_password");
             return Reply::ok();
         }},
        {"GET", "/v1/me", Access::Token,
         [book](RequestContext& c) {
             // The account may be absent from the book although the login exists. The answer then
             // falls back to one device, a limit of 3 and a null address.
             const auto* account = book->byAccount(c.login->accountNo);
             Json entitlement = {{"blocked_reason", "NO_PLAN"},
                                 {"device_count", account ? int(account->devices.size()) : 1},
                                 {"device_limit", account ? account->deviceLimit : 3}};
             if (book->entitlementOf) {
                 // update overwrites only the keys the plan brings, so NO_PLAN would remain beside
                 // an active plan if it were not erased first. The device count and limit stay
                 // unless the plan replaces them.
                 entitlement.erase("blocked_reason");
                 entitlement.update(book->entitlementOf(c.login->accountNo));
             }
             return Reply::ok({{"account_no", c.login->accountNo},
                               {"login_address", account ? Json(account->address) : Json(nullptr)},
                               {"backup_acknowledged", false},
                               {"status", "ACTIVE"},
                               {"balance", "0"},
                               {"pending_order", nullptr},
                               {"entitlement", entitlement},
                               {"server_time", c.state.nowIso()}});
         }},
    };
}

} // namespace zm::standin
