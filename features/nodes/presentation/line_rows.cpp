/*
 * Turns the catalogue into the flat rows of the lines list, in two stages so that a new query need
 * not rebuild them. `LineIndex` groups and sorts the lines and prepares their search texts;
 * `LineTable` then lays out each row that could be needed, with a parallel slot saying what
 * decides its visibility. `filter` answers a query with flags and texts for those rows, and
 * `shownRows` applies them. The index points to the caller's list and the table points to the
 * index, so each has to outlive the one built on it.
 */
#include "features/nodes/presentation/line_rows.h"

#include "features/nodes/data/countries.h"
#include "platform/vpn/profiles/egress_profile.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace zm::nodes {
namespace {

// SG gives 0, US 1 and JP 2; any other code gives 3, so those countries tie and are ordered by
// name.
int countryRank(const QString& code) {
    static const QStringList first{QStringLiteral("SG"), QStringLiteral("US"), QStringLiteral("JP")};
    const auto at = first.indexOf(code);
    return at < 0 ? int(first.size()) : int(at);
}

// The median of a quality probe wins over the single latency. `latency` has three states: a null
// pointer means no entry, a pointer to an empty optional an entry without a value, otherwise there
// is a number.
std::optional<qint64> latencyOf(const connection::ProbeQuality* quality,
                                const std::optional<qint64>* latency) {
    if (quality && quality->medianMs)
        return quality->medianMs;
    return latency ? *latency : std::nullopt;
}

LineRow header(QString key, QString title, QString count = {}) {
    LineRow row;
    row.kind = LineRow::Kind::Header;
    row.key = std::move(key);
    row.title = std::move(title);
    row.count = std::move(count);
    return row;
}

LineRow note(QString key, QString text) {
    LineRow row;
    row.kind = LineRow::Kind::Note;
    row.key = std::move(key);
    row.title = std::move(text);
    return row;
}

} // namespace

LineIndex::LineIndex(const NodeList& lines)
    : m_lines(&lines) {
    std::map<QString, std::vector<int>> byCode;
    m_searched.reserve(lines.size());
    m_byId.reserve(qsizetype(lines.size()));
    for (int i = 0; i < int(lines.size()); ++i) {
        const NodeItem& line = lines[std::size_t(i)];
        byCode[line.countryCode].push_back(i);
        m_searched.push_back(searchText(line.city, line.countryCode, line.name));
        // The first line with an id wins, so `find` gives the earliest one in catalogue order.
        if (!m_byId.contains(line.id))
            m_byId.insert(line.id, i);
    }
    for (auto& [code, members] : byCode) {
        // Members are positions in the list, so sorting moves no lines. By city, then name; lines
        // equal in both keep the catalogue's order, and lines without a city come first.
        std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
            const NodeItem& x = lines[std::size_t(a)];
            const NodeItem& y = lines[std::size_t(b)];
            if (x.city != y.city)
                return x.city < y.city;
            return x.name < y.name;
        });
        m_groups.push_back({code, std::move(members)});
    }
    // The groups arrive in code order from the map, and the stable sort keeps that order for
    // countries with equal rank and name.
    std::stable_sort(m_groups.begin(), m_groups.end(), [](const Group& a, const Group& b) {
        const int ra = countryRank(a.code);
        const int rb = countryRank(b.code);
        if (ra != rb)
            return ra < rb;
        return countryName(a.code) < countryName(b.code);
    });
}

// The pointer leads into the caller's list and is null for an unknown id; callers use that to skip
// favourites and recents that have left the catalogue.
const NodeItem* LineIndex::find(const QString& id) const {
    const auto at = m_byId.constFind(id);
    return at == m_byId.constEnd() ? nullptr : &(*m_lines)[std::size_t(*at)];
}

// One flag a line, in catalogue order. A query without pieces matches all lines.
std::vector<char> LineIndex::matching(const QString& query) const {
    const QStringList pieces = queryPieces(query);
    std::vector<char> matches(m_searched.size(), 1);
    if (pieces.isEmpty())
        return matches;
    for (std::size_t i = 0; i < m_searched.size(); ++i)
        matches[i] = containsPieces(m_searched[i], pieces);
    return matches;
}

// The limits belong to the weaker grade: 99 is still the best one, 100 the second, 399 the third
// and 400 the last. An absent or negative latency has no grade.
QString signalGrade(std::optional<qint64> latencyMs) {
    if (!latencyMs || *latencyMs < 0)
        return {};
    if (*latencyMs < 100)
        return QStringLiteral("信号好");
    if (*latencyMs < 200)
        return QStringLiteral("信号中");
    if (*latencyMs < 400)
        return QStringLiteral("信号弱");
    return QStringLiteral("信号差");
}

