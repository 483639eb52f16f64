#pragma once

#include "core/async/clock.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/page_model.h"
#include "core/views/refresh_action.h"
#include "features/connection/prefs/node_shortcuts.h"
#include "features/connection/selection/probing.h"
#include "features/nodes/data/node_item.h"
#include "features/nodes/presentation/line_list_model.h"
#include "features/nodes/presentation/line_rows.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zm::nodes {

// The lines screen: the catalogue by country with search, the automatic
// entry, favourites and recents, a refresh every 30 s while the screen is in
// front, and a quality probe of a sample of lines.
//
// A refresh or probe takes an attempt of the page: one whose attempt is no
// longer current leaves the state to the work that superseded it.
class NodesModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("names only")
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool probing READ probing NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
    Q_PROPERTY(bool probeEnabled READ probeEnabled NOTIFY changed)
    Q_PROPERTY(QString probeTooltip READ probeTooltip NOTIFY changed)
    Q_PROPERTY(Body body READ body NOTIFY changed)
    Q_PROPERTY(bool selectionWarning READ selectionWarning NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool queryBlank READ queryBlank NOTIFY queryChanged)
    // {code, label} of the quick country chips.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool autoEnabled READ autoEnabled NOTIFY changed)
    Q_PROPERTY(bool autoSelected READ autoSelected NOTIFY changed)
    Q_PROPERTY(QString autoHint READ autoHint NOTIFY changed)
    Q_PROPERTY(QString probeNote READ probeNote NOTIFY changed)
    // The rows below the search field (a LineListModel).
    Q_PROPERTY(QObject* lines READ lines CONSTANT)
    // What a pull of the list runs: a refresh, awaited.
    Q_PROPERTY(QObject* pull READ pull CONSTANT)

public:
    static constexpr Millis kRefreshInterval{30000};

    // What fills the screen below the search field.
    enum class Body { Progress, Error, List };
    Q_ENUM(Body)

    explicit NodesModel(const ui::PageScope& scope);
    ~NodesModel() override;

    bool refreshing() const { return m_refreshing; }
    bool probing() const { return m_probing; }
    bool refreshEnabled() const { return !m_refreshing; }
    bool probeEnabled() const;
    QString probeTooltip() const;
    Body body() const;
    bool selectionWarning() const;
    QString query() const { return m_query; }
    void setQuery(const QString& query);
    bool queryBlank() const { return m_query.trimmed().isEmpty(); }
    QVariantList chips() const;
    bool autoEnabled() const;
    bool autoSelected() const { return !m_selected.has_value(); }
    QString autoHint() const;
    QString probeNote() const { return m_probeNote; }
    QObject* lines() const;
    std::vector<LineRow> lineRowList() const;
    QObject* pull() const;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void probe();
    // Automatic choice.
    Q_INVOKABLE void chooseAuto();
    // A tap on a line's row: an available line is chosen, a line of a higher
    // plan opens the plans, any other does nothing.
    Q_INVOKABLE void tapLine(const QString& id);
    Q_INVOKABLE void upgrade();
    Q_INVOKABLE void toggleFavorite(const QString& id);
    // A quick chip: its country's name becomes the search.
    Q_INVOKABLE void pickCountry(const QString& code);

signals:
    void changed();
    void queryChanged();

private:
    Task<void> runRefresh();
    Task<void> runProbe(NodeList lines);
    Task<void> runToggleFavorite(QString id);
    void choose(std::optional<QString> id);
    void tick();
    void lifecycleChanged();
    bool routeIsCurrent() const;
    const NodeList* catalogue() const;
    void rebuild();

    Clock& m_clock;
    std::shared_ptr<ui::AppLifecycle> m_lifecycle;
    std::shared_ptr<vpn::VpnEngine> m_engine;
    Watch<AsyncValue<NodeList>> m_nodes;
    Watch<std::optional<QString>> m_selectedWatch;
    Watch<connection::LatencyMap> m_latencyWatch;
    Watch<connection::ProbeQualityMap> m_qualityWatch;
    Watch<AsyncValue<connection::NodeShortcuts>> m_shortcutsWatch;
    Timer m_timer;
    Timer m_firstRefresh;
    RefreshAction* m_pull = nullptr;

    bool m_probing = false;
    bool m_refreshing = true;
    bool m_appResumed = true;
    QString m_probeNote;
    QString m_query;

    // What the view shows: the rows are built again on every change but the
    // query, which only filters them; the index once per catalogue.
    std::optional<QString> m_selected;
    connection::NodeShortcuts m_shortcuts;
    AsyncValue<NodeList> m_indexed;
    NodeList m_none;
    std::unique_ptr<LineIndex> m_index;
    LineTable m_table;
    LineListModel* m_lines = nullptr;
};

} // namespace zm::nodes
