#pragma once

#include "core/async/guard.h"

#include <functional>
#include <utility>

namespace zm::auth {

// Sets a screen's busy flag for one attempt and clears it when the attempt
// ends by any path (an error escaping a handler included), unless the screen
// has closed meanwhile.
class BusyScope {
public:
    BusyScope(Liveness::Guard page, std::function<void(bool)> setBusy)
        : m_page(std::move(page))
        , m_setBusy(std::move(setBusy)) {
        m_setBusy(true);
    }
    ~BusyScope() {
        if (m_page.alive())
            m_setBusy(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    Liveness::Guard m_page;
    std::function<void(bool)> m_setBusy;
};

} // namespace zm::auth
