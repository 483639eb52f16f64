/*
 * Tests the provider container: how it builds values on demand, shares them, follows dependencies
 * between them and disposes them. Builders count their runs and register onDispose callbacks, so a
 * test can tell when a value was built or dropped as well as what it was. Asynchronous builds are
 * held by Completion gates or a VirtualClock, which lets a test change state while a build is
 * still waiting. The providers only describe how to build; the built values belong to a container,
 * so the same providers can be used in several containers.
 */
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/state/provider_container.h"
#include "tests/support/started.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zm;
using namespace std::chrono_literals;

namespace {

// Puts the state in a fixed word order: loading, then the value, then error. A reload that still
// holds 5 reads "loading 5", and one that holds an error reads "loading error".
std::string describe(const AsyncValue<int>& value) {
    std::string text = value.isLoading() ? "loading" : "";
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (value.hasValue())
        add(std::to_string(value.value()));
    if (value.hasError())
        add("error");
    return text;
}

// Notes its own end in a shared log.
struct Tracked {
    // Keeps a pointer to the log, which must therefore outlive the object; the tests declare the
    // log before the container.
    Tracked(std::string n, std::vector<std::string>& l)
        : name(std::move(n))
        , log(&l) {}
    ~Tracked() { log->push_back("~" + name); }
    std::string name;
    std::vector<std::string>* log;
};

} // namespace

TEST(ProviderLifetime, BuiltOnceSharedAndDisposedInReverseOrderOfCreation) {
    std::vector<std::string> log;
    std::map<std::string, int> builds;
    const auto tracked = [&](Ref& ref, const std::string& name) {
        ++builds[name];
        // The expected log has "dispose" before "~" for each name: the callbacks of a build run
        // while its object is still alive.
        ref.onDispose([&log, name] { log.push_back("dispose " + name); });
        return std::make_shared<Tracked>(name, log);
    };
    Provider<Tracked> base{[&](Ref& ref) { return tracked(ref, "base"); }};
    Provider<Tracked> middle{[&](Ref& ref) {
        ref.watch(base);
        // The log must still contain "dispose middle" and everything after it, so one throwing
        // callback stops neither the other callbacks nor the rest of the disposal.
        ref.onDispose([] { throw std::runtime_error("cleanup failed"); }); // swallowed
        return tracked(ref, "middle");
    }};
    Provider<Tracked> top{[&](Ref& ref) {
        ref.watch(middle);
        return tracked(ref, "top");
    }};
    Provider<Tracked> other{[&](Ref& ref) { return tracked(ref, "other"); }};

    {
        ProviderContainer container;
        // This second owner is declared after the container, so it is released first. If it lived
        // longer, "~top" would be logged too late.
        const auto first = container.read(top);
        EXPECT_EQ(container.read(top), first);
        EXPECT_EQ(container.read(base)->name, "base");
        container.read(other);
        EXPECT_EQ(builds, (std::map<std::string, int>{{"base", 1}, {"middle", 1}, {"top", 1}, {"other", 1}}));
        EXPECT_TRUE(log.empty());
    }
    // Reading top builds middle, which builds base, so base is complete first and other comes
    // last. Disposal goes backwards, so a value is gone before the things it was built from.
    EXPECT_EQ(log, (std::vector<std::string>{"dispose other", "~other", "dispose top", "~top",
                                             "dispose middle", "~middle", "dispose base", "~base"}));
}

TEST(ProviderLifetime, UseAfterDisposalFailsButHandlesStaySafe) {
    StateProvider<int> number{[](Ref&) { return 1; }};
    // Both handles are declared outside the block so that they outlive the container.
    Subscription subscription;
    Watch<int> watch;
    {
        ProviderContainer container;
        subscription = container.listen(number, [](int, int) {});
        watch = container.watch(number);
        EXPECT_TRUE(subscription.active());
        // The destructor runs later on a container that is already disposed, so disposing has to
        // tolerate being followed by destruction.
        container.dispose();
        EXPECT_FALSE(subscription.active());
        EXPECT_THROW(container.read(number), StateError);
        EXPECT_THROW(container.set(number, 2), StateError);
        EXPECT_THROW(watch.value(), StateError);
    }
    subscription.cancel(); // the container is gone: nothing happens
}

