import QtQuick
import Zomel.Theme

// The ground of every page: sand, the page's model, and the size of the
// column it lives in.
Rectangle {
    // The page model (a QObject from C++), handed over by the router.
    property var model: null
    color: Theme.sand
}
