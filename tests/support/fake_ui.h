/*
 * Replaces the clipboard, application lifecycle and navigator with in-memory versions a test sets
 * and inspects directly. The navigator keeps a stack of locations beside a list of unfinished
 * pushes, and a push stays suspended until a later pop or go completes it.
 */
#pragma once

#include "core/async/completion.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/clipboard.h"
#include "core/ui/navigator.h"

#include <QStringList>

#include <vector>

namespace zm::test {

// Keeps what was copied; refuses when told to.
class FakeClipboard final : public ui::Clipboard {
public:
    // Does not touch held: what was copied is not what a paste reads unless the test sets both.
    bool setText(const QString& text) override {
        if (refuse)
            return false;
        copied.push_back(text);
        return true;
    }
    QString text() const override { return held; }
    QString last() const { return copied.isEmpty() ? QString() : copied.back(); }

    bool refuse = false;
    QStringList copied;
    // What a paste reads.
    QString held;
};

class FakeAppLifecycle final : public ui::AppLifecycle {
public:
    State state() const override { return m_state; }
    void set(State state) {
        // The new state is stored before the signal, so listeners calling state() see it; setting
        // the current state again emits nothing.
        if (std::exchange(m_state, state) != state)
            emit stateChanged();
    }

private:
    State m_state = State::Resumed;
};

// Records navigation; pushes complete when the test pops them.
class FakeNavigator final : public ui::Navigator {
public:
    struct Step {
        QString kind; // "go", "push" or "pop"
        QString location;
        QVariant extra;
    };

    void go(const QString& location, const QVariant& extra = {}) override {
        steps.push_back({QStringLiteral("go"), location, extra});
        // Leaving by go ends the open pushes with an invalid QVariant, so their callers do not
        // wait forever.
        for (auto& pending : m_pushed)
            pending.setValue(QVariant());
        m_pushed.clear();
        m_stack = {location};
    }
    Task<QVariant> push(const QString& location, const QVariant& extra = {}) override {
        // Both reference parameters are used only before the wait, as they may no longer be valid
        // after it.
        steps.push_back({QStringLiteral("push"), location, extra});
        m_stack.push_back(location);
        Completion<QVariant> done;
        m_pushed.push_back(done);
        co_return co_await done.wait();
    }
    void pop(const QVariant& result = {}) override {
        steps.push_back({QStringLiteral("pop"), {}, result});
        // The last location stays, so a pop at the root is recorded but does not move: "/" remains
        // "/".
        if (m_stack.size() > 1)
            m_stack.pop_back();
        if (!m_pushed.empty()) {
            auto done = m_pushed.back();
            // Removed before completion, because the resumed caller may navigate again.
            m_pushed.pop_back();
            done.setValue(result);
        }
    }
    bool canPop() const override { return m_stack.size() > 1; }
    QString location() const override { return m_stack.isEmpty() ? QString() : m_stack.back(); }

    std::vector<Step> steps;

private:
    QStringList m_stack{QStringLiteral("/")};
    std::vector<Completion<QVariant>> m_pushed;
};

} // namespace zm::test