TEST(ProviderRebuild, WatchedChangeDisposesDependentsAtOnceAndRebuildsThemLazily) {
    int doubledBuilds = 0;
    int labelBuilds = 0;
    int labelDisposals = 0;
    int readerBuilds = 0;
    StateProvider<int> source{[](Ref&) { return 1; }};
    // The chain is source, doubled, label. Each link is made by ref.watch, and a change at the
    // bottom travels up through it.
    ValueProvider<int> doubled{[&](Ref& ref) {
        ++doubledBuilds;
        return ref.watch(source) * 2;
    }};
    Provider<std::string> label{[&](Ref& ref) {
        ++labelBuilds;
        ref.onDispose([&] { ++labelDisposals; });
        return std::make_shared<std::string>(std::to_string(ref.watch(doubled)));
    }};
    ValueProvider<int> reader{[&](Ref& ref) { // reads without depending
        ++readerBuilds;
        return ref.read(source);
    }};
    ProviderContainer container;

    EXPECT_EQ(*container.read(label), "2");
    EXPECT_EQ(container.read(reader), 1);
    // Nobody listens to label, so the change disposes it at once but builds nothing: the build
    // counts stay at 1 until the next read, which gives 5 * 2 = 10.
    container.set(source, 5);
    EXPECT_EQ(labelDisposals, 1);
    EXPECT_EQ(labelBuilds, 1);
    EXPECT_EQ(doubledBuilds, 1);
    EXPECT_EQ(*container.read(label), "10");
    EXPECT_EQ(labelBuilds, 2);
    EXPECT_EQ(doubledBuilds, 2);
    // Still the value from the first build, because ref.read records no dependency and the change
    // of source never reaches reader.
    EXPECT_EQ(container.read(reader), 1);
    EXPECT_EQ(readerBuilds, 1);

    // Someone listening to the top: rebuilt within the change and told.
    std::vector<std::pair<std::string, std::string>> seen;
    const auto subscription = container.listen(
        label, [&](const std::shared_ptr<std::string>& previous, const std::shared_ptr<std::string>& next) {
            // Both strings can be dereferenced here: the previous object is still held while the
            // listener runs.
            seen.emplace_back(*previous, *next);
        });
    // With a listener on label the whole chain is rebuilt inside set(), and the listener gets 14
    // as the new value.
    container.set(source, 7);
    EXPECT_EQ(labelBuilds, 3);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"10", "14"}}));

    // Invalidating the bottom cascades the same way.
    container.invalidate(source);
    EXPECT_EQ(seen.back(), (std::pair<std::string, std::string>{"14", "2"}));
    EXPECT_EQ(labelDisposals, 3);
}

TEST(ProviderAutoDispose, LivesWhileWatchedAndLeavesWithTheLastWatcher) {
    int builds = 0;
    int disposals = 0;
    ValueProvider<int> counted{[&](Ref& ref) {
                                   ref.onDispose([&] { ++disposals; });
                                   // The value is the number of the build, so a reader can tell a
                                   // shared value from a fresh one.
                                   return ++builds;
                               },
                               kAutoDispose};
    ProviderContainer container;

    auto first = container.watch(counted);
    auto second = container.watch(counted);
    EXPECT_EQ(builds, 1);
    first.cancel();
    EXPECT_EQ(disposals, 0);
    EXPECT_EQ(second.value(), 1);
    // Assigning an empty Watch releases the old one just as cancel() does; it was the last
    // watcher, so the value is disposed.
    second = {};
    EXPECT_EQ(disposals, 1);

    auto third = container.watch(counted);
    EXPECT_EQ(third.value(), 2);
    third.cancel();
    // A read alone keeps nothing alive.
    EXPECT_EQ(container.read(counted), 3);
    EXPECT_EQ(disposals, 3);
}

