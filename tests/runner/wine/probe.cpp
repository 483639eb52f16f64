// Looks at the host program from outside under Wine:
//   probe resources <program.exe>  version strings, manifest, icon sizes
//   probe theme                     the title-bar decision from the registry
//   probe plugins                   the native plug-ins' services
// Prints what it finds; "plugins" exits 1 on any failed check.

#include "runner/embedding/zm_plugin_services.h"
#include "runner/plugins/local_auth/local_auth_plugin.h"
#include "runner/plugins/secure_storage/secure_storage_plugin.h"
#include "runner/plugins/share/share_plugin.h"
#include "runner/plugins/url_launcher/url_launcher_plugin.h"
#include "runner/rules/text.h"
#include "runner/rules/title_bar.h"
#include "runner/win32/title_bar_theme.h"

#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Only check() raises this count and only plugins() reads it, so the resources and theme modes
// never depend on it.
int failures = 0;

// A failed check is counted and the run goes on, so one pass prints a line for every check it
// reaches.
void check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok" : "FAILED", what);
    if (!ok)
        ++failures;
}

std::string utf8(const wchar_t* text) {
    return zm::runner::wideToUtf8(text);
}

// Returns 1 when the version block cannot be read or the program cannot be opened as data. A
// missing string, manifest or icon only changes the printed text, so the caller has to read the
// output for those.
int resources(const wchar_t* program) {
    DWORD handle = 0;
    // A size of 0 means there is no version data. The test below looks at it before asking for the
    // block, so the empty buffer is never passed on.
    const DWORD size = GetFileVersionInfoSizeW(program, &handle);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoW(program, 0, size, data.data())) {
        std::printf("no version resource\n");
        return 1;
    }
    // VerQueryValueW hands back pointers into data instead of copies, so data has to outlive fixed
    // and every value read below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The path "\\" selects the fixed block. Each of its DWORDs packs two 16-bit parts, high one
    // first: 0x00010002 prints as 1.2.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed)
        std::printf("numbers %u.%u.%u.%u %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                    LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
                    LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                    LOWORD(fixed->dwProductVersionLS));
    for (const wchar_t* name : {L"FileDescription", L"ProductName", L"InternalName", L"OriginalFilename",
                                L"FileVersion", L"ProductVersion", L"CompanyName", L"LegalCopyright"}) {
        // 040904b0 is the language and code page of the string table: US English (0409) and
        // Unicode (04b0, 1200). Strings stored under another pair are not found and print no line.
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        wchar_t* value = nullptr;
        if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value)
            std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }

    // Maps the program as data: none of its code runs and its imports are not loaded, yet the
    // resource functions accept the handle.
    const HMODULE module =
        LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::printf("cannot open resources\n");
        return 1;
    }
    if (const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        // The resource is not zero-terminated, so the print below is bounded by SizeofResource.
        // The pointer stays valid until FreeLibrary.
        const auto* text = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        std::printf("manifest\n%.*s\nend of manifest\n", static_cast<int>(SizeofResource(module, manifest)),
                    text);
    }
    if (const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON)) {
        const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
        // The group header is three WORDs with the count last, hence offset 4. The entries follow
        // at offset 6, so entry 2 starts at 6 + 14 * 2 = 34.
        const WORD count = *reinterpret_cast<const WORD*>(bytes + 4);
        for (WORD i = 0; i < count; ++i) {
            // GRPICONDIRENTRY: width, height, colours, reserved, planes, bit count, bytes, id (14 bytes).
            const BYTE* entry = bytes + 6 + 14 * i;
            // One byte cannot hold 256, so the icon format stores that size as 0.
            const int width = entry[0] ? entry[0] : 256;
            const int height = entry[1] ? entry[1] : 256;
            WORD bits = 0;
            DWORD bytesInResource = 0;
            WORD id = 0;
            // Copied instead of read through a cast because the 14-byte entries leave fields
            // unaligned: the DWORD of entry 0 sits at offset 6 + 8 = 14, which is not a multiple
            // of 4.
            std::memcpy(&bits, entry + 6, 2);
            std::memcpy(&bytesInResource, entry + 8, 4);
            std::memcpy(&id, entry + 12, 2);
            const HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), RT_ICON);
            // An image counts as present only when its size also equals the one the group entry
            // declares.
            const bool present = image && SizeofResource(module, image) == bytesInResource;
            std::printf("icon %dx%d %ubpp %s\n", width, height, bits, present ? "present" : "missing");
        }
    }
    FreeLibrary(module);
    return 0;
}

// Both values are optional. An unreadable setting is still passed to the rule, which decides what
// that means for the title bar, and an empty answer prints as unchanged. The exit code is 0 in
// either case.
int theme() {
    const auto value = zm::win32::ReadAppsUseLightTheme();
    const auto dark = zm::runner::immersiveDarkModeValue(value);
    if (value)
        std::printf("AppsUseLightTheme=%u\n", *value);
    else
        std::printf("AppsUseLightTheme unreadable\n");
    if (dark)
        std::printf("dark mode attribute %u\n", *dark);
    else
        std::printf("title bar unchanged\n");
    return 0;
}

// Stands in for the host's registrar and keeps what a plug-in publishes. The lambda captures
// nothing, so it converts to the plain function pointer, and it finds its object by casting self
// back to the derived type. A second publish would overwrite the first.
struct RecordingRegistrar : ZmPluginRegistrar {
    uint32_t version = 0;
    const void* service = nullptr;
    RecordingRegistrar() {
        publish = [](ZmPluginRegistrar* self, uint32_t v, const void* s) {
            static_cast<RecordingRegistrar*>(self)->version = v;
            static_cast<RecordingRegistrar*>(self)->service = s;
        };
    }
};

