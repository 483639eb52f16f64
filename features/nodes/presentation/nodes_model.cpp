/*
 * Drives the lines screen: watches on five providers call rebuild(), which turns the catalogue,
 * selection, shortcuts and probe results into rows for the list model. Refreshes and probes run as
 * coroutines that each take an attempt and raise a busy flag; an overtaken run returns without
 * clearing the flags, which then belong to whatever replaced it. Probe results go out through the
 * providers and come back through the same watches. A query skips all this and only filters the
 * rows already built.
 */
#include "features/nodes/presentation/nodes_model.h"

#include "core/providers/core_providers.h"
#include "core/ui/routes.h"
#include "core/ui/ui_providers.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/prefs/node_shortcuts_controller.h"
#include "features/connection/selection/selected_node.h"
#include "features/nodes/data/countries.h"
#include "features/nodes/data/nodes_providers.h"

#include <algorithm>

namespace zm::nodes {
namespace {

// Keeps the engine alive in the probe's own frame: a probe past its limit
// runs on unawaited.
Task<std::optional<qint64>> probeThrough(std::shared_ptr<vpn::VpnEngine> engine, QString host, int port) {
    co_return co_await engine->probe(std::move(host), port);
}

} // namespace

NodesModel::NodesModel(const ui::PageScope& scope)
    : PageModel(scope)
    , m_clock(*container().read(clockProvider))
    , m_lifecycle(container().read(ui::appLifecycleProvider))
    , m_engine(container().read(connection::vpnEngineProvider)) {
    // The old and new values are ignored because rebuild() reads the current value of every watch
    // itself.
    const auto onChange = [this](const auto&, const auto&) { rebuild(); };
    m_nodes = container().watch(nodesProvider, onChange);
    m_selectedWatch = container().watch(connection::selectedNodeProvider, onChange);
    m_latencyWatch = container().watch(connection::latencyProvider, onChange);
    m_qualityWatch = container().watch(connection::probeQualityProvider, onChange);
    m_shortcutsWatch = container().watch(connection::nodeShortcutsProvider, onChange);
    m_appResumed = m_lifecycle->resumed();
    connect(m_lifecycle.get(), &ui::AppLifecycle::stateChanged, this, &NodesModel::lifecycleChanged);
    // The first refresh runs once the page is up, not inside its construction.
    m_firstRefresh =
        m_clock.after(Millis(0), [this] { launch(runRefresh(), QStringLiteral("lines refresh")); });
    m_timer = m_clock.every(kRefreshInterval, [this] { tick(); });
    m_pull = new RefreshAction([this] { return runRefresh(); }, this);
    // Must exist before rebuild(), which hands it the table without a null check.
    m_lines = new LineListModel(this);
    // m_refreshing is still true from its initialiser here, so body() reports Progress until the
    // first refresh has run.
    rebuild();
}

QObject* NodesModel::pull() const {
    return m_pull;
}

NodesModel::~NodesModel() = default;

const NodeList* NodesModel::catalogue() const {
    return m_nodes.value().valueOrNull();
}

// tick() and lifecycleChanged() ask this before refreshing on their own; a pull or refresh() does
// not.
bool NodesModel::routeIsCurrent() const {
    return navigator().location() == routes::kNodes;
}

// Needs a settled catalogue: a value kept beside an error or a reload does not count.
bool NodesModel::probeEnabled() const {
    const auto nodes = m_nodes.value();
    return m_engine && m_engine->supportsLatencyProbe() && !m_probing && !m_refreshing && nodes.hasValue() &&
           !nodes.hasError() && !nodes.isLoading();
}

QString NodesModel::probeTooltip() const {
    if (!m_engine || !m_engine->supportsLatencyProbe())
        return QStringLiteral("延迟检测暂不可用");
    if (m_probing)
        return QStringLiteral("正在检测延迟");
    return QStringLiteral("延迟检测（按地区抽样）");
}

// Progress is tested first, so a refresh after a failure hides the error. An error in turn hides
// any value still held with it.
NodesModel::Body NodesModel::body() const {
    const auto nodes = m_nodes.value();
    if (m_refreshing || nodes.isLoading())
        return Body::Progress;
    if (nodes.hasError() || !nodes.hasValue())
        return Body::Error;
    return Body::List;
}

// No selection means the automatic choice, which never warns. A chosen line warns when it is
// missing or unavailable, and also while there is no catalogue to check it against.
bool NodesModel::selectionWarning() const {
    if (!m_selected)
        return false;
    const NodeList* lines = catalogue();
    if (!lines)
        return true;
    const auto at =
        std::find_if(lines->begin(), lines->end(), [&](const auto& l) { return l.id == *m_selected; });
    return at == lines->end() || !at->available;
}

void NodesModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    // The table already holds every row, so only the filter is computed. rebuild() applies m_query
    // again, so a search survives a refresh.
    m_lines->setFilter(m_table.filter(m_query));
    emit queryChanged();
}