TEST(ProviderAutoDispose, WatchFromABuilderKeepsItAliveAcrossThatBuildersRebuild) {
    int fetches = 0;
    int drops = 0;
    StateProvider<int> trigger{[](Ref&) { return 0; }};
    AsyncProvider<int> fetched{[&](Ref& ref) -> Task<int> {
                                   ref.onDispose([&] { ++drops; });
                                   // There is nothing to wait for, so the task finishes during the
                                   // first watch and view finds a value at once.
                                   co_return ++fetches;
                               },
                               kAutoDispose};
    ValueProvider<int> view{[&](Ref& ref) {
        const auto value = ref.watch(fetched);
        // Hundreds hold the trigger and units hold the fetch count: trigger 1 with the first fetch
        // gives 101. Without a value the units would be -1, so a lost or reloading fetch shows in
        // the sum.
        return ref.watch(trigger) * 100 + (value.hasValue() ? value.value() : -1);
    }};
    ProviderContainer container;

    auto watch = container.watch(view);
    EXPECT_EQ(watch.value(), 1);
    container.set(trigger, 1); // view is rebuilt in the same call: fetched never lost its watcher
    EXPECT_EQ(watch.value(), 101);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(drops, 0);

    // view is not kAutoDispose, so losing its watcher does not discard it, and it goes on watching
    // fetched until it is invalidated.
    watch.cancel();
    container.invalidate(view); // nobody rebuilds view now, so fetched is left unwatched
    EXPECT_EQ(drops, 1);
    // The read builds view again with trigger 1 and a second fetch: 100 + 2.
    EXPECT_EQ(container.read(view), 102);
    EXPECT_EQ(fetches, 2);
}

TEST(AsyncProvider, InvalidateDuringABuildDropsTheStaleResultAndAwaitsTheFreshOne) {
    std::vector<Completion<int>> gates;
    std::vector<Ref> refs;
    int disposals = 0;
    AsyncProvider<int> slow{[&](Ref& ref) -> Task<int> {
        // Copies of a Ref stay usable after the build, so the test can later ask each one whether
        // its build has been disposed.
        refs.push_back(ref);
        ref.onDispose([&] { ++disposals; });
        Completion<int> gate;
        // Copies of a Completion share one state: setting a value through the vector resumes the
        // build that waits on the local copy. Entry 0 belongs to the first build and entry 1 to
        // the second.
        gates.push_back(gate);
        co_return co_await gate.wait();
    }};
    ProviderContainer container;
    std::vector<std::string> seen;
    const auto watch = container.watch(
        slow, [&](const AsyncValue<int>&, const AsyncValue<int>& next) { seen.push_back(describe(next)); });
    EXPECT_EQ(describe(watch.value()), "loading");

    const auto fresh = zm::test::startAwaiting<int>(container.invalidate(slow));
    ASSERT_EQ(gates.size(), 2u); // watched, so rebuilt at once
    EXPECT_EQ(disposals, 1);
    EXPECT_TRUE(refs[0].disposed());
    EXPECT_FALSE(refs[1].disposed());

    // The first build was replaced, so its late answer changes neither the watched value nor the
    // pending wait.
    gates[0].setValue(1);
    EXPECT_EQ(describe(watch.value()), "loading");
    EXPECT_FALSE(fresh->done);

    gates[1].setValue(2);
    ASSERT_TRUE(fresh->done);
    EXPECT_EQ(fresh->value, 2);
    EXPECT_EQ(describe(watch.value()), "2");
    // The watch does not report the state it starts with. "loading" comes from the invalidation
    // and "2" from the second build; the dropped 1 leaves no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"loading", "2"}));
}

