#pragma once

#ifndef Q_MOC_RUN
#include "core/state/qml/qml_value.h"
#include "core/ui/page_model.h"
#include "core/views/refresh_action.h"
#include "features/invite/data/invite_info.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::invite {

// The invitation screen: the programme's state, the own code to copy, and
// binding the account once to a friend's code (checked here, confirmed in a
// dialog, and re-read from the service before the request).
class InviteModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QObject* info READ info CONSTANT)
    Q_PROPERTY(QString codeText READ codeText NOTIFY changed)
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
    Q_PROPERTY(bool binding READ binding NOTIFY changed)
    Q_PROPERTY(bool pasting READ pasting NOTIFY changed)
    Q_PROPERTY(bool bound READ bound NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QObject* refresh READ refreshAction CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString successText READ successText NOTIFY changed)

public:
    static constexpr int kCodeMaxLength = 32;

    explicit InviteModel(const ui::PageScope& scope, QObject* parent = nullptr);

    QObject* info() const { return m_info; }
    QString codeText() const { return m_codeText; }
    bool confirming() const { return m_confirming; }
    bool binding() const { return m_binding; }
    bool pasting() const { return m_pasting; }
    bool bound() const { return m_bound; }
    bool busy() const { return m_confirming || m_binding; }
    // The pull of the list: reloads the information unless a bind is under way.
    RefreshAction* refreshAction() const { return m_refresh; }
    QString errorText() const { return m_errorText; }
    // The reward description of the bind, or the fixed line when it gave none.
    QString successText() const;
    // "MANUAL" or "CLIPBOARD": how the code in the field got there.
    QString method() const { return m_method; }

    // The user changed the field's text.
    Q_INVOKABLE void edit(const QString& text);
    Q_INVOKABLE void paste() { launch(pasteCode(), QStringLiteral("paste invite code")); }
    Q_INVOKABLE void submit() { launch(submitCode(), QStringLiteral("bind invite code")); }
    // The load error's retry.
    Q_INVOKABLE void reload() { launch(refreshInfo(), QStringLiteral("refresh invite")); }
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void openRewards();

    Task<void> pasteCode();
    Task<void> submitCode();
    Task<void> refreshInfo();

signals:
    void changed();

private:
    std::optional<InviteInfo> currentInfo();
    void setError(QString text);
    Task<void> copy(QString text);
    Task<void> reloadInfo();

    QmlAsyncValue* m_info = nullptr;
    QString m_codeText;
    bool m_confirming = false;
    bool m_binding = false;
    bool m_pasting = false;
    bool m_bound = false;
    RefreshAction* m_refresh = nullptr;
    quint64 m_edits = 0;
    QString m_method = QStringLiteral("MANUAL");
    QString m_errorText;
    std::optional<QString> m_attempt;
    QString m_idempotencyKey;
    QString m_rewardDescription;
};

// What the invitation page shows of the programme's state.
QVariantMap inviteInfoView(const InviteInfo& info);

} // namespace zm::invite