// A chip appears only when the catalogue has a line in its country, in this fixed order: lines in
// US and DE alone give the single chip US.
QVariantList NodesModel::chips() const {
    QVariantList chips;
    const NodeList* lines = catalogue();
    if (!lines)
        return chips;
    for (const char* code : {"SG", "US", "JP"}) {
        const QString c = QString::fromLatin1(code);
        if (std::any_of(lines->begin(), lines->end(), [&](const auto& l) { return l.countryCode == c; }))
            chips.push_back(
                QVariantMap{{QStringLiteral("code"), c},
                            {QStringLiteral("label"), countryFlag(c) + QLatin1Char(' ') + countryName(c)}});
    }
    return chips;
}

bool NodesModel::autoEnabled() const {
    const NodeList* lines = catalogue();
    return lines && std::any_of(lines->begin(), lines->end(),
                                [](const auto& l) { return connection::canAutoSelect(l, true); });
}

QString NodesModel::autoHint() const {
    if (!autoEnabled())
        return QStringLiteral("暂时没有可自动选择的线路");
    // Not null here: autoEnabled() has just returned true, which it cannot do without a catalogue.
    const NodeList* lines = catalogue();
    const bool probeable = std::any_of(lines->begin(), lines->end(), [](const auto& l) {
        return l.available && !l.isEgress() && l.host && l.port;
    });
    return probeable ? QStringLiteral("连接时从本机检测延迟，选最低的可用线路")
                     : QStringLiteral("连接时自动使用可用线路");
}

QObject* NodesModel::lines() const {
    return m_lines;
}

std::vector<LineRow> NodesModel::lineRowList() const {
    return m_lines->rows();
}

void NodesModel::rebuild() {
    m_selected = m_selectedWatch.value();
    const auto shortcuts = m_shortcutsWatch.value();
    // Shortcuts without a value, such as during their first load, count as no favourites and no
    // recents.
    m_shortcuts = shortcuts.valueOrNull() ? *shortcuts.valueOrNull() : connection::NodeShortcuts();
    const auto nodes = m_nodes.value();
    // Compared by address, not content, so a change of favourites or latencies keeps the index.
    // m_indexed holds on to the value because LineIndex stores only a pointer to the list; without
    // a catalogue it points at the empty m_none.
    if (!m_index || nodes.valueOrNull() != m_indexed.valueOrNull()) {
        m_indexed = nodes;
        m_index = std::make_unique<LineIndex>(nodes.valueOrNull() ? *nodes.valueOrNull() : m_none);
    }
    const auto latency = m_latencyWatch.value();
    const auto quality = m_qualityWatch.value();
    // The table keeps a pointer to the index, so it has to be rebuilt in the same pass that
    // replaces the index. The two local maps need to last only for this call, as the table stores
    // finished rows.
    m_table = LineTable(*m_index, {m_shortcuts, m_selected, latency, quality});
    m_lines->setTable(m_table.rows(), m_table.filter(m_query));
    emit changed();
}

void NodesModel::tick() {
    // A running probe is left to finish (it takes up to about 48 s); the next
    // tick catches up.
    if (m_appResumed && routeIsCurrent() && !m_refreshing && !m_probing)
        launch(runRefresh(), QStringLiteral("lines refresh"));
}

void NodesModel::lifecycleChanged() {
    m_appResumed = m_lifecycle->resumed();
    // Coming back refreshes at once instead of waiting up to 30 s for the next tick.
    if (m_appResumed) {
        if (routeIsCurrent())
            launch(runRefresh(), QStringLiteral("lines refresh"));
        return;
    }
    // Abandons running work, whose steps then leave the flags alone: clear
    // both here, or an overtaken refresh would spin forever.
    abandonAttempts();
    m_probing = false;
    m_refreshing = false;
    rebuild();
}

void NodesModel::refresh() {
    launch(runRefresh(), QStringLiteral("lines refresh"));
}

