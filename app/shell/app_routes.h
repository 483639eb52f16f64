#pragma once

// The route table of the app, in registration order, and the router built on
// it. This is the one description of navigation: its paths are the constants
// of core/ui/routes.h, and page models only go to or push those (an order's
// locations come from routes::orderPay and routes::orderResult).
//
// Adding a screen (it replaces its placeholder by one line here):
//
//  1. QML: features/<feature>/presentation/qml/<Name>Page.qml, added to the
//     feature's resources under /qt/qml/Zomel/<Feature>/ (qt_add_resources in
//     the feature's CMakeLists.txt, as app/shell does). The page's root is a
//     ZmPage (import Zomel.Theme) that declares its model with its type
//     (`required property HomeModel model`, import Zomel.Home), so that
//     qmllint checks every binding to it; it lays out, binds to model
//     properties and forwards taps to Q_INVOKABLE actions, one named action
//     for each screen it leads to (no path in QML). Every text is a ZmText
//     or ZmSelectableText (plain text only).
//  2. Model: a ui::PageModel subclass (core/ui/page_model.h) next to it in
//     features/<feature>/presentation/, a type of the feature's QML module
//     (QML_ELEMENT, QML_UNCREATABLE), constructed from (const PageScope&)
//     or (const PageScope&, const RouteMatch&) for path parameters and extras.
//     Its providers come from container() (watch them with bindAsync /
//     bindValue of core/state/qml/qml_value.h, or container().watch for
//     listeners); navigation through navigator() (go, push, pop) to the
//     paths of core/ui/routes.h; after every co_await it checks a guard from
//     alive() before touching state.
//  3. Sheets, dialogs and snack messages: overlays().openSheet(qmlUrl,
//     properties, {.dragHandle = true}), overlays().openDialog(qmlUrl,
//     properties, dismissible), overlays().showSnack(text) (4 s); the content
//     component declares `property var overlay` and closes itself with
//     overlay.close(result); `co_await entry->completion().wait()` gives the
//     result. From QML: Overlays.sheet(url, properties, dragHandle) and
//     Overlays.snack(text) (import Zomel.Ui); Nav.pop() for back.
//  4. Here: add the path to core/ui/routes.h (and its kAll), and replace
//     `placeholder("HomePage")` with
//     `modelPage<HomeModel>(QUrl("qrc:/qt/qml/Zomel/Home/HomePage.qml"))`
//     (or `page(url)` without a model), and link the feature's presentation
//     library into zm_app_shell.
//  5. Scene test: tests/features/<feature>/..., with test::PageHarness
//     (tests/support/page_scene.h): provider overrides with fakes, a virtual
//     clock, a recording navigator; `harness.showPage(url, new Model(
//     harness.scope()))`, then find items by objectName, click, check
//     harness.navigator().steps, harness.overlays(), and
//     scene().richTextItems() stays empty. Any QML warning fails the test.

#include "app/shell/router.h"
#include "core/state/provider_container.h"

#include <type_traits>

namespace zm::shell {

// A page without a model.
PageBuilder page(QUrl qml);

// How a route checks the kind of its extra before building; throws when the
// kind is wrong.
enum class ExtraKind { Any, OptionalText, Text, OptionalMap };
void checkExtra(const QVariant& extra, ExtraKind kind);

// A page with its model, made from the scope (and the match, or only its
// extra, when the model takes one).
template <typename Model> PageBuilder modelPage(QUrl qml, ExtraKind extra = ExtraKind::Any) {
    return [qml, extra](const RouteMatch& match, const ui::PageScope& scope) {
        checkExtra(match.extra, extra);
        PageBuild build{qml, nullptr, {}};
        if constexpr (std::is_constructible_v<Model, const ui::PageScope&, const RouteMatch&>)
            build.model = new Model(scope, match);
        else if constexpr (std::is_constructible_v<Model, const ui::PageScope&, const QVariant&>)
            build.model = new Model(scope, match.extra);
        else
            build.model = new Model(scope);
        return build;
    };
}

// The plain page of a screen not built yet.
PageBuilder placeholder(const QString& name, ExtraKind extra = ExtraKind::Any);

std::vector<Route> appRoutes();

// The app's one router: the route table, the session redirect, and a refresh
// on every change of the session value. Kept for the container's life.
extern const Provider<Router> routerProvider;

} // namespace zm::shell
