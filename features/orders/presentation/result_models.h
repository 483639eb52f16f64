#pragma once

#ifndef Q_MOC_RUN
#include "core/state/qml/qml_value.h"
#include "core/ui/page_model.h"
#include "features/orders/data/order_view.h"
#endif

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zm {
class RefreshAction;
}

namespace zm::orders {

// The payment result screen: the plan taken into effect, or the amount
// credited to the balance when the plan could not be activated.
class PayResultModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(bool credited READ credited CONSTANT)
    Q_PROPERTY(QString orderNo READ orderNo CONSTANT)
    // The account line: "正在同步…" while it loads, "" on failure.
    Q_PROPERTY(QString summaryLine READ summaryLine NOTIFY changed)

public:
    PayResultModel(const ui::PageScope& scope, QString orderNo, std::optional<OrderView> order);

    bool credited() const;
    QString orderNo() const { return m_orderNo; }
    QString summaryLine() const { return m_summaryLine; }

    Q_INVOKABLE void goHome();

signals:
    void changed();

private:
    QString m_orderNo;
    std::optional<OrderView> m_order;
    QmlAsyncValue* m_me = nullptr;
    QString m_summaryLine;
};

// The orders screen: the 20 most recent orders; pending and confirming ones
// reopen their payment screen.
class OrdersModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    // value: [{orderNo, title, subtitle, amount, status, colour, opens}]
    Q_PROPERTY(QObject* orders READ orders CONSTANT)
    Q_PROPERTY(QObject* refresh READ refresh CONSTANT)

public:
    explicit OrdersModel(const ui::PageScope& scope);
    ~OrdersModel() override;

    QObject* orders() const { return m_orders; }
    QObject* refresh() const;

    // The payment screen of a listed order.
    Q_INVOKABLE void openOrder(const QString& orderNo);
    Task<void> reload();

private:
    QmlAsyncValue* m_orders = nullptr;
    RefreshAction* m_refresh = nullptr;
};

} // namespace zm::orders
