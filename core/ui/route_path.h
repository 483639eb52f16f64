#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace zm::ui {

using PathParameters = QHash<QString, QString>;

// One path segment percent-encoded: everything but ASCII letters, digits,
// "-", "_" and "~" (so "/", "?", "#", "%" and "." can never change which
// route a location matches).
QString encodePathSegment(QStringView value);

// The location of a path pattern such as "/orders/:orderNo/pay" with its
// parameters, each encoded as one segment. Throws std::invalid_argument when
// a parameter is missing or empty.
QString buildLocation(QStringView pattern, const PathParameters& parameters = {});

// The path of a location, without its query and fragment.
QStringView pathOf(QStringView location);

// The parameters (decoded) when the location's path matches the pattern
// segment by segment; none otherwise. A parameter matches one non-empty
// segment.
std::optional<PathParameters> matchPath(QStringView pattern, QStringView location);

} // namespace zm::ui