// The parts appear in a fixed order and absent ones leave no separator. An own node in Tokyo that
// is not full, with a median of 80, one failed sample and load 30, gives "Tokyo · 信号好 · 延迟 80 ms ·
// 探测失败 1 次 · 负载 30%".
QString lineSubtitle(const NodeItem& line, const connection::ProbeQuality* quality,
                     const std::optional<qint64>* latency) {
    if (!line.available)
        return line.unavailableLabel();
    QStringList parts;
    if (!line.city.isEmpty())
        parts << line.city;
    if (line.isEgress() && !line.protocols.isEmpty())
        parts << vpn::egressProtocolLabel(line.protocols.front());
    // True only when the optional holds false; an unknown value adds nothing.
    if (line.isEgress() && line.supportsUdp == false)
        parts << QStringLiteral("不支持 UDP");
    if (line.saturated.value_or(false) || line.isFull())
        parts << QStringLiteral("满载");
    const auto ms = latencyOf(quality, latency);
    if (const QString grade = signalGrade(ms); !grade.isEmpty())
        parts << grade;
    if (ms)
        parts << QStringLiteral("延迟 %1 ms").arg(*ms);
    if (quality)
        parts << QStringLiteral("探测失败 %1 次").arg(quality->failedSamples);
    // Needs a latency entry without a value; a line with no entry at all says nothing about a
    // check.
    if (!quality && latency && !ms)
        parts << QStringLiteral("本次检测未响应");
    if (line.load)
        parts << QStringLiteral("负载 %1%").arg(*line.load);
    if (line.isEgress()) {
        // A capacity of 0 and an absent capacity are different cases: the first is shown as no
        // limit set, the second as unknown.
        if (line.capacityUsers == 0)
            parts << QStringLiteral("未设上限");
        if (!line.capacityUsers)
            parts << QStringLiteral("人数上限未知");
        if (!line.onlineCount)
            parts << QStringLiteral("在线人数未统计");
    }
    return parts.join(QStringLiteral(" · "));
}

LineTable::LineTable(const LineIndex& index, const LineMarks& marks)
    : m_index(&index) {
    const QStringList& favorites = marks.shortcuts.favorites();
    const QSet<QString> favored(favorites.begin(), favorites.end());
    const auto lineRow = [&](const QString& section, const NodeItem& line, const QString& flag) {
        LineRow row;
        row.kind = LineRow::Kind::Line;
        // The section prefix keeps keys apart when one line is listed several times:
        // "favorite-12", "recent-12" and "line-12". `LineListModel` matches rows by these keys.
        row.key = section + line.id;
        row.title = line.name;
        row.id = line.id;
        row.flag = flag;
        const auto quality = marks.quality.constFind(line.id);
        const auto latency = marks.latency.constFind(line.id);
        row.subtitle = lineSubtitle(line, quality == marks.quality.constEnd() ? nullptr : &quality.value(),
                                    latency == marks.latency.constEnd() ? nullptr : &latency.value());
        row.available = line.available;
        row.recommended = line.isRecommended && line.available;
        row.favorite = favored.contains(line.id);
        row.selected = marks.selected == line.id;
        // An unavailable line without a reason compares unequal to "TIER" and so gets the lock.
        row.action = line.available                               ? LineAction::Star
                     : line.lockedReason == QLatin1String("TIER") ? LineAction::Upgrade
                                                                  : LineAction::Lock;
        return row;
    };
    // Rows and slots are added together to keep their positions equal. `at` is a group's position
    // for Country, a line's position for Line, and -1 where it is not used.
    const auto add = [&](LineRow row, Place place, int at = -1) {
        m_rows.push_back(std::move(row));
        m_slots.push_back({place, at});
    };

    if (!favorites.isEmpty()) {
        add(header(QStringLiteral("section-favorites"), QStringLiteral("收藏")), Place::Shortcut);
        // Taken after the header was added: an unchanged size means that no favourite was found,
        // and the note fills the section.
        const std::size_t before = m_rows.size();
        for (const auto& id : favorites)
            if (const NodeItem* line = index.find(id))
                add(lineRow(QStringLiteral("favorite-"), *line, countryFlag(line->countryCode)),
                    Place::Shortcut);
        if (m_rows.size() == before)
            add(note(QStringLiteral("note-favorites-gone"),
                     QStringLiteral("收藏的线路已下架，可在列表中重新收藏")),
                Place::Shortcut);
    }
    // Collected before the header is added, so that a section whose lines have all gone leaves no
    // header behind.
    std::vector<const NodeItem*> recents;
    for (const auto& id : marks.shortcuts.recents())
        if (const NodeItem* line = index.find(id))
            recents.push_back(line);
    if (!recents.empty()) {
        add(header(QStringLiteral("section-recents"), QStringLiteral("最近使用")), Place::Shortcut);
        for (const NodeItem* line : recents)
            add(lineRow(QStringLiteral("recent-"), *line, countryFlag(line->countryCode)), Place::Shortcut);
    }
    // Both notes are added whatever the catalogue holds, and `filter` decides whether they show.
    // The table's length thus does not depend on the query.
    add(note(QStringLiteral("note-empty"), QStringLiteral("目前还没有可用线路\n后台添加后，这里会自动出现")),
        Place::Empty);
    add(note(QStringLiteral("note-no-match"), {}), Place::NoMatch);

    const NodeList& lines = index.lines();
    for (int g = 0; g < int(index.groups().size()); ++g) {
        const LineIndex::Group& group = index.groups()[std::size_t(g)];
        const QString flag = countryFlag(group.code);
        add(header(QStringLiteral("section-") + (group.code.isEmpty() ? QStringLiteral("none") : group.code),
                   group.code.isEmpty() ? QStringLiteral("未标注地区")
                                        : flag + QStringLiteral("  ") + countryName(group.code)),
            Place::Country, g);
        for (const int at : group.lines)
            add(lineRow(QStringLiteral("line-"), lines[std::size_t(at)], flag), Place::Line, at);
    }
}

