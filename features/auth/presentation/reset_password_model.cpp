/*
 * Drives a password reset that is proved by a TRX transfer: get a challenge, wait for the payment,
 * set the new password. startChallenge fills m_challenge, beginWaiting checks the passwords and
 * opens the wait, and tryComplete asks the service, again every few seconds through m_retry, until
 * it succeeds or endWait closes the wait. m_starting, m_waiting and m_completing keep a second
 * start, wait or request from overlapping. Both coroutines ask their page guard after an await
 * before they touch a member.
 */
#include "features/auth/presentation/reset_password_model.h"

#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/ui/ui_providers.h"
#include "features/auth/presentation/busy_scope.h"
#include "features/auth/presentation/sign_in_steps.h"
#include "features/auth/rules/credential_rules.h"
#include "features/auth/state/sign_in_service.h"

namespace zm::auth {
namespace {

constexpr Millis kRetryDelay = std::chrono::seconds(6);
// Ten minutes, compared only when a try is answered with 40910. An answer at 599 s still books
// another try; one at 605 s ends the wait.
constexpr qint64 kWaitLimitMs = 600 * 1000;

QString startCodeText(const ApiException& error) {
    switch (error.code()) {
    case 40401:
        return QStringLiteral("这个地址还没有注册");
    case 42901:
        return QStringLiteral("找回请求太多，请稍后再试");
    case 50303:
        return QStringLiteral("找回密码暂未开放，请联系客服");
    default:
        return error.message();
    }
}

// 40401 reads differently here than at the start: there the address is not registered, here the
// reset itself has expired.
QString completeCodeText(const ApiException& error) {
    switch (error.code()) {
    case 40401:
        return QStringLiteral("这次找回已过期，请返回重新发起");
    case 50303:
        return QStringLiteral("链上查询暂时不可用，请稍后再点一次");
    default:
        return error.message();
    }
}

} // namespace

ResetPasswordModel::ResetPasswordModel(const ui::PageScope& scope, const QVariant& extra)
    : PageModel(scope) {
    if (extra.typeId() == QMetaType::QString)
        m_address = extra.toString();
}

ResetPasswordModel::~ResetPasswordModel() = default;

QString ResetPasswordModel::deadline() const {
    if (!m_challenge)
        return {};
    const QTime at = m_challenge->expiresAt.time();
    // Both numbers are padded to two digits, so 9:05 shows as 09:05.
    return QStringLiteral("请在 %1:%2 前转账。只转 TRX，不要转 USDT。")
        .arg(at.hour(), 2, 10, QLatin1Char('0'))
        .arg(at.minute(), 2, 10, QLatin1Char('0'));
}

void ResetPasswordModel::setAddress(const QString& address) {
    if (std::exchange(m_address, address) != address)
        emit addressChanged();
}

void ResetPasswordModel::setNewPassword(const QString& password) {
    setPassword(m_newPassword, password);
}

void ResetPasswordModel::setRepetition(const QString& password) {
    setPassword(m_repetition, password);
}

void ResetPasswordModel::setPassword(QString& field, const QString& password) {
    // Equal text ends here without a signal, so a field that writes the kept value back does not
    // start another round.
    if (field == password)
        return;
    // Told again, so a field that changed anyway shows what is kept.
    if (!locked())
        field = password;
    emit passwordsChanged();
}

void ResetPasswordModel::setMessage(const QString& message) {
    if (std::exchange(m_message, message) != message)
        emit stateChanged();
}

void ResetPasswordModel::start() {
    // An existing challenge is kept; restart has to drop it before a new one can be requested.
    if (m_starting || m_challenge)
        return;
    launch(startChallenge(), QStringLiteral("reset.start"));
}

Task<void> ResetPasswordModel::startChallenge() {
    if (const auto problem = addressProblem(m_address)) {
        setMessage(*problem);
        co_return;
    }
    const auto page = alive();
    BusyScope busy(page, [this](bool on) {
        m_starting = on;
        emit stateChanged();
    });
    setMessage({});
    const auto service = container().read(signInServiceProvider);
    try {
        auto challenge = co_await service->startPasswordReset(m_address.trimmed());
        if (page.stale())
            co_return;
        m_challenge = std::move(challenge);
        emit challengeChanged();
    } catch (const ApiException& error) {
        if (!page.stale())
            setMessage(startCodeText(error));
    } catch (...) {
        if (!page.stale())
            setMessage(QStringLiteral("网络不可用，请稍后再试"));
    }
}

void ResetPasswordModel::beginWaiting() {
    if (!m_challenge || m_waiting)
        return;
    if (const auto problem = passwordProblem(m_newPassword, m_repetition)) {
        setMessage(*problem);
        return;
    }
    m_message.clear();
    m_waiting = true;
    m_status = QStringLiteral("正在查询链上转账…");
    // Taken once per wait, so retries count against the same start and do not extend it.
    m_waitStartMs = container().read(clockProvider)->monotonicMs();
    emit stateChanged();
    launch(tryComplete(), QStringLiteral("reset.complete"));
}

Task<void> ResetPasswordModel::tryComplete() {
    // A request still out answers for this wait too.
    if (!m_challenge || !m_waiting || m_completing)
        co_return;
    const auto page = alive();
    m_completing = true;
    const auto service = container().read(signInServiceProvider);
    // Kept aside so that success and failure share the lines after the request: the page check,
    // then the release of m_completing.
    std::exception_ptr failure;
    try {
        co_await service->completePasswordReset(m_challenge->challengeId, m_newPassword);
    } catch (...) {
        failure = std::current_exception();
    }
    if (page.stale())
        co_return;
    // Cleared before a retry is booked or the wait ends; left set, the next tryComplete would
    // return at its first check.
    m_completing = false;
    emit stateChanged();
    if (!failure) {
        m_retry.stop();
        overlays().showSnack(QStringLiteral("密码已重设，已登录"));
        goHome(navigator());
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        // Only 40910 keeps the wait going; any other code ends it with its text.
        if (error.code() != 40910) {
            endWait(completeCodeText(error));
        } else if (m_waiting) {
            const qint64 now = container().read(clockProvider)->monotonicMs();
            if (now - m_waitStartMs > kWaitLimitMs) {
                endWait(QStringLiteral(
                    "等了很久还没查到转账。请确认是从注册地址转出、金额完全一致，然后再点一次。"));
            } else {
                m_status = QStringLiteral("还没查到转账，链上确认一般需要 1 分钟左右，正在自动重试…");
                emit stateChanged();
                scheduleRetry();
            }
        }
    } catch (...) {
        endWait(QStringLiteral("网络不可用，请稍后再点一次"));
    }
}

void ResetPasswordModel::scheduleRetry() {
    // The handle stays in m_retry so that endWait can stop a try that is still pending.
    m_retry = container().read(clockProvider)->after(kRetryDelay, [this] {
        launch(tryComplete(), QStringLiteral("reset.complete"));
    });
}

// Leaves m_challenge in place, so the user can begin a new wait, with a fresh start time, on the
// same challenge.
void ResetPasswordModel::endWait(const QString& message) {
    m_retry.stop();
    m_waiting = false;
    m_status.clear();
    m_message = message;
    emit stateChanged();
}

void ResetPasswordModel::restart() {
    // The address and both passwords stay as typed; only the challenge and the message go.
    if (locked() || !m_challenge)
        return;
    m_challenge.reset();
    m_message.clear();
    emit challengeChanged();
    emit stateChanged();
}

void ResetPasswordModel::copy(const QString& value, const QString& name) {
    // A clipboard that refuses is ignored without a message.
    if (container().read(ui::clipboardProvider)->setText(value))
        overlays().showSnack(name + QStringLiteral("已复制"));
}

} // namespace zm::auth

#include "moc_reset_password_model.cpp"
