#pragma once

#include "core/async/task.h"

#include <QString>
#include <QVariant>

namespace zm::ui {

// How screens move between pages; the app's router implements it. Every
// route is top level: `go` replaces the page stack with the page of a
// location, `push` stacks one, `pop` removes the top one. Locations are the
// paths of core/ui/routes.h, whose builders keep path parameters one segment.
class Navigator {
public:
    virtual ~Navigator() = default;

    virtual void go(const QString& location, const QVariant& extra = {}) = 0;
    // Completes with the result handed to pop when the pushed page is
    // popped, or with none when it leaves the stack another way.
    virtual Task<QVariant> push(const QString& location, const QVariant& extra = {}) = 0;
    virtual void pop(const QVariant& result = {}) = 0;
    virtual bool canPop() const = 0;
    // The location of the top page.
    virtual QString location() const = 0;
};

} // namespace zm::ui
