/*
 * Turns locations into entries on a page stack and signals the changes to the QML side. A
 * navigation runs through the redirect, then the route table, then the route's builder, and a
 * shell page stands in when one of these steps fails. go replaces the whole stack, push adds an
 * entry and waits, and pop removes the top and hands its result to the waiting push. An entry owns
 * its model until adopt passes it on, so adopt must be called while the page's entry is still the
 * top one.
 */
#include "app/shell/router.h"

#include "core/errors/errors.h"
#include "core/ui/routes.h"

#include <QQuickItem>

namespace zm::shell {

QUrl shellPage(const QString& name) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Zomel/App/%1.qml").arg(name));
}

Router::Router(std::vector<Route> routes, Redirect redirect, QObject* parent)
    : QObject(parent)
    , m_routes(std::move(routes))
    , m_redirect(std::move(redirect)) {}

Router::~Router() {
    for (Entry& entry : m_stack)
        release(entry, {});
}

void Router::start() {
    go(routes::kSplash);
}

// Only the top location is checked. When the rule still lets it stand, the stack and its waiting
// pushes are left alone; otherwise go replaces them all.
void Router::refresh() {
    if (m_stack.empty())
        return;
    const QString current = location();
    const auto target = resolve(current);
    if (!target || *target != current)
        go(current);
}

// With a limit of 5 the redirect is asked up to six times: five moves are followed, and the sixth
// answer must be to stay, or the result is none.
std::optional<QString> Router::resolve(const QString& location) const {
    QString at = location;
    for (int i = 0; i <= kRedirectLimit; ++i) {
        const auto next = m_redirect ? m_redirect(at) : std::nullopt;
        if (!next || *next == at)
            return at;
        at = *next;
    }
    return std::nullopt;
}

// The first matching pattern wins, so a specific pattern has to stand before a general one that
// also matches.
std::optional<std::pair<int, ui::PathParameters>> Router::match(const QString& location) const {
    for (int i = 0; i < int(m_routes.size()); ++i)
        if (auto parameters = ui::matchPath(m_routes[i].pattern, location))
            return std::pair{i, std::move(*parameters)};
    return std::nullopt;
}

Router::Entry Router::entryFor(const QString& location, const QVariant& extra) const {
    Entry entry;
    entry.location = location;
    const auto found = match(location);
    if (!found) {
        entry.build = {
            shellPage(QStringLiteral("UnknownPage")), nullptr, {{QStringLiteral("location"), location}}};
        return entry;
    }
    // Set before the build, so that an error page standing in for a failed build keeps the back
    // road of its route.
    entry.route = found->first;
    try {
        entry.build = m_routes[found->first].build(RouteMatch{location, found->second, extra}, m_scope);
    } catch (...) {
        entry.build = {shellPage(QStringLiteral("ErrorPage")),
                       nullptr,
                       {{QStringLiteral("message"), describeException(std::current_exception())}}};
    }
    return entry;
}

void Router::go(const QString& location, const QVariant& extra) {
    const auto target = resolve(location);
    // The extra belongs to the location that was asked for, so a redirected navigation drops it.
    // The page for a redirect loop keeps route -1 and so has no back road.
    Entry entry =
        target ? entryFor(*target, *target == location ? extra : QVariant())
               : Entry{location,
                       {shellPage(QStringLiteral("ErrorPage")),
                        nullptr,
                        {{QStringLiteral("message"), QStringLiteral("重定向次数过多：%1").arg(location)}}},
                       std::nullopt,
                       false};
    // The old entries move to a local first: a push resumed by release may change m_stack, and the
    // loop below must not run over a changing vector.
    auto previous = std::exchange(m_stack, {});
    m_stack.push_back(std::move(entry));
    emit replaced();
    emit stackChanged();
    // The pages that left hear it last: one of them may navigate again.
    for (Entry& old : previous)
        release(old, {});
}

Task<QVariant> Router::push(const QString& location, const QVariant& extra) {
    const auto target = resolve(location);
    if (!target || *target != location) {
        // A redirect means the stack is no place to stay on.
        go(location, extra);
        co_return QVariant();
    }
    Entry entry = entryFor(location, extra);
    Completion<QVariant> done;
    // The entry holds one handle to the result and this coroutine waits on the other. pop sets the
    // caller's result; a replaced stack or a destroyed router sets an empty one.
    entry.pushedFor = done;
    stack(std::move(entry));
    co_return co_await done.wait();
}

void Router::stack(Entry entry) {
    m_stack.push_back(std::move(entry));
    emit pushed();
    emit stackChanged();
}

const QStringList& Router::backRoad() const {
    static const QStringList none;
    if (m_stack.size() != 1 || m_stack.front().route < 0)
        return none;
    return m_routes[m_stack.front().route].backRoad;
}

bool Router::canPop() const {
    return m_stack.size() > 1 || !backRoad().isEmpty();
}

// For a road of /a and /b without redirects, go leaves /a alone on the stack and the loop puts /b
// on it, so the user lands on /b and can go back to /a.
void Router::followBackRoad() {
    const QStringList road = backRoad();
    if (road.isEmpty())
        return;
    go(road.front());
    for (qsizetype i = 1; i < road.size(); ++i) {
        const auto target = resolve(road[i]);
        if (!target || *target != road[i]) {
            // The rule sends the user elsewhere: that is where back ends.
            go(road[i]);
            return;
        }
        stack(entryFor(road[i], {}));
    }
}

void Router::pop(const QVariant& result) {
    if (m_stack.size() == 1) {
        followBackRoad();
        return;
    }
    if (m_stack.empty())
        return;
    // The entry leaves the stack before the signals, so their handlers already read the page below
    // as the top. The waiting push is resumed last.
    Entry top = std::move(m_stack.back());
    m_stack.pop_back();
    emit popped();
    emit stackChanged();
    release(top, result);
}

QString Router::location() const {
    return m_stack.empty() ? QString() : m_stack.back().location;
}

QVariantMap Router::topPage() const {
    if (m_stack.empty())
        return {};
    const Entry& top = m_stack.back();
    QVariantMap properties = top.build.properties;
    if (top.build.model)
        properties.insert(QStringLiteral("model"), QVariant::fromValue(top.build.model));
    return {{QStringLiteral("page"), top.build.page}, {QStringLiteral("properties"), properties}};
}

// A null item means that no page will own the model, so it is deleted here. The entry counts as
// adopted either way, and release then leaves the model alone, as its item may already have
// destroyed it.
void Router::adopt(QQuickItem* item) {
    if (m_stack.empty())
        return;
    Entry& top = m_stack.back();
    top.adopted = true;
    if (top.build.model) {
        if (item)
            top.build.model->setParent(item);
        else
            delete std::exchange(top.build.model, nullptr);
    }
}

void Router::release(Entry& entry, const QVariant& result) {
    // A model whose page never appeared has no owner but us.
    if (!entry.adopted)
        delete std::exchange(entry.build.model, nullptr);
    // Taking the completion out of the entry before setting it means it can be set only once.
    if (auto done = std::exchange(entry.pushedFor, std::nullopt))
        done->setValue(result);
}

} // namespace zm::shell

#include "moc_router.cpp"
