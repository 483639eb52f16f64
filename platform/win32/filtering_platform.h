#pragma once

// The Windows Filtering Platform calls the traffic guard makes, with plain
// values at the boundary, so that the guard's logic runs against a recording
// stand-in on Linux and against fwpuclnt.dll on Windows.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zm::win32 {

// A GUID in its memory layout.
struct WfpGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend bool operator==(const WfpGuid&, const WfpGuid&) = default;
};

// FWP_DATA_TYPE values the guard uses.
enum class WfpDataType : std::uint32_t {
    uint8 = 1,
    uint16 = 2,
    uint32 = 3,
    uint64 = 4,
    byteBlob = 12,
};

// FWP_MATCH_TYPE values the guard uses.
enum class WfpMatchType : std::uint32_t {
    equal = 0,
    flagsAllSet = 6,
};

// FWP_ACTION_TYPE values.
enum class WfpAction : std::uint32_t {
    block = 0x1001,
    permit = 0x1002,
};

// An application identifier blob allocated by the platform; freed with
// FilteringPlatform::freeAppId.
struct WfpAppId {
    const void* blob = nullptr;

    friend bool operator==(const WfpAppId&, const WfpAppId&) = default;
};

// One filter condition: field key, match type and a typed value (a number,
// or for byteBlob an application identifier).
struct WfpCondition {
    WfpGuid fieldKey;
    WfpMatchType matchType = WfpMatchType::equal;
    WfpDataType type = WfpDataType::uint32;
    std::uint64_t number = 0;
    WfpAppId blob;

    friend bool operator==(const WfpCondition&, const WfpCondition&) = default;
};

struct WfpSession {
    std::uint32_t flags = 0;

    friend bool operator==(const WfpSession&, const WfpSession&) = default;
};

struct WfpSublayer {
    WfpGuid key;
    std::u16string name;
    std::uint16_t weight = 0;

    friend bool operator==(const WfpSublayer&, const WfpSublayer&) = default;
};

// A filter with an FWP_UINT8 weight, no key (the platform assigns one), no
// flags and no provider.
struct WfpFilter {
    std::u16string name;
    WfpGuid layerKey;
    WfpGuid subLayerKey;
    std::uint8_t weight = 0;
    WfpAction action = WfpAction::block;
    std::vector<WfpCondition> conditions;

    friend bool operator==(const WfpFilter&, const WfpFilter&) = default;
};

// Status of a native call; 0 is success.
using WfpStatus = std::uint32_t;
// An open engine session (pointer-sized); 0 is none.
using WfpEngine = std::uintptr_t;

class FilteringPlatform {
public:
    virtual ~FilteringPlatform() = default;

    // Loads the library once and keeps it; false when it or one of its
    // functions is unavailable.
    virtual bool load() = 0;

    virtual WfpStatus engineOpen(std::uint32_t authnService, const WfpSession& session,
                                 WfpEngine& engine) = 0;
    virtual WfpStatus engineClose(WfpEngine engine) = 0;
    virtual WfpStatus transactionBegin(WfpEngine engine, std::uint32_t flags) = 0;
    virtual WfpStatus transactionCommit(WfpEngine engine) = 0;
    virtual WfpStatus transactionAbort(WfpEngine engine) = 0;
    virtual WfpStatus subLayerAdd(WfpEngine engine, const WfpSublayer& sublayer) = 0;
    virtual WfpStatus filterAdd(WfpEngine engine, const WfpFilter& filter, std::uint64_t& filterId) = 0;
    virtual WfpStatus appIdFromFileName(const std::u16string& path, WfpAppId& appId) = 0;
    virtual void freeAppId(WfpAppId& appId) = 0;
};

} // namespace zm::win32
