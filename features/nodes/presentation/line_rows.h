#pragma once

#include "features/connection/prefs/node_shortcuts.h"
#include "features/connection/selection/probing.h"
#include "features/nodes/data/node_item.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace zm::nodes {

// The catalogue made ready for the screen, once per catalogue: the country
// groups in display order (SG, US, JP first, then the other codes as given by
// their Chinese names; inside a group by city, then name) and the text the
// search looks through for each line. The list must outlive the index.
class LineIndex {
public:
    struct Group {
        QString code;
        std::vector<int> lines; // positions in the catalogue, in display order
    };

    explicit LineIndex(const NodeList& lines);

    const NodeList& lines() const { return *m_lines; }
    const std::vector<Group>& groups() const { return m_groups; }
    // The first line with this id, or null.
    const NodeItem* find(const QString& id) const;
    // One flag a catalogue line: it matches the query (every line for a
    // blank one).
    std::vector<char> matching(const QString& query) const;

private:
    const NodeList* m_lines;
    std::vector<Group> m_groups;
    std::vector<QString> m_searched;
    QHash<QString, int> m_byId;
};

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

// What the rows show besides the catalogue.
struct LineMarks {
    const connection::NodeShortcuts& shortcuts;
    std::optional<QString> selected;
    const connection::LatencyMap& latency;
    const connection::ProbeQualityMap& quality;
};

// Which rows of a table a query shows, and the texts that follow the query:
// the count of each country's header and the no-match note.
struct LineFilter {
    std::vector<char> shown; // one flag a row of the table
    std::vector<std::pair<int, QString>> counts;
    int noMatchRow = -1;
    QString noMatch;
};

// Every row the screen can show for one catalogue and one state of the
// favourites, recents, selection and probe results, in display order:
// favourites and recents (shown while the query is blank), the empty and
// no-match notes, then one section per country with all its lines. A query
// only chooses which of them show, so a keystroke costs one pass of matches.
class LineTable {
public:
    LineTable() = default;
    LineTable(const LineIndex& index, const LineMarks& marks);

    const std::vector<LineRow>& rows() const { return m_rows; }
    LineFilter filter(const QString& query) const;

private:
    // What decides whether a row shows.
    enum class Place { Shortcut, Empty, NoMatch, Country, Line };
    struct Slot {
        Place place;
        int at = -1; // Country: its group; Line: its catalogue position
    };

    const LineIndex* m_index = nullptr;
    std::vector<LineRow> m_rows;
    std::vector<Slot> m_slots;
};

// The rows a filter shows, with its texts, in order.
std::vector<LineRow> shownRows(std::vector<LineRow> rows, const LineFilter& filter);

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
