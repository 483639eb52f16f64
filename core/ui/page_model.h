#pragma once

#include "core/async/guard.h"
#include "core/async/task.h"
#include "core/state/provider_container.h"
#include "core/ui/navigator.h"
#include "core/ui/overlay_host.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zm::ui {

// What a page model reaches: the app's providers, navigation and the
// overlay host. All three outlive every page.
struct PageScope {
    ProviderContainer* container = nullptr;
    Navigator* navigator = nullptr;
    OverlayHost* overlays = nullptr;
};

// Base of every screen's model: a QObject that QML binds to (Q_PROPERTY +
// NOTIFY, Q_INVOKABLE actions), destroyed with its page. Work that awaits
// takes a guard first and checks it after every co_await, because the page
// may have closed meanwhile:
//
//     Task<void> RedeemModel::redeem() {
//         const auto page = alive();
//         setBusy(true);
//         try { co_await api->redeem(code); } catch (...) { failure = ...; }
//         if (page.stale()) co_return;
//         setBusy(false);
//     }
//
// Work that a newer run of itself replaces (a reload) takes `beginAttempt()`
// instead, which also turns stale when the next attempt begins.
//
// `launch` starts such work from a QML action; an escaping error is logged
// and swallowed, never thrown into the event loop.
//
// A subclass is a type of its screen's QML module (QML_ELEMENT,
// QML_UNCREATABLE) and names this base in full, `public zm::ui::PageModel`:
// the type registrar takes the base's name as written and does not resolve
// it from inside a namespace, and a model without its base would be no
// QObject to the lint.
class PageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")

public:
    explicit PageModel(const PageScope& scope, QObject* parent = nullptr);
    ~PageModel() override;

    const PageScope& scope() const { return m_scope; }

protected:
    ProviderContainer& container() const { return *m_scope.container; }
    Navigator& navigator() const { return *m_scope.navigator; }
    OverlayHost& overlays() const { return *m_scope.overlays; }

    // Stale once this model is destroyed.
    Liveness::Guard alive() const { return m_liveness.guard(); }
    // A new attempt: earlier attempts' guards turn stale (a reload that
    // supersedes the previous one); guards from alive() stay as they are.
    Liveness::Guard beginAttempt() { return m_attempts.beginAttempt(); }
    // Abandons the current attempt without starting another.
    void abandonAttempts() { m_attempts.invalidateAttempts(); }

    void launch(Task<void> work, const QString& label);
    // Pushes the page of a location (core/ui/routes.h) over this one, for a
    // screen that does not wait for what the page hands back.
    void pushPage(const QString& location, const QVariant& extra = {});

private:
    PageScope m_scope;
    Liveness m_liveness;
    Liveness m_attempts;
};

} // namespace zm::ui
