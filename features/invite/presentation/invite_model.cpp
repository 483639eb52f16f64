/*
 * Runs the invitation screen: it shows the programme's state, takes a typed or pasted code, binds
 * it after a confirmation and copies the user's own code or link. The state comes from
 * inviteInfoProvider, which is read again before and after a bind. Paste and submit are coroutines
 * that shut each other out through busy(), and after each wait they check whether the page is
 * stale before touching members. An edit made during a paste wins over the clipboard.
 */
#include "features/invite/presentation/invite_model.h"

#include "core/network/api/api_exception.h"
#include "core/security/uuid.h"
#include "core/ui/routes.h"
#include "features/account/data/account_labels.h"
#include "features/invite/data/invite_code.h"
#include "features/invite/data/invite_providers.h"
#include "features/invite/presentation/invite_clipboard.h"
#include "features/invite/presentation/invite_texts.h"

namespace zm::invite {

namespace {

const QString kManual = QStringLiteral("MANUAL");
const QString kClipboard = QStringLiteral("CLIPBOARD");
const QUrl kConfirmDialog(QStringLiteral("qrc:/qt/qml/Zomel/Invite/InviteConfirmDialog.qml"));

QString confirmText(const QString& code, bool rewardsEnabled) {
    return QStringLiteral("将绑定邀请码 ") + code +
           QStringLiteral("。\n\n每个账户只能绑定一次，绑定后不能修改。\n\n") +
           (rewardsEnabled ? QStringLiteral("奖励以活动规则和实际发放记录为准。")
                           : QStringLiteral("奖励还没开放。现在只记下邀请关系，不发奖励。"));
}

} // namespace

// Flattens the state into the map that bindAsync exposes to the view. A missing link or deadline
// becomes an empty string.
QVariantMap inviteInfoView(const InviteInfo& info) {
    const auto card = inviteBindingCardText(info.bindStatus, info.acceptsBinding());
    QVariantList stats;
    const std::pair<const char*, const char*> counters[] = {{"invited", "邀请人数"},
                                                            {"paid", "已付费人数"},
                                                            {"rewards_pending", "待处理奖励（笔）"},
                                                            {"rewards_released", "已发放奖励（笔）"}};
    for (const auto& [key, label] : counters)
        stats.push_back(
            QVariantMap{{QStringLiteral("value"), QString::number(inviteStatValue(info.stats, key))},
                        {QStringLiteral("label"), QString::fromUtf8(label)}});
    return {
        {QStringLiteral("bindingTitle"),
         info.bindingEnabled ? QStringLiteral("邀请绑定已开放") : QStringLiteral("邀请绑定暂未开放")},
        {QStringLiteral("rewardTitle"),
         info.rewardsEnabled ? QStringLiteral("奖励以活动规则为准") : QStringLiteral("奖励还没开放")},
        {QStringLiteral("activityNote"),
         info.rewardsEnabled ? QStringLiteral("绑定成功不代表已获得奖励，请以实际发放记录为准。")
                             : QStringLiteral("现在只记下邀请关系，不发奖励。以前的奖励记录还能看。")},
        {QStringLiteral("inviteCode"), info.inviteCode},
        {QStringLiteral("inviteUrl"), info.inviteUrl.value_or(QString())},
        {QStringLiteral("stats"), stats},
        {QStringLiteral("cardTitle"), card.title},
        {QStringLiteral("cardBody"), card.body},
        {QStringLiteral("acceptsBinding"), info.acceptsBinding()},
        {QStringLiteral("deadlineText"),
         info.bindDeadline ? QStringLiteral("绑定截止 · ") + account::accountDateLabel(info.bindDeadline) +
                                 QStringLiteral("（本地时间）")
                           : QString()},
        {QStringLiteral("rules"), info.rules},
    };
}

InviteModel::InviteModel(const ui::PageScope& scope, QObject* parent)
    : PageModel(scope, parent) {
    m_info = bindAsync(container(), inviteInfoProvider, inviteInfoView, this);
    m_refresh = new RefreshAction([this] { return refreshInfo(); }, this);
}

QString InviteModel::successText() const {
    return m_rewardDescription.isEmpty() ? QStringLiteral("邀请关系已确认，绑定后不能修改。")
                                         : m_rewardDescription;
}

// Returns a copy, since the pointer from valueOrNull() reaches into a local that ends with this
// call. None means that no state is loaded.
std::optional<InviteInfo> InviteModel::currentInfo() {
    const auto value = container().read(inviteInfoProvider);
    if (const InviteInfo* info = value.valueOrNull())
        return *info;
    return std::nullopt;
}

void InviteModel::setError(QString text) {
    m_errorText = std::move(text);
    emit changed();
}

void InviteModel::edit(const QString& text) {
    m_codeText = text.left(kCodeMaxLength);
    // Tells a paste still waiting for the clipboard that its result is out of date.
    ++m_edits;
    // A pasted code that is then edited by hand counts as typed.
    m_method = kManual;
    m_errorText.clear();
    emit changed();
}

Task<void> InviteModel::pasteCode() {
    if (m_pasting || busy())
        co_return;
    const auto page = alive();
    const quint64 edits = m_edits;
    m_pasting = true;
    setError({});
    const auto clipboard = container().read(inviteClipboardProvider);
    std::optional<QString> text;
    bool failed = false;
    try {
        text = co_await clipboard->readText();
    } catch (...) {
        // The failure is only noted here, because the page may be gone and must be checked before
        // any member is changed.
        failed = true;
    }
    if (page.stale())
        co_return;
    m_pasting = false;
    // The user typed meanwhile, or a bind started: the clipboard no longer counts.
    const bool dropped = m_edits != edits || busy() || m_bound;
    if (!dropped && failed) {
        m_errorText = QStringLiteral("无法读取剪贴板，请手动输入邀请码。");
    } else if (!dropped) {
        // No text and text without a code give the same message. The method changes to clipboard
        // only once a valid code has been taken over.
        if (const auto code = text ? parseInviteCode(*text) : std::nullopt) {
            m_codeText = *code;
            m_method = kClipboard;
        } else {
            m_errorText = QStringLiteral("剪贴板中没有有效邀请码，请手动输入。");
        }
    }
    emit changed();
}

// Checks the input, asks for confirmation, reads the state again and then sends the bind. The code
// and method are held in locals, so what is sent is what the user confirmed.
Task<void> InviteModel::submitCode() {
    if (busy() || m_bound)
        co_return;
    const auto info = currentInfo();
    if (!info || !info->acceptsBinding())
        co_return;
    const auto code = parseInviteCode(m_codeText);
    if (!code) {
        setError(QStringLiteral("请输入 6 位有效邀请码，不包含 0、1、I、L、O。"));
        co_return;
    }
    // parseInviteCode returns upper case, so the account's own code is raised to match.
    if (*code == info->inviteCode.toUpper()) {
        setError(QStringLiteral("不能绑定自己的邀请码。"));
        co_return;
    }
    const auto page = alive();
    const QString method = m_method;
    m_confirming = true;
    setError({});
    auto* dialog = overlays().openDialog(kConfirmDialog,
                                         {{QStringLiteral("title"), QStringLiteral("确认绑定邀请码？")},
                                          {QStringLiteral("text"), confirmText(*code, info->rewardsEnabled)},
                                          {QStringLiteral("cancelText"), QStringLiteral("再检查一下")},
                                          {QStringLiteral("confirmText"), QStringLiteral("确认绑定")}});
    const QVariant answer = co_await dialog->completion().wait();
    if (page.stale())
        co_return;
    m_confirming = false;
    // Only a real boolean true goes on. The type check matters because toBool() would also accept,
    // for example, a non-zero number.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) {
        emit changed();
        co_return;
    }

