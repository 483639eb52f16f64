/*
 * Keeps a table of rows and a view of it, which is a list of table positions, and tells attached
 * views what changes. `setTable` matches old and new rows by key: it removes, checks the order,
 * swaps the table and then inserts. `setFilter` keeps the table and compares the old visibility
 * flags with the new ones. Both change `m_view` in step with the signals, so a position in a
 * signal refers to the view as it stands at that moment.
 */
#include "features/nodes/presentation/line_list_model.h"

namespace zm::nodes {

int LineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_view.size());
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
    // `shown` indexes without a check, so the range is tested first.
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_view.size()))
        return {};
    const LineRow& row = shown(index.row());
    switch (role) {
    case KindRole:
        return static_cast<int>(row.kind);
    case KeyRole:
        return row.key;
    case TitleRole:
        return row.title;
    case CountRole:
        return row.count;
    case LineIdRole:
        return row.id;
    case FlagRole:
        return row.flag;
    case SubtitleRole:
        return row.subtitle;
    case RecommendedRole:
        return row.recommended;
    case AvailableRole:
        return row.available;
    case FavoriteRole:
        return row.favorite;
    case SelectedRole:
        return row.selected;
    case ActionRole:
        return static_cast<int>(row.action);
    default:
        return {};
    }
}

QHash<int, QByteArray> LineListModel::roleNames() const {
    return {
        {KindRole, "kind"},           {KeyRole, "key"},
        {TitleRole, "title"},         {CountRole, "count"},
        {LineIdRole, "lineId"},       {FlagRole, "flag"},
        {SubtitleRole, "subtitle"},   {RecommendedRole, "recommended"},
        {AvailableRole, "available"}, {FavoriteRole, "favorite"},
        {SelectedRole, "selected"},   {ActionRole, "action"},
    };
}

std::vector<LineRow> LineListModel::rows() const {
    std::vector<LineRow> rows;
    rows.reserve(m_view.size());
    for (int i = 0; i < int(m_view.size()); ++i)
        rows.push_back(shown(i));
    return rows;
}

void LineListModel::removeRun(int from, int count) {
    if (count <= 0)
        return;
    // Qt takes an inclusive last row, hence the minus one: from 2 with count 3 announces rows 2 to
    // 4. The erase has to sit between begin and end.
    beginRemoveRows({}, from, from + count - 1);
    m_view.erase(m_view.begin() + from, m_view.begin() + from + count);
    endRemoveRows();
}

void LineListModel::insertRun(int at, const std::vector<int>& rows) {
    if (rows.empty())
        return;
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_view.insert(m_view.begin() + at, rows.begin(), rows.end());
    endInsertRows();
}

void LineListModel::removeGone(const QHash<QString, int>& kept) {
    // From the end, a run at a time, so that the positions still to come hold.
    int end = int(m_view.size());
    // With rows A B C D E and A and D kept, E goes first as (4, 1), then B and C together as (1,
    // 2). Keys are read through the old table, which is still in place.
    while (end > 0) {
        if (kept.contains(shown(end - 1).key)) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !kept.contains(shown(first - 1).key))
            --first;
        removeRun(first, end - first);
        end = first;
    }
}

