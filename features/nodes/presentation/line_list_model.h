#pragma once

#include "features/nodes/presentation/line_rows.h"

#include <QAbstractListModel>

#include <vector>

namespace zm::nodes {

// The rows of the lines list for a view that creates only what it shows.
// A new list is applied as the rows that changed, left or came: a probe
// result or a favourite touches only its rows, a narrower search only
// removes rows; the model is reset only when rows that stay change order.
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

    const std::vector<LineRow>& rows() const { return m_rows; }
    void setRows(std::vector<LineRow> rows);

private:
    void removeGone(const QSet<QString>& kept);
    bool sameOrder(const std::vector<LineRow>& next) const;

    std::vector<LineRow> m_rows;
};

} // namespace zm::nodes
