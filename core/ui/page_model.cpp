/*
 * Starts a page model's work detached, under a label, and opens further pages that way.
 */
#include "core/ui/page_model.h"

#include "core/async/detached.h"

namespace zm::ui {

PageModel::PageModel(const PageScope& scope, QObject* parent)
    : QObject(parent)
    , m_scope(scope) {}

PageModel::~PageModel() = default;

void PageModel::launch(Task<void> work, const QString& label) {
    startDetached(std::move(work), label);
}

void PageModel::pushPage(const QString& location, const QVariant& extra) {
    // The task is a parameter, not a capture: parameters live in the coroutine frame, captures
    // would die with the temporary lambda.
    launch([](Task<QVariant> pushed) -> Task<void> { co_await std::move(pushed); }(
                                         navigator().push(location, extra)),
           QStringLiteral("push ") + location);
}

} // namespace zm::ui

#include "moc_page_model.cpp"
