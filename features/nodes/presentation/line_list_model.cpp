#include "features/nodes/presentation/line_list_model.h"

#include <QSet>

namespace zm::nodes {

int LineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_rows.size()))
        return {};
    const LineRow& row = m_rows[std::size_t(index.row())];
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

void LineListModel::removeGone(const QSet<QString>& kept) {
    // From the end, a run at a time, so that the indices still to come hold.
    int end = int(m_rows.size());
    while (end > 0) {
        if (kept.contains(m_rows[std::size_t(end - 1)].key)) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !kept.contains(m_rows[std::size_t(first - 1)].key))
            --first;
        beginRemoveRows({}, first, end - 1);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + end);
        endRemoveRows();
        end = first;
    }
}

bool LineListModel::sameOrder(const std::vector<LineRow>& next) const {
    // m_rows holds only keys of `next` here: they must come in its order.
    std::size_t at = 0;
    for (const LineRow& row : next)
        if (at < m_rows.size() && m_rows[at].key == row.key)
            ++at;
    return at == m_rows.size();
}

void LineListModel::setRows(std::vector<LineRow> next) {
    QSet<QString> keys;
    keys.reserve(qsizetype(next.size()));
    for (const LineRow& row : next)
        keys.insert(row.key);
    QSet<QString> present;
    present.reserve(qsizetype(m_rows.size()));
    for (const LineRow& row : m_rows)
        present.insert(row.key);

    removeGone(keys);
    if (!sameOrder(next)) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
        return;
    }

    // Walk both lists: rows new to the list are inserted a run at a time,
    // rows that stay are compared and reported when they changed.
    int changedFrom = -1;
    const auto flushChanged = [&](int end) {
        if (changedFrom >= 0)
            emit dataChanged(index(changedFrom), index(end - 1));
        changedFrom = -1;
    };
    std::size_t at = 0;
    std::size_t from = 0;
    while (from < next.size()) {
        if (!present.contains(next[from].key)) {
            flushChanged(int(at));
            std::size_t end = from + 1;
            while (end < next.size() && !present.contains(next[end].key))
                ++end;
            beginInsertRows({}, int(at), int(at + (end - from) - 1));
            m_rows.insert(m_rows.begin() + qsizetype(at),
                          std::make_move_iterator(next.begin() + qsizetype(from)),
                          std::make_move_iterator(next.begin() + qsizetype(end)));
            endInsertRows();
            at += end - from;
            from = end;
            continue;
        }
        if (m_rows[at] == next[from]) {
            flushChanged(int(at));
        } else {
            m_rows[at] = std::move(next[from]);
            if (changedFrom < 0)
                changedFrom = int(at);
        }
        ++at;
        ++from;
    }
    flushChanged(int(at));
}

} // namespace zm::nodes

#include "moc_line_list_model.cpp"