void LineListModel::setTable(std::vector<LineRow> table, const LineFilter& filter) {
    // The filter's texts go in before the rows are compared, so a changed count alone marks its
    // header as changed.
    for (const auto& [row, count] : filter.counts)
        table[std::size_t(row)].count = count;
    if (filter.noMatchRow >= 0)
        table[std::size_t(filter.noMatchRow)].title = filter.noMatch;
    std::vector<int> view;
    QHash<QString, int> next; // key -> position among the rows shown next
    for (int i = 0; i < int(table.size()); ++i)
        if (filter.shown[std::size_t(i)]) {
            next.insert(table[std::size_t(i)].key, int(view.size()));
            view.push_back(i);
        }

    removeGone(next);
    // The rows left must come in their new order, or the view starts over.
    int last = -1;
    // After `removeGone` each key left is in `next`. New positions 0, 3, 2 fail at the third, as 2
    // <= 3, and cause a reset; a key held by two rows gives the same position twice and does so
    // too.
    for (int i = 0; i < int(m_view.size()); ++i) {
        const int position = next.value(shown(i).key);
        if (position <= last) {
            beginResetModel();
            m_table = std::move(table);
            m_view = std::move(view);
            m_shown = filter.shown;
            endResetModel();
            return;
        }
        last = position;
    }

    // The rows that stay read from the new table from here on; which of
    // them changed is reported once the new rows are in.
    std::vector<char> changed(m_view.size());
    // Each row is compared through the old table before `m_view[i]` is overwritten. Until the new
    // table is moved in below, `m_view` holds new positions over old rows, so no signal may be
    // emitted in between.
    for (std::size_t i = 0; i < m_view.size(); ++i) {
        const int row = view[std::size_t(next.value(shown(int(i)).key))];
        changed[i] = !(shown(int(i)) == table[std::size_t(row)]);
        m_view[i] = row;
    }
    m_table = std::move(table);
    m_shown = filter.shown;

    int changedFrom = -1;
    const auto flushChanged = [&](int end) {
        if (changedFrom >= 0)
            emit dataChanged(index(changedFrom), index(end - 1));
        changedFrom = -1;
    };
    // `at` is the position in the growing view, `from` the one in the wanted view, and `kept`
    // indexes `changed`, which has no entries for inserted rows. From {0, 2} to {0, 1, 2}: 0
    // matches, 1 is inserted at position 1, then 2 matches with `kept` at 1.
    std::size_t at = 0;
    std::size_t kept = 0;
    std::size_t from = 0;
    while (from < view.size()) {
        if (at < m_view.size() && m_view[at] == view[from]) {
            if (!changed[kept])
                flushChanged(int(at));
            else if (changedFrom < 0)
                changedFrom = int(at);
            ++kept;
            ++at;
            ++from;
            continue;
        }
        // A run of changed rows ends here, because the rows inserted next would fall inside it.
        flushChanged(int(at));
        std::vector<int> coming;
        while (from < view.size() && !(at < m_view.size() && m_view[at] == view[from]))
            coming.push_back(view[from++]);
        insertRun(int(at), coming);
        at += coming.size();
    }
    flushChanged(int(at));
}

void LineListModel::setFilter(const LineFilter& filter) {
    // The flags are indexed by table position, so a filter made for a table of another length is
    // ignored.
    if (filter.shown.size() != m_table.size())
        return;
    // The texts that follow the query; a row that stays in view reports its
    // new text below.
    std::vector<char> retexted(m_table.size());
    for (const auto& [row, count] : filter.counts) {
        LineRow& target = m_table[std::size_t(row)];
        if (target.count != count) {
            target.count = count;
            retexted[std::size_t(row)] = 1;
        }
    }
    if (filter.noMatchRow >= 0 && m_table[std::size_t(filter.noMatchRow)].title != filter.noMatch) {
        m_table[std::size_t(filter.noMatchRow)].title = filter.noMatch;
        retexted[std::size_t(filter.noMatchRow)] = 1;
    }

    // One walk over the table: a run of rows that go (or come), up to the
    // next row that stays or does the opposite, is one removal (insertion).
    const std::size_t n = m_table.size();
    const auto was = [&](std::size_t t) { return m_shown[t] != 0; };
    const auto is = [&](std::size_t t) { return filter.shown[t] != 0; };
    int position = 0;
    std::size_t t = 0;
    while (t < n) {
        if (was(t) && is(t)) {
            if (retexted[t])
                emit dataChanged(index(position), index(position));
            ++position;
            ++t;
        } else if (was(t)) {
            // Rows hidden both before and after are passed over without ending the run. Flags 1 1
            // 0 1 becoming 0 0 0 1 give one removal of two rows; `position` stays, as the rows
            // behind move up to it.
            int going = 0;
            for (; t < n && !is(t); ++t)
                going += was(t) ? 1 : 0;
            removeRun(position, going);
        } else if (is(t)) {
            std::vector<int> coming;
            for (; t < n && !was(t); ++t)
                if (is(t))
                    coming.push_back(int(t));
            insertRun(position, coming);
            position += int(coming.size());
        } else {
            ++t;
        }
    }
    m_shown = filter.shown;
}

} // namespace zm::nodes

#include "moc_line_list_model.cpp"
