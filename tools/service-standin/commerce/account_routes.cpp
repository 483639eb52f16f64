// Devices, sign-out, trial, daily traffic and invitations of the stand-in.
#include "tools/service-standin/commerce/book_helpers.h"
#include "tools/service-standin/commerce/commerce_book.h"

#include <algorithm>
#include <regex>

namespace zm::standin {
namespace {

// Days after an account's creation during which it may still bind an invite code; inviteInfo turns
// them into the deadline.
constexpr std::int64_t kBindDays = 7;

// Repeatable pseudo-random bytes for one account, device and day.
std::int64_t trafficBytes(const std::string& seed) {
    // Multiply-and-xor hash in the manner of FNV-1a. Unsigned arithmetic wraps by definition, and
    // the cast to unsigned char gives the same result whether or not plain char is signed.
    std::uint64_t h = 1469598103934665603ULL;
    for (const char c : seed)
        h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    // The remainder stays below 3 GiB, so the conversion to a signed number cannot overflow.
    return static_cast<std::int64_t>(h % (3ULL * 1024 * 1024 * 1024));
}

} // namespace

ApiReply CommerceBook::listDevices(const ApiRequest& request) {
    Account& acc = account(request.accountNo);
    Json list = Json::array();
    for (const auto& d : acc.devices)
        list.push_back({{"id", d.id},
                        {"display_name", d.displayName.empty() ? Json(nullptr) : Json(d.displayName)},
                        {"platform", d.platform},
                        {"model", d.model},
                        {"is_current", d.id == request.deviceId},
                        {"last_seen_at", isoUtc(d.lastSeenAt)},
                        {"created_at", isoUtc(d.createdAt)}});
    return ApiReply::ok({{"devices", list}, {"device_limit", acc.deviceLimit}});
}

ApiReply CommerceBook::removeDevice(const ApiRequest& request, const std::string& deviceId) {
    Account& acc = account(request.accountNo);
    // Comes before the checks, because a repeat of a successful removal would otherwise find the
    // device gone and answer 40401. Only the success is remembered; refusals are worked out anew.
    if (auto repeated = replay(acc, request))
        return *repeated;
    if (deviceId == request.deviceId)
        return ApiReply::error(422, 42201, "不能移除当前设备");
    const auto it =
        std::find_if(acc.devices.begin(), acc.devices.end(), [&](const auto& d) { return d.id == deviceId; });
    if (it == acc.devices.end())
        return ApiReply::error(404, 40401, "设备不存在");
    acc.devices.erase(it);
    // Called after the erase, with the caller's deviceId, since the iterator is no longer valid.
    if (onDeviceGone)
        onDeviceGone(request.accountNo, deviceId);
    const ApiReply reply = ApiReply::ok(Json::object());
    remember(acc, request, reply);
    return reply;
}

// Reports the requesting device as gone through the same hook as removeDevice, but leaves the
// account's device list as it is.
ApiReply CommerceBook::logout(const ApiRequest& request) {
    if (onDeviceGone)
        onDeviceGone(request.accountNo, request.deviceId);
    ApiReply reply;
    reply.status = 204;
    reply.data = nullptr;
    return reply;
}

ApiReply CommerceBook::trialStatus(const ApiRequest& request) {
    Account& acc = account(request.accountNo);
    const std::int64_t now = m_now();
    // The first reason that applies wins. A claimed trial also sets planExpiresAt, so while it
    // runs the last two conditions both hold, and ALREADY_CLAIMED has to be tested before
    // HAS_PLAN.
    Json reason = nullptr;
    if (!m_trialEnabled)
        reason = "DISABLED";
    else if (acc.trialEndsAt)
        reason = "ALREADY_CLAIMED";
    else if (acc.planExpiresAt > now)
        reason = "HAS_PLAN";
    // Eligibility is simply the lack of a reason. The status looks only at a claimed trial, so an
    // account with a paid plan and no trial reads "AVAILABLE" while eligible is false.
    return ApiReply::ok(
        {{"eligible", reason.is_null()},
         {"reason", reason},
         {"enabled", m_trialEnabled},
         {"status", acc.trialEndsAt ? (*acc.trialEndsAt > now ? "ACTIVE" : "ENDED") : "AVAILABLE"},
         {"expire_at", acc.trialEndsAt ? Json(isoUtc(*acc.trialEndsAt)) : Json(nullptr)},
         {"tier", 1},
         {"device_limit", 2},
         {"unlimited_traffic", true},
         {"duration_hours", 24}});
}

ApiReply CommerceBook::claimTrial(const ApiRequest& request) {
    static const std::regex kUuid(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    const std::string* install = textOf(request.body, "install_id");
    if (!install || !std::regex_match(*install, kUuid))
        return ApiReply::error(400, 40001, "install_id 无效");
    if (!m_trialEnabled)
        return ApiReply::error(403, 40301, "试用活动已关闭");
    Account& acc = account(request.accountNo);
    const std::int64_t now = m_now();
    bool active = false;
    // An account that already had its trial skips the grant, and the answer below repeats the
    // stored end with active false.
    if (!acc.trialEndsAt) {
        if (acc.planExpiresAt > now)
            return ApiReply::error(409, 40902, "已有套餐，无需试用");
        // Hex digits in a UUID mean the same in either case, so the id is lowered first; otherwise
        // one install could claim again by changing its case.
        std::string lowered = *install;
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // insert reports false for an install already in the set, also when another account
        // claimed with it. It is the last check, so a claim refused earlier does not use up the
        // install.
        if (!m_trialInstalls.insert(lowered).second)
            return ApiReply::error(409, 40903, "这台设备已经领取过试用");
        acc.trialEndsAt = now + kDay;
        // The trial counts as a plan until it ends. No running plan is cut short, since one was
        // refused above.
        acc.planExpiresAt = *acc.trialEndsAt;
        acc.tier = 1;
        addLedger(acc.entitlementLedger, {"", "ADMIN_CREDIT", now, {}, kDay, {}, {}, "24 小时免费试用"});
        active = true;
    }
    return ApiReply::ok({{"status", active ? "ACTIVE" : "ENDED"},
                         {"expire_at", isoUtc(*acc.trialEndsAt)},
                         {"tier", 1},
                         {"device_limit", 2},
                         {"unlimited_traffic", true},
                         {"duration_hours", 24},
                         {"active", active}});
}

ApiReply CommerceBook::dailyTraffic(const ApiRequest& request) {
    const auto it = request.query.find("days");
    // Exactly one value is accepted, and only "7" or "30", so stoi below cannot fail.
    if (it == request.query.end() || it->second.size() != 1 ||
        (it->second[0] != "7" && it->second[0] != "30"))
        return ApiReply::error(422, 42200, "days 无效");
    const int days = std::stoi(it->second[0]);
    Account& acc = account(request.accountNo);
    std::vector<std::string> devices;
    for (const auto& d : acc.devices)
        devices.push_back(d.id);
    devices.push_back("removed-device-1"); // removed devices keep their traffic
    Json list = Json::array();
    // Integer division drops the time of day, so calls on the same day build the same dates and,
    // through the seeds, the same figures.
    const std::int64_t today = m_now() / kDay * kDay;
    // Newest first, as the service happens to send them; the client sorts.
    for (int i = 0; i < days; ++i) {
        const std::string date = utcDay(today - i * kDay);
        Json byDevice = Json::array();
        std::int64_t total = 0;
        for (const auto& id : devices) {
            // Days 4, 9, 14 and so on, counted back from today, have no traffic: one empty day in
            // a 7-day answer, six in a 30-day one.
            const std::int64_t bytes = i % 5 == 4 ? 0 : trafficBytes(request.accountNo + id + date);
            total += bytes;
            byDevice.push_back({{"device_id", id}, {"bytes", bytes}});
        }
        // Upload is a ninth rounded down and download takes the rest, so the two add up to the
        // devices' total: 100 bytes split into 11 and 89.
        list.push_back({{"date", date},
                        {"up_bytes", total / 9},
                        {"down_bytes", total - total / 9},
                        {"by_device", byDevice}});
    }
    return ApiReply::ok({{"days", list}});
}

ApiReply CommerceBook::inviteInfo(const ApiRequest& request) {
    Account& acc = account(request.accountNo);
    const std::int64_t now = m_now();
    const std::int64_t deadline = acc.createdAt + kBindDays * kDay;
    // Only a completed order of type PLAN counts as paid; other types and unfinished orders leave
    // binding open.
    const bool paid = std::any_of(acc.orders.begin(), acc.orders.end(), [&](const std::string& no) {
        const Order& o = m_orders[no];
        return o.type == "PLAN" && o.status == "COMPLETED";
    });
    // The first match decides: bound, then paid, then past the deadline. The exact moment of the
    // deadline still counts as in time. bindInvite reads this status too, so a change here also
    // changes who may bind.
    std::string status = "AVAILABLE";
    if (acc.boundTo)
        status = "BOUND";
    else if (paid)
        status = "PAID";
    else if (now > deadline)
        status = "EXPIRED";
    int invited = 0;
    for (const auto& [no, other] : m_accounts)
        invited += other.boundTo == request.accountNo;
    // Any status other than RELEASED is counted as pending, and example rewards are left out of
    // both counts.
    int pending = 0, released = 0;
    for (const auto& r : acc.rewards)
        if (!r.example)
            (r.status == "RELEASED" ? released : pending) += 1;
    const std::string code = inviteCodeOf(request.accountNo);
    return ApiReply::ok(
        {{"invite_code", code},
         {"invite_url", "https://zomel.example/i/" + code},
         {"rules", "好友通过你的邀请码注册并首次付费后，你们各得 3 天会员。\n奖励冻结 7 天后发放。"},
         {"stats",
          {{"invited", invited}, {"paid", 0}, {"rewards_pending", pending}, {"rewards_released", released}}},
         {"can_bind", status == "AVAILABLE"},
         {"binding_enabled", true},
         {"rewards_enabled", true},
         {"bind_status", status},
         {"bind_deadline", isoUtc(deadline)}});
}

ApiReply CommerceBook::bindInvite(const ApiRequest& request) {
    Account& acc = account(request.accountNo);
    // A repeat of a successful bind must get its first answer back, because the boundTo check
    // below would refuse it with 40903.
    if (auto repeated = replay(acc, request))
        return *repeated;
    const std::string* code = textOf(request.body, "code");
    const std::string* method = textOf(request.body, "method");
    if (!code || !method || (*method != "MANUAL" && *method != "CLIPBOARD"))
        return ApiReply::error(400, 40001, "参数无效");
    if (*code == inviteCodeOf(request.accountNo))
        return ApiReply::error(422, 42201, "不能绑定自己的邀请码");
    // Codes are derived from account numbers, so the inviter is found by deriving the code of each
    // account in turn.
    std::string inviter;
    for (const auto& [no, other] : m_accounts)
        if (inviteCodeOf(no) == *code)
            inviter = no;
    if (inviter.empty())
        return ApiReply::error(404, 40402, "邀请码不存在");
    if (acc.boundTo)
        return ApiReply::error(409, 40903, "已经绑定过邀请码");
    // The bound case was answered above with its own code, so what is refused here is PAID or
    // EXPIRED.
    const std::string status = inviteInfo(request).data["bind_status"];
    if (status != "AVAILABLE")
        return ApiReply::error(409, 40904, "已超过绑定期限或已完成付费");
    acc.boundTo = inviter;
    Reward reward;
    reward.id = "rw-" + std::to_string(++m_sequence);
    reward.kind = "DAYS";
    reward.status = "PENDING";
    reward.days = 3;
    reward.createdAt = m_now();
    reward.releaseAt = reward.createdAt + 7 * kDay;
    // The reward goes to the inviter's account, not the caller's, and is put in front to keep the
    // newest first. It stays PENDING with a release time 7 days ahead.
    account(inviter).rewards.insert(account(inviter).rewards.begin(), reward);
    const ApiReply reply =
        ApiReply::ok({{"bound", true}, {"reward_description", "绑定成功，好友首次付费后双方各得 3 天会员"}});
    remember(acc, request, reply);
    return reply;
}

ApiReply CommerceBook::inviteRewards(const ApiRequest& request) {
    Account& acc = account(request.accountNo);
    // Days, bytes and amount appear only when set; a reward made by bindInvite carries days alone.
    return pageOf(acc.rewards, request, [](const Reward& r) {
        Json j = {{"id", r.id}, {"kind", r.kind}, {"status", r.status}};
        if (r.days)
            j["days"] = *r.days;
        if (r.bytes)
            j["bytes"] = *r.bytes;
        if (r.amountMicros)
            j["amount"] = formatMicros(*r.amountMicros);
        j["is_example"] = r.example;
        j["created_at"] = isoUtc(r.createdAt);
        j["release_at"] = r.releaseAt ? Json(isoUtc(*r.releaseAt)) : Json(nullptr);
        return j;
    });
}

} // namespace zm::standin
