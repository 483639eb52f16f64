/*
 * Tests the start-up and window rules of the desktop runner without a real window. The pure
 * functions for placement, text conversion, theme, paths and links are checked by tables of inputs
 * and results. The flow functions get fakes that append each step to a log, and the whole log is
 * compared, so a missing, extra or misplaced step fails. The fakes' public fields choose the
 * answers that steer a flow into its branches.
 */
#include "runner/rules/messages.h"
#include "runner/rules/program_flow.h"
#include "runner/rules/project_paths.h"
#include "runner/rules/text.h"
#include "runner/rules/title_bar.h"
#include "runner/rules/url_rule.h"
#include "runner/rules/window_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zm::runner {
namespace {

using Log = std::vector<std::string>;

struct PlacementCase {
    const char* name;
    unsigned dpi;
    // Left, top, right and bottom edges, not a width and height. Empty stands for a monitor that
    // could not be queried.
    std::optional<Rect> work;
    Placement expected;
};

// Values are scaled by dpi / 96 and then fitted into the work area. At 144 the origin 10 becomes
// 15 and the size 440 x 860 becomes 660 x 1290; a work area 1040 high leaves 1040 - 15 = 1025 for
// the height.
TEST(WindowPlacement, ScalesByDpiAndKeepsToTheWorkArea) {
    // In the rows without room the origin lies beyond the edge: at 192 it is 20, and a work area
    // 15 wide would leave 15 - 20 = -5. The scaled size then stays as it is, since cutting it
    // would give a negative one.
    const PlacementCase cases[] = {
        {"150 % on 1920 x 1040: height cut to 1040 - 15",
         144,
         Rect{0, 0, 1920, 1040},
         {{15, 15}, {660, 1025}}},
        {"100 % on 1366 x 728", 96, Rect{0, 0, 1366, 728}, {{10, 10}, {440, 718}}},
        {"no monitor information: scaled values stay", 144, std::nullopt, {{15, 15}, {660, 1290}}},
        {"125 % truncates toward zero", 120, Rect{0, 0, 3840, 2100}, {{12, 12}, {550, 1075}}},
        {"work area to the right and below: origin moved in",
         96,
         Rect{1920, 200, 3000, 1300},
         {{1920, 200}, {440, 860}}},
        {"narrow work area: width cut to the room", 96, Rect{0, 0, 300, 2000}, {{10, 10}, {290, 860}}},
        {"origin past the right edge: no room, width stays",
         192,
         Rect{0, 0, 15, 2000},
         {{20, 20}, {880, 1720}}},
        {"origin past the bottom edge: no room, height stays",
         192,
         Rect{0, 0, 2000, 20},
         {{20, 20}, {880, 1720}}},
    };
    for (const auto& c : cases) {
        // Adds the name of the row to a failure message, as the numbers alone would not tell which
        // row it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeWindow(kWindowOrigin, kWindowSize, c.dpi, c.work), c.expected);
    }
}

// One unpaired surrogate makes the entire result empty. No partial text and no replacement
// character comes back, so a caller cannot tell a failed conversion from empty input.
TEST(WideToUtf8, ConvertsStrictlyAndFailsToEmpty) {
    // U+07FF is the last character with two bytes in UTF-8, U+0800 the first with three and U+FFFF
    // the last with three, so that row covers both sides of the length changes.
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"--flag value", "--flag value"},
        {u"中文 参数", "中文 参数"},
        {u"é\u07FF\u0800\uFFFF", "é\u07FF\u0800\uFFFF"},
        {u"\U0001F600 smile", "\U0001F600 smile"},
        {std::u16string(u"a") + char16_t(0xD800) + u"b", ""},         // high surrogate without its pair
        {std::u16string(u"a") + char16_t(0xDC00), ""},                // low surrogate alone
        {std::u16string(u"x") + char16_t(0xD83D), ""},                // text ends inside a pair
        {std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D), ""}, // pair in the wrong order
    };
    for (const auto& [wide, utf8] : cases)
        EXPECT_EQ(wideToUtf8(wide.c_str()), utf8);
    // The cast gives the null pointer a character type. Null is treated like empty text.
    EXPECT_EQ(wideToUtf8(static_cast<const char16_t*>(nullptr)), "");
}

