#pragma once

#include "features/connection/prefs/node_shortcuts.h"
#include "features/connection/selection/probing.h"
#include "features/nodes/data/node_item.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zm::nodes {

// The catalogue grouped by country code as given: SG, US, JP first, then the
// other codes by their Chinese names; inside a group by city, then name.
std::vector<NodeList> byCountry(const NodeList& lines);

// The signal grade of a latency; empty for none or a negative one.
QString signalGrade(std::optional<qint64> latencyMs);

// The second line of a line's row. `quality` is the line's quality probe
// result, `latency` its entry in the latency results (null when absent).
QString lineSubtitle(const NodeItem& line, const connection::ProbeQuality* quality,
                     const std::optional<qint64>* latency);

// A row's kind and what ends a line's row, by name in QML (LineRow.Header,
// LineRow.Star).
namespace row_names {
Q_NAMESPACE
QML_NAMED_ELEMENT(LineRow)
enum class Kind { Header, Line, Note };
Q_ENUM_NS(Kind)
enum class LineAction { Star, Upgrade, Lock };
Q_ENUM_NS(LineAction)
} // namespace row_names
using row_names::LineAction;

// One entry of the lines list: a section header, a line's row or a note
// (a section's replacement text, the empty and no-match texts). A line shown
// in several sections gets one key per section, so each row is its own.
struct LineRow {
    using Kind = row_names::Kind;
    Kind kind = Kind::Line;
    QString key;   // unique in the list
    QString title; // header title, line name or note text
    // Header: "available/all 可用" of a country section; empty otherwise.
    QString count;
    // Line rows only.
    QString id;
    QString flag;
    QString subtitle;
    bool recommended = false;
    bool available = false;
    bool favorite = false;
    bool selected = false;
    LineAction action = LineAction::Lock;

    bool operator==(const LineRow&) const = default;
};

struct LineRowsInput {
    const NodeList& lines;
    QString query;
    const connection::NodeShortcuts& shortcuts;
    std::optional<QString> selected;
    const connection::LatencyMap& latency;
    const connection::ProbeQualityMap& quality;
};

// The sections below the search field: favourites and recents while the
// query is blank, then one section per country over the matching lines, or
// the empty or no-match note.
std::vector<LineRow> lineRows(const LineRowsInput& input);

} // namespace zm::nodes