    // From here until the answer the screen counts as binding, so the re-read
    // below cannot let a second submit or a paste in.
    m_binding = true;
    emit changed();
    std::optional<InviteInfo> fresh;
    try {
        // The state may have changed while the dialog was open. A failed read leaves fresh empty,
        // which stops the bind just as a closed programme does.
        fresh = co_await container().invalidate(inviteInfoProvider);
    } catch (...) {
    }
    if (page.stale())
        co_return;
    if (!fresh || !fresh->acceptsBinding()) {
        m_binding = false;
        setError(QStringLiteral("绑定状态已更新，请刷新后查看。"));
        co_return;
    }

    // Trying the same code and method again reuses the key, so a repeat after a lost answer
    // carries the same identity. "ABC234|MANUAL" sent twice keeps its key, while
    // "ABC234|CLIPBOARD" gets a new one.
    const QString attempt = *code + QLatin1Char('|') + method;
    if (attempt != m_attempt) {
        m_attempt = attempt;
        m_idempotencyKey = newUuidV4();
    }
    const auto api = container().read(inviteApiProvider);
    // Three endings are told apart: a result, a refusal with the service's code, or neither for
    // any other failure. An answer with bound false is handled like the last and shown with code
    // 0.
    std::optional<InviteBindResult> result;
    std::optional<int> refusal;
    try {
        result = co_await api->bind(*code, m_idempotencyKey, method);
    } catch (const ApiException& e) {
        refusal = e.code();
    } catch (...) {
    }
    if (page.stale())
        co_return;

    if (result && result->bound) {
        // Success is shown before the reload, and since reloadInfo() swallows failures, a failed
        // reload cannot undo it.
        m_bound = true;
        m_rewardDescription = result->rewardDescription;
        emit changed();
        co_await reloadInfo();
        if (page.stale())
            co_return;
    } else if (refusal) {
        m_errorText = inviteBindErrorText(*refusal);
        if (inviteBindErrorReloads(*refusal))
            (void)container().invalidate(inviteInfoProvider);
    } else {
        m_errorText = inviteBindErrorText(0);
    }
    m_binding = false;
    emit changed();
}

Task<void> InviteModel::reloadInfo() {
    try {
        co_await container().invalidate(inviteInfoProvider);
    } catch (...) {
        // The screen shows the failure itself.
    }
}

Task<void> InviteModel::refreshInfo() {
    if (busy())
        co_return;
    co_await reloadInfo();
}

// Copies the share prefix with the code, as in "ZomelVPN邀请码 ABC234", which parseInviteCode reduces
// to "ABC234" when a friend pastes it.
void InviteModel::copyCode() {
    const auto info = currentInfo();
    if (info)
        launch(copy(QString::fromUtf8(kInviteSharePrefix) + info->inviteCode),
               QStringLiteral("copy invite code"));
}

void InviteModel::copyLink() {
    const auto info = currentInfo();
    if (info && info->inviteUrl)
        launch(copy(*info->inviteUrl), QStringLiteral("copy invite link"));
}

// The text is taken by value because the coroutine can outlive the caller's temporary string.
Task<void> InviteModel::copy(QString text) {
    const auto clipboard = container().read(inviteClipboardProvider);
    // The overlay host outlives the page, so the message shows either way.
    ui::OverlayHost* host = &overlays();
    bool copied = true;
    try {
        co_await clipboard->writeText(std::move(text));
    } catch (...) {
        copied = false;
    }
    host->showSnack(copied ? QStringLiteral("已复制") : QStringLiteral("复制失败，请手动选择复制"));
}

void InviteModel::openRewards() {
    pushPage(routes::kInviteRewards);
}

} // namespace zm::invite

#include "moc_invite_model.cpp"
