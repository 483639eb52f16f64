#pragma once

// The engine the client really uses, on the stand-in tools of the test's
// own root, against the service stand-in with one account signed in.
#include "core/async/virtual_clock.h"
#include "features/connection/controller/connection_providers.h"
#include "platform/standin/standin_platform_paths.h"
#include "tests/features/support/standin_session.h"
#include "tests/support/process/own_children.h"
#include "tools/standin-tools/standin_tool_root.h"
#include "tools/standin-tools/tunnel_service_tools.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace zm::test {

struct StandinEngine : StandinSession {
    standin::StandinToolRoot root;
    // Virtual time for the engine and the controller, moved on while the
    // tools and the network run for real. Its wall clock reads the real time
    // at every moment: the stand-in tools put it into their handshakes and the
    // stand-in into the expiry of what it hands out, and a wall clock that
    // stood still while the test waited on a screen would find a fresh
    // profile expiring further ahead than any profile may.
    std::shared_ptr<VirtualClock> clock = [] {
        auto real = std::make_shared<VirtualClock>();
        real->followRealWallClock();
        return real;
    }();

    // The clock, and the app's own engine provider on this root.
    std::vector<Override> engineOverrides() {
        return {
            clockProvider.overrideWithValue(clock),
            connection::enginePlatformPathsProvider.overrideWith(
                [this](Ref&) { return std::make_shared<const standin::StandinPlatformPaths>(root.path()); }),
        };
    }

    // Runs the loop and moves virtual time on, ten times as fast as real
    // time, until `done` holds or `limit` of virtual time has passed. Virtual
    // time stands still while a stand-in tool runs or the stand-in answers a
    // request: the waits for a tool or the service are measured against them,
    // not against how loaded the machine is (xray.exe runs for the tunnel's
    // whole life, so it does not count). A generous bound in real time keeps a broken test from hanging.
    bool until(const std::function<bool()>& done, Millis limit) {
        using namespace std::chrono_literals;
        constexpr qint64 kRealBoundMs = 600'000;
        QElapsedTimer real;
        real.start();
        QElapsedTimer step;
        step.start();
        for (Millis waited{0}; waited < limit && real.elapsed() < kRealBoundMs;) {
            if (done())
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
            const Millis next = std::clamp(Millis(step.restart() * 10), 1ms, 50ms);
            if (toolRunning() || standin.inFlight() > 0)
                continue;
            clock->advance(next);
            waited += next;
        }
        return done();
    }

    static bool toolRunning() {
        const QStringList children = runningChildren();
        return std::any_of(children.begin(), children.end(),
                           [](const QString& name) { return name != QLatin1String("xray.exe"); });
    }

    bool tunnelInstalled() {
        return root.state().readRecord(standin::kTunnelRecord).value("installed", false);
    }
};

} // namespace zm::test
