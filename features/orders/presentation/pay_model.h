/*
 * Gives QML a read-only view of one order's payment, together with the copy and cancel actions.
 * The getters derive their values mostly from m_order and m_flags, which apply replaces together;
 * before the first order the amount and address are empty and the address is not shown. Two
 * signals split the updates: changed stands for new data, ticked for the banner, whose countdown
 * moves without any.
 */
#pragma once

#ifndef Q_MOC_RUN
#include "core/async/clock.h"
#include "core/ui/page_model.h"
#include "features/orders/data/order_view.h"
#include "features/orders/presentation/order_texts.h"
#endif

#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zm::orders {

// The payment screen: the exact amount, the receiving address when it may be
// trusted, the status with its countdown, the 3 s poll, and cancelling.
class PayModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString orderNo READ orderNo CONSTANT)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY ticked)
    Q_PROPERTY(QColor bannerColour READ bannerColour NOTIFY ticked)
    Q_PROPERTY(QString amountHead READ amountHead NOTIFY changed)
    Q_PROPERTY(QString amountTail READ amountTail NOTIFY changed)
    Q_PROPERTY(QString networkLabel READ networkLabel NOTIFY changed)
    Q_PROPERTY(bool addressShown READ addressShown NOTIFY changed)
    Q_PROPERTY(bool addressVerified READ addressVerified NOTIFY changed)
    Q_PROPERTY(bool unsignedWarning READ unsignedWarning NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    // `initial`: the raw order object the confirmation screen created, if any.
    PayModel(const ui::PageScope& scope, QString orderNo, const QVariant& initial = {});
    ~PayModel() override;

    bool ready() const { return m_order.has_value(); }
    QString orderNo() const { return m_orderNo; }
    // Worked out anew at each read, as the text depends on the current time.
    QString bannerText() const { return banner().text; }
    QColor bannerColour() const { return QColor::fromRgba(banner().colour); }
    QString amountHead() const;
    QString amountTail() const;
    QString networkLabel() const;
    // An empty address counts as not shown, which also stops copyAddress.
    bool addressShown() const { return m_flags.shown && !address().isEmpty(); }
    bool addressVerified() const { return m_flags.verified; }
    bool unsignedWarning() const { return m_flags.unsignedWarning; }
    QString address() const;
    bool pending() const;
    bool cancelling() const { return m_cancelling; }
    QString errorText() const { return m_errorText; }
    const std::optional<OrderView>& order() const { return m_order; }

    Q_INVOKABLE void copyAmount();
    Q_INVOKABLE void copyAddress();
    Q_INVOKABLE void cancel();

    // Does nothing while a poll is in flight; a failed request keeps the current order and tag.
    Task<void> refresh();
    Task<void> runCancel();

signals:
    void changed();
    void ticked();

private:
    StatusLabel banner() const;
    // Takes effect at once, so orders apply in the order they arrive.
    void apply(const OrderView& order);
    void copy(const QString& text, const QString& confirmation, const QString& refusal);

    QString m_orderNo;
    std::shared_ptr<Clock> m_clock;
    std::optional<OrderView> m_order;
    // The tag from the last answered poll; sending it back lets the service answer "unchanged"
    // without the order.
    std::optional<QString> m_tag;
    // Service time minus device time in milliseconds, added to the device clock when the countdown
    // is worked out.
    qint64 m_offsetMs = 0;
    AddressFlags m_flags;
    bool m_inFlight = false;
    bool m_cancelling = false;
    // Never set back to false, so the result screen is opened at most once per page.
    bool m_forwarded = false;
    QString m_errorText;
    // Emptied once the order is final, whereas m_tick keeps running.
    Timer m_poll;
    Timer m_tick;
};

} // namespace zm::orders
