// A stand-in for the app module under Wine: implements the embedding table
// without Qt, logs every call (to the file named by ZM_STUB_LOG), returns a
// plain child window, reports the DPI in ZM_STUB_DPI and draws its "first
// frame" through the message loop, then closes the host window.
// ZM_STUB_MODE: no-controller, no-engine or no-view make that part missing.

#include "runner/embedding/zm_embedding.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

// Engine and view are handles that lead back to their controller, which contains both. They become
// invalid when the controller is deleted.
struct ZmEngine {
    struct ZmViewController* controller;
};
struct ZmView {
    struct ZmViewController* controller;
};
// The back pointers are set from this, so a copied controller would have an engine and view that
// still point at the source. It is therefore created once on the heap and passed around by
// pointer.
struct ZmViewController {
    ZmEngine engine{this};
    ZmView view{this};
    HWND child = nullptr;
    ZmFrameCallback callback = nullptr;
    void* context = nullptr;
    // Counts the messages the host passes to handleTopLevelMessage(); the destroy line reports
    // only whether there were any.
    int offered = 0;
};

namespace {

constexpr UINT kDrawFrame = WM_APP + 1;

// On success the call returns the length without the final zero; when the buffer is too small it
// returns the size needed. Values of up to 1023 characters are returned, while longer, empty or
// unset ones all give an empty string.
std::wstring environment(const wchar_t* name) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(name, value, 1024);
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

void log(const std::string& line) {
    // The path is read once, at the first logged line, so changing the variable later has no
    // effect. An empty path turns logging off.
    static const std::wstring path = environment(L"ZM_STUB_LOG");
    if (path.empty())
        return;
    // Opening and closing the file for each line keeps what was logged even if the process ends
    // abruptly. Append mode also keeps lines from earlier runs.
    if (FILE* file = _wfopen(path.c_str(), L"ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

std::string flag(bool value) {
    return value ? "1" : "0";
}

bool mode(const wchar_t* name) {
    return environment(L"ZM_STUB_MODE") == name;
}

// Until the host gives the child a parent, the child is its own root. Callers that need the host
// window therefore also compare the result with the child.
HWND root(const ZmViewController* controller) {
    return controller->child ? GetAncestor(controller->child, GA_ROOT) : nullptr;
}

void logWindow(const ZmViewController* controller) {
    const HWND top = root(controller);
    RECT window{};
    RECT client{};
    RECT child{};
    GetWindowRect(top, &window);
    GetClientRect(top, &client);
    GetClientRect(controller->child, &child);
    MONITORINFO info{};
    // GetMonitorInfoW requires the structure size to be filled in before the call.
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST), &info);
    log("window " + std::to_string(window.left) + " " + std::to_string(window.top) + " " +
        std::to_string(window.right - window.left) + " " + std::to_string(window.bottom - window.top));
    log("work " + std::to_string(info.rcWork.left) + " " + std::to_string(info.rcWork.top) + " " +
        std::to_string(info.rcWork.right) + " " + std::to_string(info.rcWork.bottom));
    // Client rectangles start at 0,0, so right and bottom are the width and height.
    log("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
    // The child is created as a popup without a parent, so embedded=1 and child-style=1 show that
    // the host reparented it and changed its style.
    log("child " + std::to_string(child.right) + " " + std::to_string(child.bottom) +
        " embedded=" + flag(GetParent(controller->child) == top && top != controller->child) +
        " child-style=" + flag((GetWindowLongPtrW(controller->child, GWL_STYLE) & WS_CHILD) != 0) +
        " focused=" + flag(GetFocus() == controller->child));
}

LRESULT CALLBACK childProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kDrawFrame) {
        // The pointer is stored only after CreateWindowExW has returned. Messages sent during
        // creation skip this branch, and kDrawFrame is posted only for an existing controller.
        auto* controller = reinterpret_cast<ZmViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        log("frame drawn visible=" + flag(IsWindowVisible(root(controller))));
        // Cleared before the call, so each registration fires once and a callback that registers
        // another one does not lose it. Visibility is logged on both sides to show whether the
        // callback revealed the window.
        const auto callback = std::exchange(controller->callback, nullptr);
        if (callback)
            callback(controller->context);
        log("after frame visible=" + flag(IsWindowVisible(root(controller))));
        logWindow(controller);
        // Posted rather than sent, so this handler returns before the host starts to close and
        // destroy the child.
        PostMessageW(root(controller), WM_CLOSE, 0, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

uint32_t monitorDpi(void*) {
    const std::wstring dpi = environment(L"ZM_STUB_DPI");
    // Unset means 96, the standard DPI. Text that does not start with a number gives 0.
    const uint32_t value = dpi.empty() ? 96 : static_cast<uint32_t>(std::wcstoul(dpi.c_str(), nullptr, 10));
    log("dpi " + std::to_string(value));
    return value;
}

std::string text(const char* value) {
    return value ? value : "(none)";
}

ZmViewController* createViewController(int32_t width, int32_t height, const ZmProject* project) {
    log("create " + std::to_string(width) + " " + std::to_string(height));
    log("data " + text(project->dataFolder));
    log("module " + text(project->appModule));
    log("icu " + text(project->icuDataFile));
    log("assets " + text(project->assetsFolder));
    log("entry " + text(project->entryPoint));
    log("arguments " + std::to_string(project->argumentCount));
    for (int32_t i = 0; i < project->argumentCount; ++i)
        log("argument [" + std::string(project->arguments[i]) + "]");
    // Tested after the project has been logged, so the log shows what the host passed even when no
    // controller is returned.
    if (mode(L"no-controller"))
        return nullptr;

    // The static initializer registers the class on the first call only; a second registration of
    // the same name would fail.
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = childProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"ZmStubView";
        return RegisterClassW(&windowClass) != 0;
    }();
    (void)registered;
    auto controller = std::make_unique<ZmViewController>();
    // Starts as a hidden top-level popup, leaving it to the host to embed, size and show it.
    controller->child = CreateWindowExW(0, L"ZmStubView", L"", WS_POPUP, 0, 0, width, height, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(controller->child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    // Ownership passes to the host, which ends it with destroyViewController().
    return controller.release();
}

void destroyViewController(ZmViewController* controller) {
    // Destroying a host window destroys its children too, and root() then gives null. The flag is
    // therefore 1 only while the child still sits inside a living host window.
    log("destroy host-window-alive=" +
        flag(IsWindow(root(controller)) && root(controller) != controller->child) +
        " offered=" + flag(controller->offered > 0));
    // The child may already be gone together with the host window, hence the test.
    if (IsWindow(controller->child))
        DestroyWindow(controller->child);
    delete controller;
}

ZmEngine* engine(ZmViewController* controller) {
    return mode(L"no-engine") ? nullptr : &controller->engine;
}

ZmView* view(ZmViewController* controller) {
    return mode(L"no-view") ? nullptr : &controller->view;
}

void* viewNativeWindow(ZmView* view) {
    return view->controller->child;
}

struct Registrar : ZmPluginRegistrar {
    std::string name;
};

// Each name gets one registrar, made on the first request and returned again afterwards. The map
// is shared by all engines, and since it holds pointers, a registrar's address stays the same as
// others are added.
ZmPluginRegistrar* registrarForPlugin(ZmEngine*, const char* name) {
    static std::map<std::string, std::unique_ptr<Registrar>> registrars;
    log("registrar " + std::string(name));
    auto& registrar = registrars[name];
    if (!registrar) {
        registrar = std::make_unique<Registrar>();
        registrar->name = name;
        registrar->publish = [](ZmPluginRegistrar* self, uint32_t version, const void* service) {
            log("publish " + static_cast<Registrar*>(self)->name + " " + std::to_string(version) + " " +
                flag(service != nullptr));
        };
    }
    return registrar.get();
}

// Posts a message instead of calling back directly, so the frame arrives only once the host runs
// its message loop. A second registration before then replaces the callback and context.
void setNextFrameCallback(ZmEngine* engine, ZmFrameCallback callback, void* context) {
    ZmViewController* controller = engine->controller;
    log("next frame callback visible=" + flag(IsWindowVisible(root(controller))));
    controller->callback = callback;
    controller->context = context;
    PostMessageW(controller->child, kDrawFrame, 0, 0);
}

void forceRedraw(ZmViewController*) {
    log("redraw");
}

// Returns 0 for each message, so the stub never claims one as handled.
int32_t handleTopLevelMessage(ZmViewController* controller, void*, uint32_t, uintptr_t, intptr_t, intptr_t*) {
    ++controller->offered;
    return 0;
}

void reloadSystemFonts(ZmEngine*) {
    log("fonts");
}

void resyncOutputStreams() {
    log("resync");
}

void showView(ZmView*) {}

int32_t runEventLoop() {
    return 1;
}

// Filled by position, so the order has to follow the fields of ZmEmbeddingV1.
// destroyViewController and forceRedraw have the same signature, and swapping them would still
// compile.
const ZmEmbeddingV1 kTable{ZM_EMBEDDING_VERSION,
                           sizeof(ZmEmbeddingV1),
                           monitorDpi,
                           createViewController,
                           destroyViewController,
                           engine,
                           view,
                           viewNativeWindow,
                           registrarForPlugin,
                           setNextFrameCallback,
                           forceRedraw,
                           handleTopLevelMessage,
                           reloadSystemFonts,
                           resyncOutputStreams,
                           showView,
                           runEventLoop};

} // namespace

// C linkage keeps the exported name undecorated so that it can be looked up by name. The table is
// static, and the caller must not free it.
extern "C" ZM_EMBEDDING_EXPORT const ZmEmbeddingV1* zm_embedding_v1(void) {
    log("table");
    return &kTable;
}
