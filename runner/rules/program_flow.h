#pragma once

#include "runner/rules/geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace zm::runner {

inline constexpr std::u16string_view kWindowTitle = u"Zomel";
inline constexpr Point kWindowOrigin{10, 10};
inline constexpr Size kWindowSize{440, 860};

// The steps of the program's entry point; the Win32 layer supplies each one.
class ProgramSteps {
public:
    virtual ~ProgramSteps() = default;
    virtual bool attachParentConsole() = 0;
    virtual bool debuggerPresent() = 0;
    virtual void openDebugConsole() = 0;
    virtual void initializeCom() = 0;
    virtual void uninitializeCom() = 0;
    virtual std::vector<std::string> commandLineArguments() = 0;
    // Builds the project from the "data" folder with these entry-point
    // arguments and constructs the host window object around it.
    virtual void createHostWindow(std::vector<std::string> arguments) = 0;
    virtual bool openWindow(std::u16string_view title, Point origin, Size size) = 0;
    virtual void setQuitOnDestroy(bool quit) = 0;
    virtual void runMessageLoop() = 0;
    virtual void destroyHostWindow() = 0;
};

// The whole life of the program; returns its exit code.
int runProgram(ProgramSteps& steps);

// What the host window does once its native window exists.
class HostWindowSteps {
public:
    virtual ~HostWindowSteps() = default;
    virtual bool baseWindowCreated() = 0;
    virtual Size clientSize() = 0;
    // Replaces (and destroys) any previous controller. True when the new one
    // has both an engine and a view.
    virtual bool createViewController(Size size) = 0;
    virtual void registerNativePlugins() = 0;
    virtual void embedView() = 0;
    virtual void revealAfterNextFrame() = 0;
    virtual void forceRedraw() = 0;
};

bool hostWindowCreated(HostWindowSteps& steps);

} // namespace zm::runner