TEST(AsyncProvider, AwaitedInvalidateRebuildsAnUnwatchedProvider) {
    int builds = 0;
    AsyncProvider<int> quick{[&](Ref&) -> Task<int> { co_return ++builds; }, kAutoDispose};
    // Shares the counter with quick, so its build is number 2 and gives 20.
    ValueProvider<int> plain{[&](Ref&) { return ++builds * 10; }};
    ProviderContainer container;

    container.invalidate(quick); // nothing built, nothing awaited: nothing happens
    EXPECT_EQ(builds, 0);
    // Awaiting the result is what asks for the build here; the same call without an await left the
    // count at 0.
    const auto fetched = zm::test::startAwaiting<int>(container.invalidate(quick));
    ASSERT_TRUE(fetched->done);
    EXPECT_EQ(fetched->value, 1);
    const auto rebuilt = zm::test::startAwaiting<int>(container.invalidate(plain));
    EXPECT_EQ(rebuilt->value, 20);
}

TEST(AsyncProvider, ErrorsAndReloadingHoldThePreviousValueOrError) {
    VirtualClock clock;
    std::vector<std::optional<int>> script{std::nullopt, 5, 6}; // none: the build fails
    std::size_t build = 0;
    AsyncProvider<int> remote{[&](Ref&) -> Task<int> {
        // Taken before the wait, so each build gets its own entry of the script: a failure, then
        // 5, then 6.
        const auto answer = script.at(build++);
        // The build stays here until the test advances the clock by a second, which leaves time to
        // look at the loading state.
        co_await clock.sleep(1s);
        if (!answer)
            throw FormatError(QStringLiteral("bad answer"));
        co_return *answer;
    }};
    ProviderContainer container;
    std::vector<std::string> seen;
    const auto watch = container.watch(
        remote, [&](const AsyncValue<int>&, const AsyncValue<int>& next) { seen.push_back(describe(next)); });

    clock.advance(1s);
    const auto failed = watch.value();
    EXPECT_FALSE(failed.isLoading());
    EXPECT_TRUE(errorIs<FormatError>(failed.error()));
    EXPECT_THROW(failed.value(), FormatError);
    // The build has already failed, so the wait ends at once with the stored error and does not
    // start another build.
    const auto awaited = zm::test::startAwaiting<int>(container.future(remote));
    EXPECT_TRUE(errorIs<FormatError>(awaited->error));

    // The reload keeps the error in view until there is an answer, hence "loading error"; the next
    // one keeps 5 in the same way.
    container.invalidate(remote);
    EXPECT_TRUE(watch.value().isReloading());
    clock.advance(1s);
    container.invalidate(remote);
    EXPECT_TRUE(watch.value().isReloading());
    EXPECT_EQ(watch.value().value(), 5);
    clock.advance(1s);
    EXPECT_EQ(seen, (std::vector<std::string>{"error", "loading error", "5", "loading 5", "6"}));
}

TEST(SyncProvider, ThrowingBuilderReachesTheReaderAndCachesNothing) {
    int attempts = 0;
    int cleanups = 0;
    bool fail = true;
    Provider<int> fragile{[&](Ref& ref) {
        ++attempts;
        // Registered before the throw, so the container has to run it even though the build gives
        // no value.
        ref.onDispose([&] { ++cleanups; });
        if (fail)
            throw FormatError(QStringLiteral("broken"));
        return std::make_shared<int>(attempts);
    }};
    // The exception of fragile passes through this builder, so dependent fails as well and is not
    // cached either.
    ValueProvider<int> dependent{[&](Ref& ref) { return *ref.watch(fragile) + 1; }};
    ProviderContainer container;

    EXPECT_THROW(container.read(fragile), FormatError);
    EXPECT_EQ(cleanups, 1); // what the failed build registered is undone
    EXPECT_THROW(container.read(dependent), FormatError);
    EXPECT_THROW((void)container.listen(dependent, [](int, int) {}), FormatError);
    // One attempt for each of the three failing calls. A cached failure would have left the count
    // at 1.
    EXPECT_EQ(attempts, 3);
    fail = false;
    // The fourth attempt succeeds and gives 4, and dependent adds 1.
    EXPECT_EQ(container.read(dependent), 5);
}

