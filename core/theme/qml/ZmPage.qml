import QtQuick
import QtQuick.Window
import Zomel.Theme

// The ground of every page: sand and the size of the column it lives in. A
// page with a model (a PageModel from C++, handed over by the router)
// declares it with its type, `required property HomeModel model`, so that
// the lint checks every binding to it. A control that the keyboard reaches
// inside one of the page's scrolling lists is scrolled into view.
Rectangle {
    id: page

    // Room kept below a focused control, more where something floats over
    // the lower end of the list.
    property real focusBottomMargin: 12
    color: Theme.sand

    function revealFocus(item) {
        let list = null;
        let at = item ? item.parent : null;
        for (; at && at !== page; at = at.parent)
            if (!list && at.contentItem !== undefined && at.contentY !== undefined && at.originY !== undefined)
                list = at;
        if (!at || !list || list.contentHeight <= list.height)
            return;
        const top = list.contentItem.mapFromItem(item, 0, 0).y;
        const bottom = top + item.height;
        const least = list.originY - list.topMargin;
        const most = Math.max(least, list.originY + list.contentHeight + list.bottomMargin - list.height);
        if (top < list.contentY + 12)
            list.contentY = Math.max(least, top - 12);
        else if (bottom > list.contentY + list.height - page.focusBottomMargin)
            list.contentY = Math.min(most, bottom - list.height + page.focusBottomMargin);
    }
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() { page.revealFocus(page.Window.activeFocusItem) }
    }
}
