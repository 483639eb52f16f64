#pragma once

#include "core/ui/page_model.h"
#include "core/views/refresh_action.h"
#include "features/account/data/account_device.h"
#include "features/traffic/data/traffic_day.h"

#include <QHash>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zm::traffic {

// a + b, held at the largest count instead of wrapping.
qint64 saturatingAdd(qint64 a, qint64 b);

// The totals of a series of days, each held at the 64-bit limit.
struct TrafficTotals {
    qint64 up = 0;
    qint64 down = 0;
    qint64 total = 0;
};
TrafficTotals trafficTotals(const std::vector<TrafficDay>& days);
qint64 dayTotal(const TrafficDay& day);

// The traffic screen: 7 or 30 days of the account's traffic with a daily
// chart and the usage per device. Only the latest load may change what it
// shows; an answer for an earlier range or an earlier refresh is dropped.
class TrafficModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(int range READ range NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool hasTraffic READ hasTraffic NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString uploadText READ uploadText NOTIFY changed)
    Q_PROPERTY(QString downloadText READ downloadText NOTIFY changed)
    // Each day's bytes, oldest first, for the chart.
    Q_PROPERTY(QVariantList dayTotals READ dayTotals NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(QString firstDate READ firstDate NOTIFY changed)
    Q_PROPERTY(QString lastDate READ lastDate NOTIFY changed)
    Q_PROPERTY(QString selectedDate READ selectedDate NOTIFY changed)
    Q_PROPERTY(QString selectedTotal READ selectedTotal NOTIFY changed)
    Q_PROPERTY(QString selectedUpload READ selectedUpload NOTIFY changed)
    Q_PROPERTY(QString selectedDownload READ selectedDownload NOTIFY changed)
    Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY changed)
    Q_PROPERTY(bool canNext READ canNext NOTIFY changed)
    Q_PROPERTY(QString chartLabel READ chartLabel NOTIFY changed)
    // {deviceId, name, named, bytes, share} per device, largest first.
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed)
    Q_PROPERTY(QString devicesEmptyText READ devicesEmptyText NOTIFY changed)
    Q_PROPERTY(bool deviceNamesRetry READ deviceNamesRetry NOTIFY changed)
    // What a pull of the list runs: a load, awaited.
    Q_PROPERTY(QObject* pull READ pull CONSTANT)

public:
    explicit TrafficModel(const ui::PageScope& scope);
    ~TrafficModel() override;

    int range() const { return m_range; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    const std::vector<TrafficDay>& days() const { return m_days; }
    TrafficTotals totals() const { return trafficTotals(m_days); }
    bool hasTraffic() const { return totals().total != 0; }
    QString totalText() const;
    QString uploadText() const;
    QString downloadText() const;
    QVariantList dayTotals() const;
    int selectedIndex() const { return m_selected; }
    QString firstDate() const;
    QString lastDate() const;
    QString selectedDate() const;
    QString selectedTotal() const;
    QString selectedUpload() const;
    QString selectedDownload() const;
    bool canPrevious() const { return m_selected >= 1; }
    bool canNext() const { return m_selected < int(m_days.size()) - 1; }
    QString chartLabel() const;
    QVariantList devices() const;
    QString devicesEmptyText() const;
    bool deviceNamesRetry() const;
    QObject* pull() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void changeRange(int days);
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void previousDay() { select(m_selected - 1); }
    Q_INVOKABLE void nextDay() { select(m_selected + 1); }
    Q_INVOKABLE void retryDeviceNames();

signals:
    void changed();

private:
    Task<void> runLoad();
    const TrafficDay* selectedDay() const;

    Watch<AsyncValue<account::DeviceList>> m_devices;
    RefreshAction* m_pull = nullptr;
    int m_range = 7;
    int m_selected = 0;
    bool m_loading = true;
    bool m_failed = false;
    std::vector<TrafficDay> m_days;
};

} // namespace zm::traffic
