#include "runner/rules/program_flow.h"

namespace zm::runner {

int runProgram(ProgramSteps& steps) {
    if (!steps.attachParentConsole() && steps.debuggerPresent())
        steps.openDebugConsole();
    steps.initializeCom();
    steps.createHostWindow(steps.commandLineArguments());
    if (!steps.openWindow(kWindowTitle, kWindowOrigin, kWindowSize)) {
        // COM stays initialised: the process ends right after.
        steps.destroyHostWindow();
        return 1;
    }
    steps.setQuitOnDestroy(true);
    steps.runMessageLoop();
    steps.uninitializeCom();
    steps.destroyHostWindow();
    return 0;
}

bool hostWindowCreated(HostWindowSteps& steps) {
    if (!steps.baseWindowCreated())
        return false;
    if (!steps.createViewController(steps.clientSize()))
        return false;
    steps.registerNativePlugins();
    steps.embedView();
    // Shown with its first frame, never as an empty frame.
    steps.revealAfterNextFrame();
    steps.forceRedraw();
    return true;
}

} // namespace zm::runner
