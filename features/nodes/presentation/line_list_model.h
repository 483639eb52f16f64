#pragma once

#include "features/nodes/presentation/line_rows.h"

#include <QAbstractListModel>
#include <QHash>

#include <vector>

namespace zm::nodes {

// The rows of the lines list for a view that creates only what it shows:
// the rows of a table (LineTable) that its filter shows.
//
// Another filter of the same table (a keystroke) only takes away and brings
// back the rows whose visibility changed and reports the counts that
// changed. A new table (a probe result, a favourite, a new catalogue) is
// applied as the rows that changed, left or came, matched by key; the model
// is reset only when rows that stay change order.
class LineListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Kind and action are the numbers of LineRow's names in QML.
    enum Role {
        KindRole = Qt::UserRole + 1,
        KeyRole,
        TitleRole,
        CountRole,
        LineIdRole,
        FlagRole,
        SubtitleRole,
        RecommendedRole,
        AvailableRole,
        FavoriteRole,
        SelectedRole,
        ActionRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows shown, in order.
    std::vector<LineRow> rows() const;
    void setTable(std::vector<LineRow> table, const LineFilter& filter);
    void setFilter(const LineFilter& filter);

private:
    const LineRow& shown(int row) const { return m_table[std::size_t(m_view[std::size_t(row)])]; }
    void removeGone(const QHash<QString, int>& kept);
    void removeRun(int from, int count);
    void insertRun(int at, const std::vector<int>& rows);

    std::vector<LineRow> m_table;
    // The rows of the table shown, in order, and a flag a row of the table.
    std::vector<int> m_view;
    std::vector<char> m_shown;
};

} // namespace zm::nodes
