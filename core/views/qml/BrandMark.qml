import QtQuick
import Zomel.Views

// The logo tile: lime with ink waves.
BrandMarkPainting {
    property real size: 52
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "ZomelVPN"
}