Task<void> NodesModel::runRefresh() {
    const auto refresh = beginAttempt();
    m_refreshing = true;
    // The new attempt overtakes a running probe, which will then leave its flag alone, so it is
    // cleared here.
    m_probing = false;
    m_probeNote.clear();
    // Earlier measurements are dropped before the reload, so the rows do not show them beside the
    // new catalogue.
    container().set(connection::latencyProvider, connection::LatencyMap());
    container().set(connection::probeQualityProvider, connection::ProbeQualityMap());
    rebuild();
    try {
        co_await container().invalidate(nodesProvider);
    } catch (...) {
        // The catalogue's own state shows the failure.
    }
    if (refresh.stale())
        co_return;
    m_refreshing = false;
    rebuild();
}

void NodesModel::probe() {
    const NodeList* lines = catalogue();
    if (!probeEnabled() || !lines)
        return;
    // The coroutine gets its own copy of the list, since the catalogue can be replaced while the
    // probe is suspended.
    launch(runProbe(*lines), QStringLiteral("lines probe"));
}

Task<void> NodesModel::runProbe(NodeList lines) {
    // Checked before beginAttempt(), so a second probe cannot overtake the first and a probe
    // cannot overtake a refresh.
    if (m_probing || m_refreshing || !m_engine)
        co_return;
    const auto run = beginAttempt();
    // Used only to compare addresses in active(), never to read lines.
    const NodeList* probed = catalogue();
    m_probing = true;
    m_probeNote.clear();
    rebuild();

    // Tells whether the results are still wanted: the attempt is current, the app is in front and
    // the catalogue is the one the probe began with. It is handed to the probing and asked again
    // before anything is published.
    const auto active = [this, run, probed] {
        if (run.stale() || !m_appResumed)
            return false;
        const auto nodes = m_nodes.value();
        return !nodes.isLoading() && nodes.valueOrNull() == probed;
    };
    const auto engine = m_engine;
    const connection::LineProbe probe = [engine](QString host, int port) {
        return probeThrough(engine, std::move(host), port);
    };
    const auto result = co_await connection::probeNodeQuality(std::move(lines), probe, active, m_clock);
    if (active()) {
        container().set(connection::probeQualityProvider, result);
        // Derived from the quality results, so both providers describe the same run.
        connection::LatencyMap latency;
        for (auto it = result.begin(); it != result.end(); ++it)
            latency.insert(it.key(), it.value().medianMs);
        container().set(connection::latencyProvider, latency);
        // Adding the offset to the UTC time makes the formatted text local: 10:05 UTC with an
        // offset of 28800 s reads 18:05.
        const QDateTime local = m_clock.utcNow().addSecs(m_clock.utcOffsetSeconds());
        m_probeNote =
            local.toString(QStringLiteral("HH:mm")) +
            QStringLiteral(
                " 每条线路连了 4 次探测端口，取成功那几次的中位数。探测失败次数不是丢包率，也不代表下载速度");
    }
    // Narrower than active(): a run whose catalogue changed drops its results but still owns the
    // flag and must clear it.
    if (run.stale())
        co_return;
    m_probing = false;
    rebuild();
}

// An empty id stands for the automatic choice. The selection is stored before the page is left.
void NodesModel::choose(std::optional<QString> id) {
    container().set(connection::selectedNodeProvider, std::move(id));
    navigator().pop();
}

void NodesModel::chooseAuto() {
    if (autoEnabled())
        choose(std::nullopt);
}

void NodesModel::tapLine(const QString& id) {
    const NodeList* lines = catalogue();
    if (!lines)
        return;
    // The id is looked up in the current catalogue, so a tap on a line that has since gone does
    // nothing.
    const auto at = std::find_if(lines->begin(), lines->end(), [&](const auto& l) { return l.id == id; });
    if (at == lines->end())
        return;
    if (at->available)
        choose(id);
    else if (at->lockedReason == QLatin1String("TIER"))
        upgrade();
}

void NodesModel::upgrade() {
    pushPage(routes::kPlans);
}

void NodesModel::toggleFavorite(const QString& id) {
    launch(runToggleFavorite(id), QStringLiteral("favourite"));
}

Task<void> NodesModel::runToggleFavorite(QString id) {
    // alive() instead of beginAttempt(), so saving a favourite does not overtake a running refresh
    // or probe. The page may close during the save, and then no message is shown.
    const auto page = alive();
    bool failed = false;
    try {
        co_await container().notifier(connection::nodeShortcutsProvider)->toggleFavorite(std::move(id));
    } catch (...) {
        failed = true;
    }
    if (failed && !page.stale())
        overlays().showSnack(QStringLiteral("收藏没有保存成功，请重试"));
}

// Going through setQuery() keeps filter and signal in step; picking the same country twice changes
// nothing.
void NodesModel::pickCountry(const QString& code) {
    setQuery(countryName(code));
}

} // namespace zm::nodes

#include "moc_nodes_model.cpp"
