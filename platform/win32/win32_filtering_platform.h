/*
 * Implements FilteringPlatform with function pointers that load fills from the library. Until it
 * has succeeded, the calls that return a status fail without touching those pointers. The class
 * has no destructor of its own, so the library stays loaded after the object is gone, and open
 * engines and identifier blobs are the caller's to give back.
 */
#pragma once

#include "platform/win32/filtering_platform.h"

#include <windows.h>

#include <fwpmu.h>

namespace zm::win32 {

// fwpuclnt.dll, loaded from System32 only (never through the search path),
// kept loaded once loaded.
class Win32FilteringPlatform final : public FilteringPlatform {
public:
    bool load() override;

    WfpStatus engineOpen(std::uint32_t authnService, const WfpSession& session, WfpEngine& engine) override;
    WfpStatus engineClose(WfpEngine engine) override;
    WfpStatus transactionBegin(WfpEngine engine, std::uint32_t flags) override;
    WfpStatus transactionCommit(WfpEngine engine) override;
    WfpStatus transactionAbort(WfpEngine engine) override;
    WfpStatus subLayerAdd(WfpEngine engine, const WfpSublayer& sublayer) override;
    WfpStatus filterAdd(WfpEngine engine, const WfpFilter& filter, std::uint64_t& filterId) override;
    WfpStatus appIdFromFileName(const std::u16string& path, WfpAppId& appId) override;
    void freeAppId(WfpAppId& appId) override;

    // The loaded library, or null.
    HMODULE library() const { return m_library; }

private:
    // Set last in load, so non-null means that all the pointers below are bound.
    HMODULE m_library = nullptr;
    // decltype takes just the type from the SDK declaration, which creates no link-time import of
    // the function.
    decltype(&FwpmEngineOpen0) m_engineOpen = nullptr;
    decltype(&FwpmEngineClose0) m_engineClose = nullptr;
    decltype(&FwpmTransactionBegin0) m_transactionBegin = nullptr;
    decltype(&FwpmTransactionCommit0) m_transactionCommit = nullptr;
    decltype(&FwpmTransactionAbort0) m_transactionAbort = nullptr;
    decltype(&FwpmSubLayerAdd0) m_subLayerAdd = nullptr;
    decltype(&FwpmFilterAdd0) m_filterAdd = nullptr;
    decltype(&FwpmGetAppIdFromFileName0) m_appIdFromFileName = nullptr;
    decltype(&FwpmFreeMemory0) m_freeMemory = nullptr;
};

} // namespace zm::win32
