/*
 * Starts a real detached process and checks that its argument arrives in one piece.
 */
#include "core/errors/errors.h"
#include "features/update/state/detached_launcher.h"
#include "tests/core/network/support/pump.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::update;

namespace {

TEST(DetachedLauncherTest, StartsAnAbsoluteProgramWithItsArgumentsAsGiven) {
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    ASSERT_FALSE(touch.isEmpty());
    QTemporaryDir temp;
    // One argument with a blank and a quote: no shell ever splits or reads it.
    const QString made = temp.path() + QStringLiteral("/a b'\"; c");
    QtDetachedLauncher launcher;
    launcher.startDetached(touch, {made});
    // The process runs on its own, so its file may appear only after startDetached() has returned.
    EXPECT_TRUE(test::pumpUntil([&] { return QFile::exists(made); }));

    // A bare name is refused as an argument error, though touch was found on the search path; an
    // absolute path to nothing is a start failure.
    EXPECT_THROW(launcher.startDetached(QStringLiteral("touch"), {made}), std::invalid_argument);
    EXPECT_THROW(launcher.startDetached(temp.path() + QStringLiteral("/missing.exe"), {}), Error);
}

} // namespace
