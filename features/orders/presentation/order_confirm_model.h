#pragma once

#ifndef Q_MOC_RUN
#include "core/ui/page_model.h"
#include "features/plans/data/quote_result.h"
#endif

#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zm::orders {

// The order confirmation screen: the quote of one plan, the pay method, and
// the creation of the order.
class OrderConfirmModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasQuote READ hasQuote NOTIFY changed)
    // name, change, expiry ("" without one), amount, lines [{label, amount}],
    // balance (the option's subtitle), balanceEnabled.
    Q_PROPERTY(QVariantMap quote READ quote NOTIFY changed)
    Q_PROPERTY(QString payMethod READ payMethod NOTIFY changed)
    Q_PROPERTY(bool linesExpanded READ linesExpanded NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString submitText READ submitText NOTIFY changed)

public:
    // `planCode`: the navigation's extra value.
    OrderConfirmModel(const ui::PageScope& scope, const QVariant& planCode);
    ~OrderConfirmModel() override;

    bool busy() const { return m_busy; }
    bool hasQuote() const { return m_quote.has_value(); }
    QVariantMap quote() const;
    QString payMethod() const { return m_payMethod; }
    bool linesExpanded() const { return m_linesExpanded; }
    QString errorText() const { return m_errorText; }
    QString submitText() const;

    Q_INVOKABLE void selectMethod(const QString& method);
    Q_INVOKABLE void toggleLines();
    Q_INVOKABLE void submit();

    Task<void> loadQuote();
    Task<void> runSubmit();

signals:
    void changed();

private:
    bool balanceAllowed() const;
    void proceed(const json::Json& order);

    QString m_planCode;
    std::optional<plans::QuoteResult> m_quote;
    QString m_payMethod = QStringLiteral("USDT_TRC20");
    bool m_busy = false;
    bool m_linesExpanded = false;
    QString m_errorText;
};

} // namespace zm::orders
