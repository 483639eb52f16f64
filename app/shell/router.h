#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/async/completion.h"
#include "core/ui/navigator.h"
#include "core/ui/page_model.h"
#include "core/ui/route_path.h"
#endif

#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace zm::shell {

// A location that matched a route.
struct RouteMatch {
    QString location;
    ui::PathParameters parameters;
    QVariant extra;
};

// What a route shows: its QML page, the page's model (owned by the page once
// shown) and further initial properties.
struct PageBuild {
    QUrl page;
    QObject* model = nullptr;
    QVariantMap properties;
};

// Builds the page of a match; throws when it cannot (a wrong extra), and the
// error page stands in its place.
using PageBuilder = std::function<PageBuild(const RouteMatch&, const ui::PageScope&)>;

struct Route {
    QString pattern;
    PageBuilder build;
    // Where back leads when this page is the only one on the stack: the
    // locations of the stack put in its place, bottom first. None: back does
    // nothing there.
    QStringList backRoad = {};
};

// Where a navigation goes instead; none to stay.
using Redirect = std::function<std::optional<QString>(const QString& location)>;

// How a screen adds its page: see app/shell/app_routes.h.
//
// The app's navigation: a flat route table matched in order, one redirect
// rule run before every navigation and again on refresh, and a page stack
// that the QML page stack shows. Nothing it does throws into QML: an unknown
// location shows the unknown-path page, a page that fails to build shows the
// error page.
class Router : public QObject, public ui::Navigator {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString location READ location NOTIFY stackChanged)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)

public:
    // Redirects followed in a row before giving up with the error page.
    static constexpr int kRedirectLimit = 5;

    Router(std::vector<Route> routes, Redirect redirect, QObject* parent = nullptr);
    ~Router() override;

    // What page models are built with; set before start.
    void setScope(const ui::PageScope& scope) { m_scope = scope; }
    // Shows the initial location "/" (through the redirect).
    void start();
    // Runs the redirect again on the current location (the session changed).
    void refresh();

    void go(const QString& location, const QVariant& extra = {}) override;
    Task<QVariant> push(const QString& location, const QVariant& extra = {}) override;
    void pop(const QVariant& result = {}) override;
    // Also on an only page whose route has a back road.
    bool canPop() const override;
    QString location() const override;
    int depth() const { return int(m_stack.size()); }

    // The top page for the QML page stack: {page, properties}. The model is
    // among the properties as "model".
    Q_INVOKABLE QVariantMap topPage() const;
    // The page item QML made for the top page: it owns the model from now.
    Q_INVOKABLE void adopt(QQuickItem* item);

    // The route a location matches (index in the table) with its parameters.
    std::optional<std::pair<int, ui::PathParameters>> match(const QString& location) const;
    // The redirect's final location, or none after a loop.
    std::optional<QString> resolve(const QString& location) const;

signals:
    // The stack was replaced by one page, a page was pushed, or the top was
    // popped; QML follows with the same operation.
    void replaced();
    void pushed();
    void popped();
    void stackChanged();

private:
    struct Entry {
        QString location;
        PageBuild build;
        std::optional<Completion<QVariant>> pushedFor;
        bool adopted = false;
        int route = -1; // in the table; -1 for the shell's own pages
    };

    Entry entryFor(const QString& location, const QVariant& extra) const;
    void stack(Entry entry);
    const QStringList& backRoad() const;
    void followBackRoad();
    static void release(Entry& entry, const QVariant& result);

    std::vector<Route> m_routes;
    Redirect m_redirect;
    ui::PageScope m_scope;
    std::vector<Entry> m_stack;
};

// Pages of the shell itself.
QUrl shellPage(const QString& name);

} // namespace zm::shell
