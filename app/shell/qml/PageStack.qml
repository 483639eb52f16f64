import QtQuick
import QtQuick.Templates as T

// The router's page stack on screen. A pushed or popped page fades and
// slides by 2.5 % of its height (ease-out cubic); the page underneath stays
// still.
T.StackView {
    id: stack

    property var router: null
    readonly property int duration: 300

    function show(operation) {
        const top = router.topPage();
        if (!top.page)
            return;
        let item = null;
        if (operation === "push")
            item = stack.push(top.page, top.properties);
        else
            item = stack.replace(null, top.page, top.properties);
        router.adopt(item);
    }

    Component.onCompleted: if (router && router.depth > 0) show("replace")

    Connections {
        target: stack.router
        function onReplaced() { stack.show("replace"); }
        function onPushed() { stack.show("push"); }
        function onPopped() { stack.pop(); }
    }

    pushEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "y"; from: stack.height * 0.025; to: 0; duration: stack.duration; easing.type: Easing.OutCubic }
    }
    pushExit: Transition {
        PauseAnimation { duration: stack.duration }
    }
    popEnter: Transition {
        PauseAnimation { duration: 0 }
    }
    popExit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: stack.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "y"; from: 0; to: stack.height * 0.025; duration: stack.duration; easing.type: Easing.OutCubic }
    }
    replaceEnter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: stack.duration; easing.type: Easing.OutCubic }
        NumberAnimation { property: "y"; from: stack.height * 0.025; to: 0; duration: stack.duration; easing.type: Easing.OutCubic }
    }
    replaceExit: Transition {
        PauseAnimation { duration: stack.duration }
    }
}