// A table without an index gives the filter as constructed. Otherwise there is one flag for each
// slot, at the same position as its row.
LineFilter LineTable::filter(const QString& query) const {
    LineFilter filter;
    if (!m_index)
        return filter;
    const QString trimmed = query.trimmed();
    const bool blank = trimmed.isEmpty();
    const std::vector<char> matches = m_index->matching(trimmed);
    const NodeList& lines = m_index->lines();
    const bool anyMatch = std::find(matches.begin(), matches.end(), 1) != matches.end();

    filter.shown.resize(m_slots.size());
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        const Slot& slot = m_slots[i];
        switch (slot.place) {
        // Favourites and recents, with their headers, disappear as soon as something is typed.
        case Place::Shortcut:
            filter.shown[i] = blank;
            break;
        case Place::Empty:
            filter.shown[i] = blank && lines.empty();
            break;
        // Row and text are set even while the note is hidden, so its title follows each query.
        case Place::NoMatch:
            filter.shown[i] = !blank && !anyMatch;
            filter.noMatchRow = int(i);
            filter.noMatch = QStringLiteral("没有找到「%1」相关线路").arg(trimmed);
            break;
        // Counts cover the matching lines only: if two of a group's three lines match and one of
        // them is available, the header reads "1/2 可用". With no match the header is hidden, though
        // its count is still given.
        case Place::Country: {
            int all = 0;
            int available = 0;
            for (const int at : m_index->groups()[std::size_t(slot.at)].lines)
                if (matches[std::size_t(at)]) {
                    ++all;
                    available += lines[std::size_t(at)].available ? 1 : 0;
                }
            filter.shown[i] = all > 0;
            filter.counts.emplace_back(int(i), QStringLiteral("%1/%2 可用").arg(available).arg(all));
            break;
        }
        case Place::Line:
            filter.shown[i] = matches[std::size_t(slot.at)];
            break;
        }
    }
    return filter;
}

// The rows are the function's own copy, so shown ones can be moved out. The texts have to be set
// before that, while the filter's positions still fit.
std::vector<LineRow> shownRows(std::vector<LineRow> rows, const LineFilter& filter) {
    for (const auto& [row, count] : filter.counts)
        rows[std::size_t(row)].count = count;
    if (filter.noMatchRow >= 0)
        rows[std::size_t(filter.noMatchRow)].title = filter.noMatch;
    std::vector<LineRow> shown;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (filter.shown[i])
            shown.push_back(std::move(rows[i]));
    return shown;
}

// Builds everything for a single query. The index stays alive in this scope for as long as the
// table points to it, and the result holds its rows by value.
std::vector<LineRow> lineRows(const LineRowsInput& input) {
    const LineIndex index(input.lines);
    const LineTable table(index, {input.shortcuts, input.selected, input.latency, input.quality});
    return shownRows(table.rows(), table.filter(input.query));
}

} // namespace zm::nodes

#include "moc_line_rows.cpp"