void secureStorage() {
    RecordingRegistrar registrar;
    zm::plugins::registerSecureStoragePlugin(&registrar);
    check(registrar.version == ZM_PLUGIN_SERVICE_VERSION && registrar.service, "secure storage publishes");
    const auto& service = *static_cast<const ZmSecureStorageServiceV1*>(registrar.service);

    // The explicit length keeps the embedded zero byte and what follows it; without it the string
    // would end at the zero. The round trip thus covers both non-ASCII and zero bytes.
    const std::string secret("refresh-token \xE4\xB8\xAD\0 tail", 22);
    uint8_t* sealed = nullptr;
    size_t sealedSize = 0;
    check(service.protect(reinterpret_cast<const uint8_t*>(secret.data()), secret.size(), &sealed,
                          &sealedSize) == 1,
          "secure storage protects");
    const std::string sealedText(reinterpret_cast<const char*>(sealed), sealedSize);
    check(sealedText.find("refresh-token") == std::string::npos, "protected entry hides the text");
    uint8_t* opened = nullptr;
    size_t openedSize = 0;
    // unprotect runs first, and the buffer is compared only if it reports 1. Size and content both
    // have to match the secret.
    check(service.unprotect(sealed, sealedSize, &opened, &openedSize) == 1 &&
              std::string(reinterpret_cast<const char*>(opened), openedSize) == secret,
          "secure storage gives the entry back");
    // Buffers handed out by the service go back through its own release, not through free or
    // delete.
    service.release(opened);

    // XOR with a non-zero value always changes the byte, so the entry is certain to differ from
    // the one that was sealed.
    sealed[sealedSize / 2] ^= 0x5A;
    uint8_t* refused = nullptr;
    size_t refusedSize = 0;
    // A refusal has to leave the output pointer null as well as return 0, which is why refused
    // needs no release.
    check(service.unprotect(sealed, sealedSize, &refused, &refusedSize) == 0 && refused == nullptr,
          "secure storage refuses a damaged entry");
    service.release(sealed);
}

void urlLauncher() {
    RecordingRegistrar registrar;
    zm::plugins::registerUrlLauncherPlugin(&registrar);
    check(registrar.version == ZM_PLUGIN_SERVICE_VERSION && registrar.service, "url launcher publishes");
    const auto& service = *static_cast<const ZmUrlLauncherServiceV1*>(registrar.service);
    // Only addresses that must be refused are tried, so a passing run opens no browser or program.
    check(service.launch("http://zomelvpn.com") == 0, "url launcher refuses http");
    check(service.launch("file:///C:/windows/notepad.exe") == 0, "url launcher refuses files");
    check(service.launch(nullptr) == 0, "url launcher refuses nothing");
}

// verified starts at -1 so that no answer yet differs from the answer 0, and calls reveals a
// callback that ran twice.
struct Verdict {
    bool called = false;
    int calls = 0;
    int verified = -1;
};

void localAuth() {
    RecordingRegistrar registrar;
    zm::plugins::registerLocalAuthPlugin(&registrar);
    check(registrar.version == ZM_PLUGIN_SERVICE_VERSION && registrar.service,
          "local authentication publishes");
    const auto& service = *static_cast<const ZmLocalAuthServiceV1*>(registrar.service);

    // Uses the system's STATIC class, so no class has to be registered. The window is never shown;
    // it only supplies an owner handle.
    const HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                        nullptr, GetModuleHandleW(nullptr), nullptr);
    Verdict withWindow;
    Verdict withoutWindow;
    const auto record = [](void* context, int32_t verified) {
        auto* verdict = static_cast<Verdict*>(context);
        verdict->called = true;
        ++verdict->calls;
        verdict->verified = verified;
    };
    service.requestVerification(window, "请验证身份，以移除这台设备", record, &withWindow);
    service.requestVerification(nullptr, "reason", record, &withoutWindow);
    check(!withWindow.called && !withoutWindow.called, "local authentication answers later, not in the call");
    // Unsigned subtraction keeps the 15-second limit right when the tick counter wraps: from
    // 0xFFFFFFF0 to 0x10 gives 0x20, or 32 ms.
    const DWORD start = GetTickCount();
    MSG message;
    while ((!withWindow.called || !withoutWindow.called) && GetTickCount() - start < 15000) {
        // Messages have to be dispatched while waiting, since a callback delivered through this
        // thread's queue could not run otherwise.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
    // Wine offers no consent verifier: the answer must be no.
    check(withWindow.calls == 1 && withWindow.verified == 0,
          "local authentication fails closed without a verifier");
    check(withoutWindow.calls == 1 && withoutWindow.verified == 0,
          "local authentication refuses without a window");
    DestroyWindow(window);
}

int plugins() {
    // In a single-threaded apartment COM delivers calls through window messages, which the loop in
    // localAuth() dispatches. The apartment stays open until the last plug-in has been registered.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    secureStorage();
    urlLauncher();
    localAuth();
    RecordingRegistrar share;
    zm::plugins::registerSharePlugin(&share);
    // Only publication is checked here; no function of the share service is called.
    check(share.version == ZM_PLUGIN_SERVICE_VERSION && share.service, "share publishes");
    CoUninitialize();
    return failures == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    // A missing mode becomes an empty string and ends at the usage text, as does "resources"
    // without a program. Exit code 2 keeps wrong usage apart from a failed probe, which gives 1.
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"resources" && argc > 2)
        return resources(argv[2]);
    if (mode == L"theme")
        return theme();
    if (mode == L"plugins")
        return plugins();
    std::printf("usage: probe resources <program> | theme | plugins\n");
    return 2;
}
