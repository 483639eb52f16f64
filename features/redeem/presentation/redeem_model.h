/*
 * Holds what the card redemption page shows: the typed input, a busy flag, an error text and an
 * optional result from which the title and line are derived. QML calls redeem(), which hands the
 * redeemCode() coroutine to launch() and returns without waiting for its outcome. That outcome
 * reaches the page through the properties, which share one change signal.
 */
#pragma once

#ifndef Q_MOC_RUN
#include "core/ui/page_model.h"
#include "features/redeem/data/redeem_result.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::redeem {

// Redeems a prepaid card and shows what it granted; the account summary is
// fetched again afterwards so every screen shows the new plan.
class RedeemModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY changed)
    Q_PROPERTY(QString resultLine READ resultLine NOTIFY changed)

public:
    using PageModel::PageModel;

    QString input() const { return m_input; }
    void setInput(const QString& input);
    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    bool hasResult() const { return m_result.has_value(); }
    QString resultTitle() const;
    QString resultLine() const;

    Q_INVOKABLE void redeem() { launch(redeemCode(), QStringLiteral("redeem")); }
    Task<void> redeemCode();

signals:
    // One emit makes QML read all six properties again, so related members should be updated
    // together before it is sent.
    void changed();

private:
    QString m_input;
    bool m_busy = false;
    QString m_errorText;
    // Empty means there is nothing to show; hasResult tests just this.
    std::optional<RedeemResult> m_result;
};

} // namespace zm::redeem