TEST(ProviderCycle, IsAStateErrorNotARecursion) {
    // ping has to refer to pong before pong exists, so it goes through a pointer, which must be
    // set before the first read.
    const ValueProvider<int>* pongRef = nullptr;
    // The names appear in the error message, which lists the path from the first provider back to
    // itself.
    ValueProvider<int> ping{[&](Ref& ref) { return ref.watch(*pongRef) + 1; }, {.name = "ping"}};
    ValueProvider<int> pong{[&](Ref& ref) { return ref.watch(ping) + 1; }, {.name = "pong"}};
    pongRef = &pong;

    // An asynchronous build that closes a cycle after an await lands in its error state.
    Completion<void> gate;
    const ValueProvider<bool>* observerRef = nullptr;
    AsyncProvider<int> late{[&](Ref& ref) -> Task<int> {
        co_await gate.wait();
        // Runs only after the gate opens. By then observer already depends on late, so watching it
        // closes the circle.
        co_return ref.watch(*observerRef) ? 1 : 0;
    }};
    ValueProvider<bool> observer{[&](Ref& ref) { return ref.watch(late).isLoading(); }};
    observerRef = &observer;
    ProviderContainer container;

    try {
        container.read(ping);
        ADD_FAILURE() << "no cycle reported";
    } catch (const StateError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("provider dependency cycle: ping -> pong -> ping"));
    }
    EXPECT_THROW(container.read(pong), StateError);

    // Builds observer, which builds late; that one is still waiting at the gate, so the answer is
    // true.
    EXPECT_TRUE(container.read(observer));
    gate.setValue();
    // No caller is on the stack to catch the exception of a resumed build, so it is kept as the
    // error of the value.
    EXPECT_TRUE(errorIs<StateError>(container.read(late).error()));
}

TEST(ProviderListen, SeesPreviousAndNextOnChangeOnlyUntilTheSubscriptionEnds) {
    StateProvider<int> level{[](Ref&) { return 0; }};
    std::vector<std::pair<int, int>> outside;
    std::vector<std::pair<int, int>> inside;
    ValueProvider<int> listening{[&](Ref& ref) {
        // Listening does not make this provider depend on level. Both changes arrive through a
        // single build, which a dependency would have disposed at the first change.
        ref.listen(level, [&](int previous, int next) { inside.emplace_back(previous, next); });
        return 0;
    }};
    ProviderContainer container;

    auto subscription =
        container.listen(level, [&](int previous, int next) { outside.emplace_back(previous, next); });
    // Builds the provider so that its inner listener exists. Neither listener is called with the
    // current value, only with later changes.
    container.read(listening);
    EXPECT_TRUE(outside.empty());
    EXPECT_TRUE(inside.empty());

    container.set(level, 1);
    container.set(level, 2);
    container.invalidate(listening); // its listener ends with its build
    container.invalidate(level);     // back to the initial value
    // Releases the subscription, so the change to 3 is missing from the outside list.
    subscription = {};
    container.set(level, 3);

    EXPECT_EQ(outside, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 0}}));
    // The return from 2 to 0 is absent because invalidating listening ended its build and nobody
    // built it again.
    EXPECT_EQ(inside, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
}

namespace {

struct Api {
    virtual ~Api() = default;
    virtual std::string name() const { return "real"; }
};
struct FakeApi : Api {
    std::string name() const override { return "fake"; }
};

// A notifier that counts its builds and disposals. The object survives a rebuild, so the counts
// and the step carry over while the state starts again from start().
class Counter : public Notifier<int> {
public:
    int build(Ref& ref) override {
        ++builds;
        ref.onDispose([this] { ++disposals; });
        return start();
    }
    // setState() publishes the new value to watchers and dependents; changing a plain field such
    // as step tells nobody.
    void increment() { setState(state() + step); }

