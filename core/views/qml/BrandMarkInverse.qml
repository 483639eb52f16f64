import QtQuick
import Zomel.Views

// The logo tile in ink with lime waves.
BrandMarkPainting {
    property real size: 54
    inverse: true
    width: size
    height: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "ZomelVPN"
}