TEST(WideToUtf8, ReadsAtMost32767Units) {
    const std::u16string longText(40000, u'a');
    // Longer text is cut at the limit and not refused, as long as the cut leaves whole characters.
    EXPECT_EQ(wideToUtf8(longText.c_str()), std::string(32767, 'a'));
    // The limit falls between the two halves of a pair: nothing is converted.
    const std::u16string split = std::u16string(32766, u'a') + u"\U0001F600";
    // 32,766 letters and the first half of the pair fill the 32,767 units, so the text seems to
    // end inside a pair and counts as malformed.
    EXPECT_EQ(wideToUtf8(split.c_str()), "");
    // One letter fewer lets both halves fit: 32,765 + 2 = 32,767 units. The character takes two
    // units here but four bytes in UTF-8.
    const std::u16string fits = std::u16string(32765, u'a') + u"\U0001F600";
    EXPECT_EQ(wideToUtf8(fits.c_str()).size(), 32765u + 4u);
}

// An argument that cannot be converted becomes an empty string and keeps its place, so the
// positions of later arguments do not shift.
TEST(CommandLineArguments, SkipsTheProgramAndConvertsEachArgument) {
    const std::u16string bad = std::u16string(u"bad") + char16_t(0xDFFF);
    const char16_t* argv[] = {
        u"C:\\Zomel\\zomel_vpn.exe", u"with blanks here", u"", u"节点 一", bad.c_str(), u"last"};
    EXPECT_EQ(argumentsAfterProgram(argv, 6),
              (std::vector<std::string>{"with blanks here", "", "节点 一", "", "last"}));
    // A count of 1 means there is just the program name, which is skipped. A null array gives an
    // empty list even when the count says 3.
    EXPECT_TRUE(argumentsAfterProgram(argv, 1).empty());
    EXPECT_TRUE(argumentsAfterProgram(static_cast<const char16_t* const*>(nullptr), 3).empty());
}

// The input has the opposite sense of the output: 0 asks for dark and gives 1, and a nonzero value
// gives 0. Without an input there is no output either, so no theme is forced.
TEST(TitleBar, DarkOnlyWhenAppsUseTheDarkTheme) {
    EXPECT_EQ(immersiveDarkModeValue(0u), 1u);
    EXPECT_EQ(immersiveDarkModeValue(1u), 0u);
    EXPECT_EQ(immersiveDarkModeValue(7u), 0u);
    EXPECT_EQ(immersiveDarkModeValue(std::nullopt), std::nullopt);
}

// Implements both the base window's and the host window's actions, so one log shows how the two
// handlers interleave.
class FakeWindow : public WindowActions, public HostWindowActions {
public:
    Log log;
    bool quit = false;
    // Empty means that the view declines the message; a value means that it has dealt with it.
    std::optional<std::intptr_t> viewAnswer;

    void forgetHandleAndDestroy() override { log.push_back("destroy"); }
    bool quitOnDestroy() const override { return quit; }
    void postQuit() override { log.push_back("quit"); }
    void fitChildToClientArea() override { log.push_back("fit child"); }
    void focusChild() override { log.push_back("focus child"); }
    void moveToSuggestedRect(std::intptr_t lparam) override {
        log.push_back("move to " + std::to_string(lparam));
    }
    void applyTitleBarTheme() override { log.push_back("theme"); }
    std::intptr_t defaultProcedure(const Message& message) override {
        log.push_back("default " + std::to_string(message.id));
        // A number no other step returns, so finding it proves that the default procedure's result
        // was passed on.
        return 77;
    }
    std::optional<std::intptr_t> offerToView(const Message& message) override {
        log.push_back("offer " + std::to_string(message.id));
        return viewAnswer;
    }
    void reloadSystemFonts() override { log.push_back("fonts"); }
};

