#pragma once

#include <QList>
#include <QString>

namespace zm::vpn {

// The catalogue's host of one line, in catalogue order.
struct LineHost {
    QString lineId;
    QString host;

    bool operator==(const LineHost&) const = default;
};

using LineHosts = QList<LineHost>;

} // namespace zm::vpn
