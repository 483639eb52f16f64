#pragma once

#include "platform/win32/filtering_platform.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zm::standin {

// The filtering platform of the Linux stand-in and of tests: records every
// call, keeps what a committed transaction installed (until the dynamic
// session is closed), enforces nothing, and fails where a test says so.
class RecordingFilteringPlatform final : public win32::FilteringPlatform {
public:
    struct AddedFilter {
        win32::WfpFilter filter;
        // For each condition: the program path of its application
        // identifier, empty for other conditions.
        std::vector<std::u16string> appPaths;
    };

    // Failure injection.
    bool failLoad = false;
    win32::WfpStatus openStatus = 0;
    bool openYieldsNoHandle = false;
    win32::WfpStatus beginStatus = 0;
    win32::WfpStatus commitStatus = 0;
    win32::WfpStatus sublayerStatus = 0;
    // The filter add with this index (0-based, counted per session) fails.
    int failFilterAt = -1;
    // Programs whose application identifier cannot be obtained.
    std::vector<std::u16string> missingPrograms;

    // What happened, in order: "load", "open", "begin", "sublayer", "filter",
    // "appId", "free", "commit", "abort", "close".
    std::vector<std::string> calls;
    std::uint32_t lastAuthnService = 0;
    win32::WfpSession lastSession;
    std::vector<win32::WfpSublayer> sublayers; // added in the current session
    std::vector<AddedFilter> added;            // offered in the current session, a failing one included
    std::vector<AddedFilter> installed;        // in force now
    int opens = 0;

    bool sessionOpen() const { return m_open != 0; }
    int liveAppIds() const { return static_cast<int>(m_appIds.size()); }

    bool load() override;
    win32::WfpStatus engineOpen(std::uint32_t authnService, const win32::WfpSession& session,
                                win32::WfpEngine& engine) override;
    win32::WfpStatus engineClose(win32::WfpEngine engine) override;
    win32::WfpStatus transactionBegin(win32::WfpEngine engine, std::uint32_t flags) override;
    win32::WfpStatus transactionCommit(win32::WfpEngine engine) override;
    win32::WfpStatus transactionAbort(win32::WfpEngine engine) override;
    win32::WfpStatus subLayerAdd(win32::WfpEngine engine, const win32::WfpSublayer& sublayer) override;
    win32::WfpStatus filterAdd(win32::WfpEngine engine, const win32::WfpFilter& filter,
                               std::uint64_t& filterId) override;
    win32::WfpStatus appIdFromFileName(const std::u16string& path, win32::WfpAppId& appId) override;
    void freeAppId(win32::WfpAppId& appId) override;

private:
    bool current(win32::WfpEngine engine) const { return engine != 0 && engine == m_open; }

    win32::WfpEngine m_open = 0;
    win32::WfpEngine m_nextHandle = 0x100;
    bool m_inTransaction = false;
    std::vector<AddedFilter> m_pending;
    std::uint64_t m_nextFilterId = 1;
    std::map<const void*, std::unique_ptr<std::u16string>> m_appIds;
};

} // namespace zm::standin
