#pragma once

#include "core/views/picture_item.h"
#include <QPainter>
#include <QSizeF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace zm::traffic {

inline constexpr qreal kChartHeight = 148;

// The day a tap at `x` on a chart `width` wide with `days` bars selects,
// clamped to the bars; 0 without bars.
int chartIndexAt(qreal x, qreal width, int days);

// The daily bars over `size`: four grid lines, one bar per day centred in
// its slot (at most 24 wide), heights relative to the largest day, the
// selected bar in lime, days without traffic in divider beige.
void paintTrafficBars(QPainter& painter, QSizeF size, const std::vector<double>& totals, int selected);

// The chart as a painted item; `totals` holds each day's bytes as numbers
// (only their ratios matter).
class TrafficChartItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TrafficChart)
    Q_PROPERTY(QVariantList totals READ totals WRITE setTotals NOTIFY changed)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY changed)
public:
    explicit TrafficChartItem(QQuickItem* parent = nullptr);
    QVariantList totals() const { return m_totals; }
    int selectedIndex() const { return m_selected; }
    void setTotals(const QVariantList& totals);
    void setSelectedIndex(int index);
    Q_INVOKABLE int indexAt(qreal x) const { return chartIndexAt(x, width(), int(m_totals.size())); }
    void paint(QPainter* painter) override;
signals:
    void changed();

private:
    QVariantList m_totals;
    std::vector<double> m_values;
    int m_selected = 0;
};

} // namespace zm::traffic