    int builds = 0;
    int disposals = 0;
    int step = 1;

protected:
    // Lets a subclass change the initial value and keep the counting in build().
    virtual int start() const { return 0; }
};

class FakeCounter : public Counter {
    int start() const override { return 100; }
};

} // namespace

TEST(ProviderOverride, ReplacesObjectsValuesBuildersAndNotifiers) {
    Provider<Api> api{[](Ref&) { return std::make_shared<Api>(); }};
    // Not overridden itself: it shows that a dependent picks up the replacement through an
    // ordinary watch.
    ValueProvider<std::string> greeting{[&](Ref& ref) { return "hello " + ref.watch(api)->name(); }};
    // Nobody completes this, so the real remote stays loading for good and a value of 42 can only
    // come from the override.
    Completion<int> never;
    AsyncProvider<int> remote{[&](Ref&) -> Task<int> { co_return co_await never.wait(); }};
    StateProvider<int> level{[](Ref&) { return 1; }};
    NotifierProvider<Counter> counter;

    {
        ProviderContainer container({api.overrideWithValue(std::make_shared<FakeApi>()),
                                     remote.overrideWithValue(42), level.overrideWith([](Ref&) { return 9; }),
                                     counter.overrideWith([] { return std::make_shared<FakeCounter>(); })});
        EXPECT_EQ(container.read(greeting), "hello fake");
        const auto settled = container.read(remote);
        EXPECT_FALSE(settled.isLoading());
        EXPECT_EQ(settled.value(), 42);
        EXPECT_EQ(container.read(level), 9);
        // Invalidating goes back to the builder of the override, so the level is 9 again, neither
        // the 3 just set nor the original 1.
        container.set(level, 3);
        container.invalidate(level);
        EXPECT_EQ(container.read(level), 9);
        EXPECT_EQ(container.read(counter), 100);
    }
    // Overrides belong to the container they were passed to; the same providers behave normally in
    // this one.
    ProviderContainer plain;
    EXPECT_EQ(plain.read(greeting), "hello real");
    EXPECT_TRUE(plain.read(remote).isLoading());
    // Two overrides for one provider are refused when the container is constructed, since neither
    // could be preferred.
    EXPECT_THROW(ProviderContainer({level.overrideWithValue(1), level.overrideWithValue(2)}), StateError);
}

TEST(NotifierProvider, PublishesStateAndRebuildsOnTheSameObject) {
    NotifierProvider<Counter> counter;
    ValueProvider<std::string> shown{[&](Ref& ref) { return std::to_string(ref.watch(counter)); }};
    ProviderContainer container;
    std::vector<std::pair<int, int>> seen;
    const auto watch =
        container.watch(counter, [&](int previous, int next) { seen.emplace_back(previous, next); });

    // The notifier object itself, shared with the container, so the test can call its methods and
    // look at its counters.
    const auto controller = container.notifier(counter);
    controller->step = 5;
    // The state goes from 0 to 0 + 5, and shown, which watches the counter, gives "5" on its next
    // read.
    controller->increment();
    EXPECT_EQ(controller->state(), 5);
    EXPECT_EQ(container.read(shown), "5");

    container.invalidate(counter);
    EXPECT_EQ(controller->disposals, 1);
    EXPECT_EQ(controller->builds, 2); // watched: built again at once, on the same object
    EXPECT_EQ(container.notifier(counter), controller);
    // The field keeps its value across the rebuild because the object is the same; only the state
    // went back to 0.
    EXPECT_EQ(controller->step, 5);
    EXPECT_EQ(container.read(shown), "0");
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 5}, {5, 0}}));
}

namespace {

class SessionState : public AsyncNotifier<std::string> {
public:
    Task<std::string> build(Ref&) override {
        Completion<std::string> load;
        // Each build adds its own gate, so loads[0] completes the first build and loads[1] the
        // second. The list survives because rebuilds keep the object.
        loads.push_back(load);
        co_return co_await load.wait();
    }
    void signIn(const std::string& who) { setData(who); }

