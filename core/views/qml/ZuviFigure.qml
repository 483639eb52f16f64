import QtQuick

// The mascot at a height, 448 : 1678 wide; an empty box of the same size when
// the image cannot be loaded. Decoration only: no input, not announced.
Item {
    id: figure

    property real figureHeight: 400
    // The smallest render (210 or 420 pixels high) that is not scaled up:
    // the ring's figure at 1× decodes a sixty-fourth of the whole portrait's
    // pixels.
    readonly property int devicePixels: Math.ceil(figureHeight * Screen.devicePixelRatio)
    property url source: devicePixels <= 210 ? "qrc:/zm/images/zuvi-tiny.png"
                         : devicePixels <= 420 ? "qrc:/zm/images/zuvi-small.png"
                         : "qrc:/zm/images/zuvi.png"

    width: figureHeight * 0.266984505363528
    height: figureHeight
    Accessible.ignored: true

    // The image is decoded at the height it is drawn, so it is made only
    // once the figure has one: a figure first laid out without a height
    // (its page not yet sized) decodes once, at its real height, and not
    // again when the height arrives.
    Loader {
        anchors.fill: parent
        active: figure.figureHeight > 0
        sourceComponent: Image {
            objectName: "zuviImage"
            source: figure.source
            sourceSize.height: Math.ceil(figure.figureHeight)
            fillMode: Image.PreserveAspectFit
            smooth: true
            asynchronous: false
            visible: status === Image.Ready
        }
    }
}
