#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/async/clock.h"
#include "core/ui/page_model.h"
#include "features/auth/data/auth_api.h"
#endif

#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zm::auth {

// The password reset: the address step asks for a challenge, the transfer
// step shows it and then asks the session to complete the reset, again 6 s
// after every "not seen yet" answer, for at most 600 s per wait.
class ResetPasswordModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY passwordsChanged)
    Q_PROPERTY(QString repetition READ repetition WRITE setRepetition NOTIFY passwordsChanged)
    Q_PROPERTY(bool hasChallenge READ hasChallenge NOTIFY challengeChanged)
    Q_PROPERTY(QString amount READ amount NOTIFY challengeChanged)
    Q_PROPERTY(QString payTo READ payTo NOTIFY challengeChanged)
    Q_PROPERTY(QString deadline READ deadline NOTIFY challengeChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY stateChanged)
    Q_PROPERTY(bool locked READ locked NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)

public:
    // `extra`: the address the field starts with (a text), or nothing.
    ResetPasswordModel(const ui::PageScope& scope, const QVariant& extra = {});
    ~ResetPasswordModel() override;

    QString address() const { return m_address; }
    QString newPassword() const { return m_newPassword; }
    QString repetition() const { return m_repetition; }
    bool hasChallenge() const { return m_challenge.has_value(); }
    QString amount() const { return m_challenge ? m_challenge->amount : QString(); }
    QString payTo() const { return m_challenge ? m_challenge->payTo : QString(); }
    // "请在 HH:MM 前转账。…" in the challenge's local time.
    QString deadline() const;
    bool starting() const { return m_starting; }
    bool waiting() const { return m_waiting; }
    // While waiting or while a completion request is still out (also after
    // "停止等待"): the passwords and the challenge stay as sent, so the
    // answer that comes back is about what the screen shows.
    bool locked() const { return m_waiting || m_completing; }
    QString message() const { return m_message; }
    QString status() const { return m_status; }
    void setAddress(const QString& address);
    void setNewPassword(const QString& password);
    void setRepetition(const QString& password);

    // "下一步" and Enter in the address field; nothing while a challenge is
    // being requested, so a paid challenge is never replaced behind the
    // user's back.
    Q_INVOKABLE void start();
    // "我已转账，重设密码".
    Q_INVOKABLE void beginWaiting();
    // "停止等待".
    Q_INVOKABLE void stopWaiting() { endWait({}); }
    // "重新发起": back to the address step, the address kept; not while
    // locked.
    Q_INVOKABLE void restart();
    Q_INVOKABLE void copyAmount() { copy(amount(), QStringLiteral("金额")); }
    Q_INVOKABLE void copyPayTo() { copy(payTo(), QStringLiteral("收款地址")); }

    // What start launches, for tests.
    Task<void> startChallenge();

signals:
    void addressChanged();
    void passwordsChanged();
    void challengeChanged();
    void stateChanged();

private:
    Task<void> tryComplete();
    void scheduleRetry();
    void endWait(const QString& message);
    void setMessage(const QString& message);
    void setPassword(QString& field, const QString& password);
    void copy(const QString& value, const QString& name);

    QString m_address;
    QString m_newPassword;
    QString m_repetition;
    std::optional<ResetChallenge> m_challenge;
    bool m_starting = false;
    bool m_waiting = false;
    // One completion request at most: an answer that arrives after a stop
    // and a new tap drives the new wait instead of a second request.
    bool m_completing = false;
    QString m_message;
    QString m_status;
    qint64 m_waitStartMs = 0;
    Timer m_retry;
};

} // namespace zm::auth
