import QtQuick
import Zomel.App
import Zomel.Ui

// The root view: the desktop frame holding the page stack and, over it, the
// one overlay layer, so every page, dialog, sheet and snack message stays in
// the centred column.
Item {
    id: app

    required property var router

    objectName: "zomelApp"

    DesktopFrame {
        anchors.fill: parent

        PageStack {
            objectName: "pageStack"
            anchors.fill: parent
            router: app.router
        }
        OverlayLayer {
            anchors.fill: parent
        }
    }

    // The system back action: the top overlay first, then the top page.
    Shortcut {
        sequence: "Esc"
        onActivated: if (!Overlays.backPressed()) Nav.back()
    }
}
