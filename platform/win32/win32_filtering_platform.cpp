/*
 * Forwards the filtering calls to functions looked up in fwpuclnt.dll at run time. load has to
 * succeed first: m_library doubles as the flag for that, and the calls that return a status give
 * kNotLoaded while it is null. Sublayers and filters become native structures that live just for
 * the call. An engine from engineOpen goes back through engineClose, and a blob from
 * appIdFromFileName through freeAppId.
 */
#include "platform/win32/win32_filtering_platform.h"

#include "platform/win32/wfp_native.h"

#include <string>

namespace zm::win32 {

namespace {

// Returned when a call is made before the library is loaded.
constexpr WfpStatus kNotLoaded = ERROR_INVALID_FUNCTION;

// The function type is deduced from the member passed as out, so name and member must belong
// together: the casts would hide a mismatch. A missing export leaves out null.
template <typename Function> bool bind(HMODULE library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return out != nullptr;
}

// Reverses the cast in engineOpen, which carries the handle's bits in an integer.
HANDLE nativeHandle(WfpEngine engine) {
    return reinterpret_cast<HANDLE>(engine);
}

} // namespace

bool Win32FilteringPlatform::load() {
    if (m_library)
        return true;
    // System32 only: a planted fwpuclnt.dll beside the program or on PATH must
    // never be loaded into an elevated process.
    HMODULE library = LoadLibraryExW(L"fwpuclnt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return false;
    // The chain stops at the first missing export, leaving the later members as they were.
    const bool bound =
        bind(library, "FwpmEngineOpen0", m_engineOpen) && bind(library, "FwpmEngineClose0", m_engineClose) &&
        bind(library, "FwpmTransactionBegin0", m_transactionBegin) &&
        bind(library, "FwpmTransactionCommit0", m_transactionCommit) &&
        bind(library, "FwpmTransactionAbort0", m_transactionAbort) &&
        bind(library, "FwpmSubLayerAdd0", m_subLayerAdd) && bind(library, "FwpmFilterAdd0", m_filterAdd) &&
        bind(library, "FwpmGetAppIdFromFileName0", m_appIdFromFileName) &&
        bind(library, "FwpmFreeMemory0", m_freeMemory);
    // m_library stays null here, so the pointers already bound into the freed library are not
    // called, and a later load binds them anew.
    if (!bound) {
        FreeLibrary(library);
        return false;
    }
    m_library = library;
    return true;
}

WfpStatus Win32FilteringPlatform::engineOpen(std::uint32_t authnService, const WfpSession& session,
                                             WfpEngine& engine) {
    // Reset before the first exit, so a caller that ignores the status sees 0, meaning no session.
    engine = 0;
    if (!m_library)
        return kNotLoaded;
    FWPM_SESSION0 native;
    ZeroMemory(&native, sizeof(native));
    native.flags = session.flags;
    HANDLE handle = nullptr;
    // The null server name selects the local engine, and the null identity the caller's own
    // credentials.
    const DWORD status = m_engineOpen(nullptr, authnService, nullptr, &native, &handle);
    engine = reinterpret_cast<WfpEngine>(handle);
    return status;
}

WfpStatus Win32FilteringPlatform::engineClose(WfpEngine engine) {
    return m_library ? m_engineClose(nativeHandle(engine)) : kNotLoaded;
}

WfpStatus Win32FilteringPlatform::transactionBegin(WfpEngine engine, std::uint32_t flags) {
    return m_library ? m_transactionBegin(nativeHandle(engine), flags) : kNotLoaded;
}

WfpStatus Win32FilteringPlatform::transactionCommit(WfpEngine engine) {
    return m_library ? m_transactionCommit(nativeHandle(engine)) : kNotLoaded;
}

WfpStatus Win32FilteringPlatform::transactionAbort(WfpEngine engine) {
    return m_library ? m_transactionAbort(nativeHandle(engine)) : kNotLoaded;
}

WfpStatus Win32FilteringPlatform::subLayerAdd(WfpEngine engine, const WfpSublayer& sublayer) {
    if (!m_library)
        return kNotLoaded;
    NativeSublayer native(sublayer);
    // The null security descriptor, here and in filterAdd, leaves the new object with default
    // access rights.
    return m_subLayerAdd(nativeHandle(engine), &native.get(), nullptr);
}

WfpStatus Win32FilteringPlatform::filterAdd(WfpEngine engine, const WfpFilter& filter,
                                            std::uint64_t& filterId) {
    filterId = 0;
    if (!m_library)
        return kNotLoaded;
    NativeFilter native(filter);
    UINT64 id = 0;
    const DWORD status = m_filterAdd(nativeHandle(engine), &native.get(), nullptr, &id);
    filterId = id;
    return status;
}

WfpStatus Win32FilteringPlatform::appIdFromFileName(const std::u16string& path, WfpAppId& appId) {
    appId = {};
    if (!m_library)
        return kNotLoaded;
    const std::wstring widePath(path.begin(), path.end());
    FWP_BYTE_BLOB* blob = nullptr;
    const DWORD status = m_appIdFromFileName(widePath.c_str(), &blob);
    appId.blob = blob;
    return status;
}

void Win32FilteringPlatform::freeAppId(WfpAppId& appId) {
    if (m_library && appId.blob) {
        // FwpmFreeMemory0 takes the address of a pointer and writes null to it, so it gets a local
        // one. Clearing appId afterwards makes a second call with it harmless, but other copies of
        // the blob pointer dangle.
        void* memory = const_cast<void*>(appId.blob);
        m_freeMemory(&memory);
    }
    appId = {};
}

} // namespace zm::win32
