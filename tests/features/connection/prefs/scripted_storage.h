#pragma once

#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/storage/secure_store.h"
#include "features/connection/prefs/stored_document.h"
#include "tests/support/started.h"

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zm::connection::test {

// A document storage whose loads and saves can be held until the test
// releases them, one at a time in call order, and whose saves can be refused.
template <typename T> class ScriptedStorage final : public DocumentStorage<T> {
public:
    T stored{};
    bool holdLoads = false;
    bool holdSaves = false;
    std::exception_ptr loadError;
    std::set<int> refusedSaves; // 0-based numbers of save calls that fail
    std::vector<T> saveCalls;   // every value asked to be saved, in call order

    Task<T> load() override {
        if (holdLoads)
            co_await hold();
        if (loadError)
            std::rethrow_exception(loadError);
        co_return stored;
    }

    Task<void> save(T value) override {
        const int number = static_cast<int>(saveCalls.size());
        saveCalls.push_back(value);
        if (holdSaves)
            co_await hold();
        if (refusedSaves.contains(number))
            throw StorageError("write refused");
        stored = std::move(value);
    }

    std::size_t held() const { return m_gates.size(); }
    // Lets the oldest held operation go on.
    void releaseOne() {
        auto gate = m_gates.front();
        m_gates.pop_front();
        gate.setValue();
    }
    void releaseAll() {
        while (!m_gates.empty())
            releaseOne();
    }

private:
    Completion<void>::Awaiter hold() {
        m_gates.emplace_back();
        return m_gates.back().wait();
    }

    std::deque<Completion<void>> m_gates;
};

using zm::test::start;

} // namespace zm::connection::test