TEST(WindowMessages, EachMessageRunsItsStep) {
    // `quit` is the window's answer to quitOnDestroy. The expected log leaves that question out
    // because the fake does not record it.
    struct Case {
        std::uint32_t id;
        bool quit;
        std::intptr_t result;
        Log log;
    };
    const Case cases[] = {
        {kWmDestroy, false, 0, {"destroy"}},         {kWmDestroy, true, 0, {"destroy", "quit"}},
        {kWmSize, false, 0, {"fit child"}},          {kWmActivate, false, 0, {"focus child"}},
        {kWmDpiChanged, false, 0, {"move to 4096"}}, {kWmDwmColorizationColorChanged, false, 0, {"theme"}},
        {kWmFontChange, false, 77, {"default 29"}},  {0x0010 /* close */, false, 77, {"default 16"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        FakeWindow window;
        window.quit = c.quit;
        // The last value is the message's lparam. It shows up again as "move to 4096", which
        // proves that it is handed on unchanged.
        EXPECT_EQ(handleWindowMessage(window, {c.id, 0, 4096}), c.result);
        EXPECT_EQ(window.log, c.log);
    }
}

// The host window's procedure: its own part, then the base window's.
std::intptr_t hostProcedure(FakeWindow& window, const Message& message) {
    // A value ends the handling here. An empty result passes the message on, even if the host has
    // already done something with it.
    if (const auto handled = handleHostWindowMessage(window, message))
        return *handled;
    return handleWindowMessage(window, message);
}

TEST(WindowMessages, HostOffersToTheViewFirstAndReloadsFontsOnFontChange) {
    FakeWindow handled;
    handled.viewAnswer = 5;
    // The returned 5 is the view's answer; the 5 in the log is the number of the size message.
    // Since the view has answered, the child is not resized.
    EXPECT_EQ(hostProcedure(handled, {kWmSize, 0, 0}), 5);
    EXPECT_EQ(handled.log, (Log{"offer 5"}));

    FakeWindow fonts;
    EXPECT_EQ(hostProcedure(fonts, {kWmFontChange, 0, 0}), 77);
    // Reloading the fonts does not use up the message, so the default procedure still runs and
    // supplies the result.
    EXPECT_EQ(fonts.log, (Log{"offer 29", "fonts", "default 29"}));

    FakeWindow size;
    EXPECT_EQ(hostProcedure(size, {kWmSize, 0, 0}), 0);
    EXPECT_EQ(size.log, (Log{"offer 5", "fit child"}));
}

// The public flags are the answers given to runProgram. They have to be set before the call, and
// their defaults describe a normal start from a console.
class FakeProgram : public ProgramSteps {
public:
    Log log;
    bool parentConsole = true;
    bool debugger = false;
    bool windowOpens = true;

    bool attachParentConsole() override { return note("attach", parentConsole); }
    bool debuggerPresent() override { return note("debugger?", debugger); }
    void openDebugConsole() override { log.push_back("debug console"); }
    void initializeCom() override { log.push_back("com"); }
    void uninitializeCom() override { log.push_back("com end"); }
    std::vector<std::string> commandLineArguments() override {
        log.push_back("arguments");
        // Includes an empty argument, so a count of 2 in the log shows that it was not dropped on
        // the way.
        return {"a b", ""};
    }
    void createHostWindow(std::vector<std::string> arguments) override {
        log.push_back("host window with " + std::to_string(arguments.size()) + " arguments");
    }
    bool openWindow(std::u16string_view title, Point origin, Size size) override {
        // Checked here because the log records only that the window was opened, not with what
        // values.
        EXPECT_EQ(title, u"Zomel");
        EXPECT_EQ(origin, (Point{10, 10}));
        EXPECT_EQ(size, (Size{440, 860}));
        return note("open", windowOpens);
    }
    void setQuitOnDestroy(bool quit) override { log.push_back(quit ? "quit on destroy" : "stay"); }
    void runMessageLoop() override { log.push_back("loop"); }
    void destroyHostWindow() override { log.push_back("destroy window"); }

private:
    // Records the step and passes the prepared answer through, so that a step with a result fits
    // on one line.
    bool note(const char* step, bool result) {
        log.push_back(step);
        return result;
    }
};

// Quitting on destroy is switched on before the loop starts, since otherwise closing the window
// would not end the loop.
TEST(ProgramFlow, RunsTheStepsInOrderAndExitsWithZero) {
    FakeProgram program;
    EXPECT_EQ(runProgram(program), 0);
    EXPECT_EQ(program.log, (Log{"attach", "com", "arguments", "host window with 2 arguments", "open",
                                "quit on destroy", "loop", "com end", "destroy window"}));
}

// After a failed open the loop is skipped and the host window is still destroyed, but "com end"
// does not appear in the log.
TEST(ProgramFlow, WindowFailureExitsWithOneAndKeepsCom) {
    FakeProgram program;
    program.windowOpens = false;
    EXPECT_EQ(runProgram(program), 1);
    EXPECT_EQ(program.log,
              (Log{"attach", "com", "arguments", "host window with 2 arguments", "open", "destroy window"}));
}

// The debugger is asked about only when attaching to a parent console has failed, so the first row
// has no "debugger?" step even though one is present.
TEST(ProgramFlow, DebugConsoleOnlyWithoutParentConsoleAndWithDebugger) {
    struct Case {
        bool parent, debugger;
        Log start;
    };
    const Case cases[] = {
        {true, true, {"attach", "com"}},
        {false, false, {"attach", "debugger?", "com"}},
        {false, true, {"attach", "debugger?", "debug console", "com"}},
    };
    for (const auto& c : cases) {
        FakeProgram program;
        program.parentConsole = c.parent;
        program.debugger = c.debugger;
        runProgram(program);
        // Compares just the beginning of the log, since the steps after "com" are the same in
        // these cases and are tested above.
        EXPECT_EQ(Log(program.log.begin(), program.log.begin() + long(c.start.size())), c.start);
    }
}

class FakeHostWindow : public HostWindowSteps {
public:
    Log log;
    bool base = true;
    bool controller = true;

    bool baseWindowCreated() override {
        log.push_back("base");
        return base;
    }
    // Differs from the outer size of 440 x 860, so the log shows that the view is created with the
    // client area's size.
    Size clientSize() override { return {424, 821}; }
    bool createViewController(Size size) override {
        log.push_back("controller " + std::to_string(size.width) + "x" + std::to_string(size.height));
        return controller;
    }
    void registerNativePlugins() override { log.push_back("plugins"); }
    void embedView() override { log.push_back("embed"); }
    void revealAfterNextFrame() override { log.push_back("reveal after frame"); }
    void forceRedraw() override { log.push_back("redraw"); }
};

// The reveal is requested before the redraw, so it is already waiting when the redraw brings the
// next frame. In the other order that frame could pass unnoticed and the window could stay hidden.
TEST(HostWindowFlow, CreatesTheViewEmbedsItAndRevealsWithTheFirstFrame) {
    FakeHostWindow window;
    EXPECT_TRUE(hostWindowCreated(window));
    EXPECT_EQ(window.log,
              (Log{"base", "controller 424x821", "plugins", "embed", "reveal after frame", "redraw"}));

    FakeHostWindow noView;
    noView.controller = false;
    EXPECT_FALSE(hostWindowCreated(noView));
    // Nothing after the failed step runs: plugins and embedding need a view to work with.
    EXPECT_EQ(noView.log, (Log{"base", "controller 424x821"}));

    FakeHostWindow noBase;
    noBase.base = false;
    EXPECT_FALSE(hostWindowCreated(noBase));
    EXPECT_EQ(noBase.log, (Log{"base"}));
}

TEST(ProjectPaths, AbsoluteInsideTheProgramsOwnFolder) {
    const auto paths = projectPathsFor(u"C:\\Program Files\\Zomel\\zomel_vpn.exe");
    EXPECT_EQ(paths.dataFolder, u"C:\\Program Files\\Zomel\\data");
    EXPECT_EQ(paths.appModule, u"C:\\Program Files\\Zomel\\data\\app.so");
    EXPECT_EQ(paths.icuDataFile, u"C:\\Program Files\\Zomel\\data\\icudtl.dat");
    EXPECT_EQ(paths.assetsFolder, u"C:\\Program Files\\Zomel\\data\\assets");
    EXPECT_EQ(projectPathsFor(u"\\\\?\\D:\\z\\zomel_vpn.exe").appModule, u"\\\\?\\D:\\z\\data\\app.so");
    // A bare program name would resolve against the current folder.
    EXPECT_TRUE(projectPathsFor(u"zomel_vpn.exe").appModule.empty());
    EXPECT_TRUE(projectPathsFor(u"").appModule.empty());
}

TEST(UrlRule, OnlyHttpsLinksWithAHost) {
    const std::pair<const char*, bool> cases[] = {
        {"https://zomelvpn.com/support", true},
        {"HTTPS://zomelvpn.com", true},
        {"https://a", true},
        {"https://例子.cn/路径?q=1", true},
        {"http://zomelvpn.com", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"https://", false},
        {"https:///path", false},
        {"https://?q", false},
        {"https://host/with space", false},
        {"https://host/\ttab", false},
        {"https://host/line\nbreak", false},
        {" https://host", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(isLaunchableUrl(url), ok) << url;
}

} // namespace
} // namespace zm::runner
