/*
 * Plays a filtering engine in memory. Every call first writes its name to `calls`, so refused and
 * failing calls are recorded too; calls that take an engine handle then check it against the open
 * session. Filters added inside a transaction wait in `m_pending` until a commit moves them to
 * `installed`, while those added outside one are installed at once. Application identifiers live
 * in `m_appIds` independently of the session, and filterAdd reads program paths from there, so an
 * identifier has to stay unfreed until the filters that use it are added.
 */
#include "platform/standin/recording_filtering_platform.h"

#include <algorithm>

namespace zm::standin {

namespace {

constexpr win32::WfpStatus kInvalidHandle = 6;          // ERROR_INVALID_HANDLE
constexpr win32::WfpStatus kNoTransaction = 0x80320017; // FWP_E_NO_TXN_IN_PROGRESS
constexpr win32::WfpStatus kFileNotFound = 2;           // ERROR_FILE_NOT_FOUND
constexpr win32::WfpStatus kFailed = 0x80320001;        // FWP_E_CALLOUT_NOT_FOUND, any failure will do

} // namespace

bool RecordingFilteringPlatform::load() {
    calls.push_back("load");
    return !failLoad;
}

win32::WfpStatus RecordingFilteringPlatform::engineOpen(std::uint32_t authnService,
                                                        const win32::WfpSession& session,
                                                        win32::WfpEngine& engine) {
    calls.push_back("open");
    lastAuthnService = authnService;
    lastSession = session;
    engine = 0;
    if (openStatus != 0)
        return openStatus;
    ++opens;
    // Reports success while `engine` stays 0, a value that current() refuses; the open is still
    // counted, and the lists of the session before are kept.
    if (openYieldsNoHandle)
        return 0;
    // Handles count up from 0x100 and are not reused: after a close, the next open gives 0x101, so
    // a call with the old 0x100 gets kInvalidHandle.
    m_open = engine = m_nextHandle++;
    // Cleared on open and not on close, so both lists can still be read after the session ends.
    // Emptying `added` also restarts the index that failFilterAt is compared with.
    sublayers.clear();
    added.clear();
    return 0;
}

win32::WfpStatus RecordingFilteringPlatform::engineClose(win32::WfpEngine engine) {
    calls.push_back("close");
    if (!current(engine))
        return kInvalidHandle;
    // A dynamic session takes everything it added with it.
    m_open = 0;
    m_inTransaction = false;
    m_pending.clear();
    installed.clear();
    return 0;
}

win32::WfpStatus RecordingFilteringPlatform::transactionBegin(win32::WfpEngine engine, std::uint32_t) {
    calls.push_back("begin");
    if (!current(engine))
        return kInvalidHandle;
    if (beginStatus != 0)
        return beginStatus;
    m_inTransaction = true;
    return 0;
}

win32::WfpStatus RecordingFilteringPlatform::transactionCommit(win32::WfpEngine engine) {
    calls.push_back("commit");
    if (!current(engine))
        return kInvalidHandle;
    if (!m_inTransaction)
        return kNoTransaction;
    // The transaction ends even when the commit fails, so an abort after a failed commit returns
    // kNoTransaction.
    m_inTransaction = false;
    if (commitStatus != 0) {
        m_pending.clear();
        return commitStatus;
    }
    installed.insert(installed.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    return 0;
}

win32::WfpStatus RecordingFilteringPlatform::transactionAbort(win32::WfpEngine engine) {
    calls.push_back("abort");
    if (!current(engine))
        return kInvalidHandle;
    if (!m_inTransaction)
        return kNoTransaction;
    m_inTransaction = false;
    m_pending.clear();
    return 0;
}

win32::WfpStatus RecordingFilteringPlatform::subLayerAdd(win32::WfpEngine engine,
                                                         const win32::WfpSublayer& sublayer) {
    calls.push_back("sublayer");
    if (!current(engine))
        return kInvalidHandle;
    if (sublayerStatus != 0)
        return sublayerStatus;
    sublayers.push_back(sublayer);
    return 0;
}

win32::WfpStatus RecordingFilteringPlatform::filterAdd(win32::WfpEngine engine,
                                                       const win32::WfpFilter& filter,
                                                       std::uint64_t& filterId) {
    calls.push_back("filter");
    filterId = 0;
    if (!current(engine))
        return kInvalidHandle;
    AddedFilter record{filter, {}};
    for (const win32::WfpCondition& condition : filter.conditions) {
        // The lookup goes by pointer, not by content; a condition whose blob is not a live
        // identifier gets an empty path, which keeps appPaths aligned with the conditions.
        const auto appId = m_appIds.find(condition.blob.blob);
        record.appPaths.push_back(appId == m_appIds.end() ? std::u16string() : *appId->second);
    }
    // Taken before the push, so the first filter has index 0 and the default failFilterAt of -1
    // matches none. A failing filter stays in `added`, but is not installed and its id remains 0.
    const int index = static_cast<int>(added.size());
    added.push_back(record);
    if (index == failFilterAt)
        return kFailed;
    (m_inTransaction ? m_pending : installed).push_back(std::move(record));
    filterId = m_nextFilterId++;
    return 0;
}

win32::WfpStatus RecordingFilteringPlatform::appIdFromFileName(const std::u16string& path,
                                                               win32::WfpAppId& appId) {
    calls.push_back("appId");
    appId = {};
    if (std::find(missingPrograms.begin(), missingPrograms.end(), path) != missingPrograms.end())
        return kFileNotFound;
    // The string's heap address is both the identifier and the map key. Asking twice for one path
    // gives two identifiers, and each needs its own freeAppId before liveAppIds returns to 0.
    auto blob = std::make_unique<std::u16string>(path);
    appId.blob = blob.get();
    m_appIds.emplace(appId.blob, std::move(blob));
    return 0;
}

void RecordingFilteringPlatform::freeAppId(win32::WfpAppId& appId) {
    calls.push_back("free");
    m_appIds.erase(appId.blob);
    appId = {};
}

} // namespace zm::standin
