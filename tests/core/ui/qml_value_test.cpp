/*
 * Checks how providers in a ProviderContainer appear through the objects bindAsync and bindValue
 * return for QML. The async test decides when each build ends by completing the pending answer,
 * then drains the event loop before reading the new state. The plain value changes within set()
 * and needs no drain.
 */
#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "core/state/provider_container.h"
#include "core/state/qml/qml_value.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zm {
namespace {

// Each build waits for the completion the test holds at that moment.
std::shared_ptr<Completion<int>>& pendingAnswer() {
    static auto answer = std::make_shared<Completion<int>>();
    return answer;
}

const AsyncProvider<int> answerProvider{[](Ref&) -> Task<int> {
    // The copy keeps this build's completion alive while it waits, even after the test has swapped
    // in another.
    const auto answer = pendingAnswer();
    co_return co_await answer->wait();
}};

const StateProvider<int> counterProvider{[](Ref&) { return 1; }};

QVariant asVariant(int value) {
    return value;
}

void drain() {
    QCoreApplication::processEvents();
}

TEST(QmlBridge, AsyncValueShowsLoadingDataErrorAndKeepsThePreviousOneWhileReloading) {
    pendingAnswer() = std::make_shared<Completion<int>>();
    ProviderContainer container;
    QObject owner;
    QmlAsyncValue* shown = bindAsync(container, answerProvider, asVariant, &owner);
    QSignalSpy changes(shown, &QmlAsyncValue::changed);
    EXPECT_TRUE(shown->loading());
    EXPECT_FALSE(shown->reloading());
    EXPECT_FALSE(shown->hasValue());

    pendingAnswer()->setValue(42);
    drain();
    EXPECT_FALSE(shown->loading());
    EXPECT_EQ(shown->value().toInt(), 42);
    EXPECT_GE(changes.size(), 1);

    // Replaced before invalidating; otherwise the rebuild would wait on the completion that
    // already holds 42 and finish at once.
    pendingAnswer() = std::make_shared<Completion<int>>();
    (void)container.invalidate(answerProvider);
    drain();
    EXPECT_TRUE(shown->loading());
    EXPECT_TRUE(shown->reloading());
    EXPECT_EQ(shown->value().toInt(), 42); // still shown while the new one comes

    // Unlike a reload, a failure drops the earlier value, and the exception's message becomes the
    // error text.
    pendingAnswer()->setError(std::make_exception_ptr(FormatError(QStringLiteral("更新信息无效"))));
    drain();
    EXPECT_FALSE(shown->loading());
    EXPECT_TRUE(shown->hasError());
    EXPECT_FALSE(shown->hasValue());
    EXPECT_EQ(shown->errorText(), QStringLiteral("更新信息无效"));
    EXPECT_TRUE(shown->error());

    pendingAnswer() = std::make_shared<Completion<int>>();
    (void)container.invalidate(answerProvider);
    drain();
    EXPECT_TRUE(shown->reloading());
    EXPECT_TRUE(shown->hasError());
}

TEST(QmlBridge, PlainValueFollowsItsProviderUntilTheObjectGoes) {
    ProviderContainer container;
    auto owner = std::make_unique<QObject>();
    QmlValue* shown = bindValue(container, counterProvider, asVariant, owner.get());
    QSignalSpy changes(shown, &QmlValue::changed);
    EXPECT_EQ(shown->value().toInt(), 1);
    container.set(counterProvider, 2);
    EXPECT_EQ(shown->value().toInt(), 2);
    EXPECT_EQ(changes.size(), 1);
    // The binding goes with its owner, so shown must not be used from here on.
    owner.reset();
    container.set(counterProvider, 3); // no one left to tell
}

} // namespace
} // namespace zm
