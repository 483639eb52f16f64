/*
 * Paints the daily bars and maps a tap to a day. The item keeps the list as given for QML and a
 * cleaned copy in m_values for painting; its setters announce the change and ask for a repaint.
 * Taps and bars divide the width into the same equal slots, so both must change together.
 */
#include "features/traffic/presentation/traffic_chart.h"

#include "core/views/palette.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zm::traffic {

int chartIndexAt(qreal x, qreal width, int days) {
    if (days <= 0 || width <= 0)
        return 0;
    // With width 280 and 7 days, x = 100 gives 2.5 and so bar 2; x = 280 gives 7, which the clamp
    // brings back to 6.
    const auto index = static_cast<qint64>(std::floor(x / width * days));
    return int(std::clamp<qint64>(index, 0, days - 1));
}

void paintTrafficBars(QPainter& painter, QSizeF size, const std::vector<double>& totals, int selected) {
    const qreal w = size.width();
    const qreal h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::colour(palette::kDividerBeige), 1));
    for (const qreal y : {0.0, h / 3, 2 * h / 3, h})
        painter.drawLine(QPointF(0, y), QPointF(w, y));
    if (totals.empty())
        return;
    const qreal slot = w / qreal(totals.size());
    const qreal barWidth = std::min(0.58 * slot, 24.0);
    const double largest = *std::max_element(totals.begin(), totals.end());
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < totals.size(); ++i) {
        const double total = totals[i];
        // Leaves 8 units free above the tallest bar and keeps at least 2, so an empty day stays
        // visible. The test on largest avoids dividing by zero.
        const qreal height = std::max(largest > 0 ? total / largest * (h - 8) : 0.0, 2.0);
        QColor colour = palette::colour(palette::kDividerBeige);
        // A selected day without traffic keeps the beige.
        if (total > 0 && int(i) == selected)
            colour = palette::colour(palette::kLime);
        else if (total > 0) {
            colour = palette::colour(palette::kGreyInk);
            colour.setAlphaF(0.55f);
        }
        const QRectF bar(slot * qreal(i) + (slot - barWidth) / 2, h - height, barWidth, height);
        QPainterPath path;
        // Half of either side is the limit, so a bar 2 high gets a radius of at most 1.
        const qreal radius = std::min({5.0, barWidth / 2, height / 2});
        path.addRoundedRect(bar, radius, radius);
        painter.fillPath(path, colour);
    }
}

TrafficChartItem::TrafficChartItem(QQuickItem* parent)
    : PictureItem(parent) {
    setAntialiasing(true);
}

void TrafficChartItem::setTotals(const QVariantList& totals) {
    m_totals = totals;
    m_values.clear();
    // Negative numbers and values that do not convert count as 0.
    for (const auto& value : totals)
        m_values.push_back(std::max(0.0, value.toDouble()));
    emit changed();
    repaint();
}

void TrafficChartItem::setSelectedIndex(int index) {
    if (index == m_selected)
        return;
    m_selected = index;
    emit changed();
    repaint();
}

void TrafficChartItem::paint(QPainter* painter) {
    paintTrafficBars(*painter, size(), m_values, m_selected);
}

} // namespace zm::traffic

#include "moc_traffic_chart.cpp"
