/*
 * Loads the daily series for the chosen range and derives the traffic screen's texts, chart values
 * and device rows from it. The getters compute from m_days and m_selected on each call, so
 * whatever changes those must emit changed() afterwards. Device names come separately from the
 * watched devicesProvider, so a failure there costs only the names. Loads may overlap when the
 * range changes, and the attempt taken at the start of runLoad decides whether an answer still
 * counts.
 */
#include "features/traffic/presentation/traffic_model.h"

#include "features/account/data/account_providers.h"
#include "features/traffic/data/traffic_providers.h"
#include "features/traffic/presentation/traffic_chart.h"

#include <algorithm>
#include <limits>

namespace zm::traffic {

// Neither argument may be negative: the subtraction below stays in range only for a of 0 or more.
qint64 saturatingAdd(qint64 a, qint64 b) {
    // Counts are never negative, so only the upper end can be passed.
    return b > std::numeric_limits<qint64>::max() - a ? std::numeric_limits<qint64>::max() : a + b;
}

qint64 dayTotal(const TrafficDay& day) {
    return saturatingAdd(day.upBytes, day.downBytes);
}

TrafficTotals trafficTotals(const std::vector<TrafficDay>& days) {
    TrafficTotals totals;
    for (const auto& day : days) {
        totals.up = saturatingAdd(totals.up, day.upBytes);
        totals.down = saturatingAdd(totals.down, day.downBytes);
    }
    // Adds the two sums already held at the limit, so the total cannot wrap either.
    totals.total = saturatingAdd(totals.up, totals.down);
    return totals;
}

TrafficModel::TrafficModel(const ui::PageScope& scope)
    : PageModel(scope) {
    // The chart's type is registered before the page that uses it loads.
    m_devices =
        container().watch(account::devicesProvider, [this](const auto&, const auto&) { emit changed(); });
    // The action runs the load's own task, so the pull lasts until that load has ended.
    m_pull = new RefreshAction([this] { return runLoad(); }, this);
    load();
}

TrafficModel::~TrafficModel() = default;

QObject* TrafficModel::pull() const {
    return m_pull;
}

void TrafficModel::load() {
    launch(runLoad(), QStringLiteral("traffic load"));
}

Task<void> TrafficModel::runLoad() {
    // Taken before the wait and asked again after it, so an outdated answer is dropped.
    const auto load = beginAttempt();
    const int range = m_range;
    m_loading = true;
    m_failed = false;
    // Cleared before the request, so days of the old range are not shown under the new one.
    m_days.clear();
    m_selected = 0;
    emit changed();
    std::vector<TrafficDay> days;
    bool failed = false;
    try {
        const auto api = container().read(trafficApiProvider);
        days = co_await api->daily(range);
    } catch (...) {
        failed = true;
    }
    // Leaves m_loading alone too: that state now belongs to a newer attempt.
    if (load.stale())
        co_return;
    m_loading = false;
    m_failed = failed;
    m_days = std::move(days);
    // Days come oldest first, so the last index selects the newest; after a failure the list is
    // empty and the index is 0.
    m_selected = m_days.empty() ? 0 : int(m_days.size()) - 1;
    emit changed();
}

void TrafficModel::changeRange(int days) {
    // Choosing the current range again does nothing; loading it once more goes through load().
    if ((days != 7 && days != 30) || days == m_range)
        return;
    m_range = days;
    load();
}

void TrafficModel::select(int index) {
    if (index < 0 || index >= int(m_days.size()) || index == m_selected)
        return;
    m_selected = index;
    emit changed();
}

void TrafficModel::retryDeviceNames() {
    // The outcome arrives through the watch set up in the constructor, which emits changed().
    container().invalidate(account::devicesProvider);
}

// Points into m_days, so the result must not be kept across a load or a wait.
const TrafficDay* TrafficModel::selectedDay() const {
    if (m_selected < 0 || m_selected >= int(m_days.size()))
        return nullptr;
    return &m_days[std::size_t(m_selected)];
}

QString TrafficModel::totalText() const {
    return formatTrafficBytes(totals().total);
}

QString TrafficModel::uploadText() const {
    return formatTrafficBytes(totals().up);
}

QString TrafficModel::downloadText() const {
    return formatTrafficBytes(totals().down);
}

QVariantList TrafficModel::dayTotals() const {
    QVariantList totals;
    // Doubles lose single bytes above 2^53, which does not matter for bar heights; the texts use
    // the exact integers.
    for (const auto& day : m_days)
        totals.push_back(double(dayTotal(day)));
    return totals;
}

QString TrafficModel::firstDate() const {
    return m_days.empty() ? QString() : m_days.front().shortDate();
}

QString TrafficModel::lastDate() const {
    return m_days.empty() ? QString() : m_days.back().shortDate();
}

QString TrafficModel::selectedDate() const {
    const TrafficDay* day = selectedDay();
    return day ? day->date + QStringLiteral(" · UTC") : QString();
}

QString TrafficModel::selectedTotal() const {
    const TrafficDay* day = selectedDay();
    return day ? formatTrafficBytes(dayTotal(*day)) : QString();
}

QString TrafficModel::selectedUpload() const {
    const TrafficDay* day = selectedDay();
    return day ? formatTrafficBytes(day->upBytes) : QString();
}

QString TrafficModel::selectedDownload() const {
    const TrafficDay* day = selectedDay();
    return day ? formatTrafficBytes(day->downBytes) : QString();
}

QString TrafficModel::chartLabel() const {
    const TrafficDay* day = selectedDay();
    if (!day)
        return {};
    return QStringLiteral("每日流量柱状图，当前选中 ") + day->date + QStringLiteral("，") +
           formatTrafficBytes(dayTotal(*day));
}

QVariantList TrafficModel::devices() const {
    QHash<QString, QString> names;
    // After an error even a value still held is ignored, and the rows fall back to their ids.
    if (const auto* list = m_devices.value().valueOrNull(); list && !m_devices.value().hasError())
        for (const auto& device : list->devices)
            names.insert(device.id, device.displayName());
    const qint64 total = totals().total;
    QVariantList rows;
    for (const auto& device : aggregateDeviceTraffic(m_days)) {
        const QString name = names.value(device.deviceId);
        // The share is of the account's total, not of the devices' sum: 300 of 1200 bytes gives
        // 0.25. Device counts are reported separately and may exceed that total, hence the clamp.
        const double share = total > 0 ? std::clamp(double(device.bytes) / double(total), 0.0, 1.0) : 0.0;
        rows.push_back(QVariantMap{
            {QStringLiteral("deviceId"), device.deviceId},
            {QStringLiteral("name"), name.isEmpty() ? QStringLiteral("设备 #") + device.deviceId : name},
            {QStringLiteral("named"), !name.isEmpty()},
            {QStringLiteral("bytes"), formatTrafficBytes(device.bytes)},
            {QStringLiteral("share"), share},
        });
    }
    return rows;
}

QString TrafficModel::devicesEmptyText() const {
    // Tells traffic without a device breakdown apart from no traffic at all.
    return hasTraffic() ? QStringLiteral("暂未收到设备维度的明细") : QStringLiteral("暂无设备用量");
}

bool TrafficModel::deviceNamesRetry() const {
    // Retrying is offered only when the names failed and there are rows to put them on.
    return m_devices.value().hasError() && !aggregateDeviceTraffic(m_days).empty();
}

} // namespace zm::traffic

#include "moc_traffic_model.cpp"