    std::vector<Completion<std::string>> loads;
};

} // namespace

TEST(AsyncNotifierProvider, ExplicitStateSupersedesTheRunningBuild) {
    AsyncNotifierProvider<SessionState> session;
    ProviderContainer container;
    const auto watch = container.watch(session);
    const auto controller = container.notifier(session);
    EXPECT_TRUE(watch.value().isLoading());
    const auto awaited = zm::test::startAwaiting<std::string>(container.future(session));

    // Setting data ends the loading state while the build is still waiting, and the pending future
    // completes with the same value.
    controller->signIn("ann");
    EXPECT_EQ(watch.value().value(), "ann");
    EXPECT_EQ(awaited->value, "ann");
    controller->loads[0].setValue("stored"); // too late: dropped
    EXPECT_EQ(controller->state().value(), "ann");

    const auto reloaded = zm::test::startAwaiting<std::string>(container.invalidate(session));
    EXPECT_TRUE(watch.value().isReloading());
    EXPECT_EQ(watch.value().value(), "ann");
    // This load belongs to the current build, so its answer is accepted and replaces "ann", unlike
    // the late one above.
    controller->loads[1].setValue("stored");
    EXPECT_EQ(reloaded->value, "stored");
}

TEST(ProviderContainerDisposal, EndsPendingWaitsAndStaleBuilds) {
    Completion<int> gate;
    // Holds a copy of the build's Ref beyond the life of the container, to check what it still
    // allows.
    std::optional<Ref> kept;
    AsyncProvider<int> slow{[&](Ref& ref) -> Task<int> {
        kept = ref;
        co_return co_await gate.wait();
    }};
    int disposals = 0;
    ValueProvider<int> plain{[&](Ref& ref) {
        ref.onDispose([&] { ++disposals; });
        return 1;
    }};
    // Held by pointer so that the test can destroy the container while the build and the wait are
    // still pending.
    auto container = std::make_unique<ProviderContainer>();
    container->read(plain);
    const auto awaited = zm::test::startAwaiting<int>(container->future(slow));
    EXPECT_FALSE(awaited->done);

    // Destroying the container must end the open wait with an error; otherwise whoever awaits it
    // would hang.
    container.reset();
    EXPECT_EQ(disposals, 1);
    ASSERT_TRUE(awaited->done);
    EXPECT_TRUE(errorIs<StateError>(awaited->error));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->disposed());
    EXPECT_THROW(kept->read(plain), StateError);
    int late = 0;
    kept->onDispose([&] { ++late; }); // a disposed build cleans up at once
    EXPECT_EQ(late, 1);
    // The gate outlives the container and resumes the build only now, so finishing must not reach
    // into the container that is gone.
    gate.setValue(3); // the build finishes into nothing
}

TEST(ProviderContainerDisposal, DisposeCallbacksMayReadWhatIsNotDisposedYet) {
    Provider<std::string> engine{[](Ref&) { return std::make_shared<std::string>("engine"); }};
    ValueProvider<int> unbuilt{[](Ref&) { return 0; }};
    std::string released;
    bool refused = false;
    ValueProvider<int> controller{[&](Ref& ref) {
        // The callback runs long after the builder has returned, so it keeps its own copy of ref
        // and not a reference to the parameter.
        ref.onDispose([&, ref] {
            // engine was built before controller and is disposed after it, so it is still there to
            // be read.
            released = *ref.read(engine);
            try {
                // unbuilt was never read, so this would need a new build, which a container that
                // is being disposed refuses.
                ref.read(unbuilt);
            } catch (const StateError&) {
                refused = true;
            }
        });
        return 0;
    }};
    {
        ProviderContainer container;
        // The order of these two reads matters: engine has to exist first to outlive controller
        // during disposal.
        container.read(engine);
        container.read(controller);
    }
    EXPECT_EQ(released, "engine");
    EXPECT_TRUE(refused);
}
