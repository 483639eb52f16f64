/*
 * Checks the layer between the program's own filtering types and the native Windows Filtering
 * Platform. Identifiers and enumerators are compared with the SDK's values, then sublayers and
 * filters are converted and their native structures read field by field. Last, the real library is
 * loaded, its path is compared with the system folder, and a session is tried. Failed checks are
 * counted and do not end the run, and wmain turns the count into the exit code.
 */
#include "platform/win32/wfp_ids.h"
#include "platform/win32/wfp_native.h"
#include "platform/win32/win32_filtering_platform.h"

#include "tests/platform/win32/win32_check.h"

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>

namespace wfp = zm::win32::wfp;
using namespace zm::win32;

namespace {

// GUID has no padding between its members, so comparing the 16 bytes is the same as comparing the
// fields.
bool sameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

bool guidIs(const WfpGuid& guid, const wchar_t* text) {
    IID parsed;
    // The text must have the braces and dashes of the registry form. A mistyped literal fails to
    // parse and returns false, so it shows up as a failed check instead of being compared
    // half-filled.
    if (FAILED(IIDFromString(text, &parsed)))
        return false;
    return sameGuid(toNativeGuid(guid), parsed);
}

void identifiersMatchTheirDocumentedText() {
    ZM_CHECK(guidIs(wfp::kLayerAleAuthConnectV4, L"{c38d57d1-05a7-4c33-904f-7fbceee60e82}"));
    ZM_CHECK(guidIs(wfp::kLayerAleAuthConnectV6, L"{4a72393b-319f-44bc-84c3-ba54dcb3b6b4}"));
    ZM_CHECK(guidIs(wfp::kConditionFlags, L"{632ce23b-5167-435c-86d7-e903684aa80c}"));
    ZM_CHECK(guidIs(wfp::kConditionIpRemoteAddress, L"{b235ae9a-1d64-49b8-a44c-5ff3d9095045}"));
    ZM_CHECK(guidIs(wfp::kConditionIpRemotePort, L"{c35a604d-d22b-4e1a-91b4-68f674ee674b}"));
    ZM_CHECK(guidIs(wfp::kConditionIpProtocol, L"{3971ef2b-623e-4f9a-8cb1-6e79b806b9a7}"));
    ZM_CHECK(guidIs(wfp::kConditionIpLocalPort, L"{0c1ba1af-5765-453f-af22-a8f791ac775b}"));
    ZM_CHECK(guidIs(wfp::kConditionAleAppId, L"{d78e1e87-8644-4ea5-9437-d809ecefc971}"));
    // The enumerators must have the same numbers as the SDK constants. A reordered or inserted
    // enumerator would break the match, and the test covers just the values named here.
    ZM_CHECK(static_cast<int>(WfpDataType::byteBlob) == FWP_BYTE_BLOB_TYPE);
    ZM_CHECK(static_cast<int>(WfpDataType::uint16) == FWP_UINT16);
    ZM_CHECK(static_cast<int>(WfpMatchType::flagsAllSet) == FWP_MATCH_FLAGS_ALL_SET);
    ZM_CHECK(static_cast<UINT32>(WfpAction::permit) == FWP_ACTION_PERMIT);
    ZM_CHECK(static_cast<UINT32>(WfpAction::block) == FWP_ACTION_BLOCK);
}

bool allZero(const void* memory, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(memory);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// Besides the fields that were given, this looks at the ones that were not: flags, provider,
// description and reserved members have to be zero or null and must not hold leftover memory.
void nativeStructuresCarryOnlyTheGivenFields() {
    const WfpGuid sublayerKey{0x8f3c1a20, 0x6b7e, 0x4d5a, {0x9c, 0x1e, 0x2a, 0x7b, 0x6e, 0x5d, 0x4c, 0x31}};
    // The WfpSublayer is a temporary that is gone after this statement, while the native structure
    // is read afterwards. The native object therefore cannot rely on it.
    NativeSublayer sublayer(WfpSublayer{sublayerKey, u"Zomel断网保护", 0xFFFF});
    ZM_CHECK(sameGuid(sublayer.get().subLayerKey, toNativeGuid(sublayerKey)));
    // Compares characters up to the terminator, so this also needs the converted name to be
    // terminated.
    ZM_CHECK(std::wstring(sublayer.get().displayData.name) == L"Zomel\u65ad\u7f51\u4fdd\u62a4");
    ZM_CHECK(sublayer.get().displayData.description == nullptr);
    ZM_CHECK(sublayer.get().weight == 0xFFFF);
    ZM_CHECK(sublayer.get().flags == 0 && sublayer.get().providerKey == nullptr);
    ZM_CHECK(sublayer.get().providerData.size == 0 && sublayer.get().providerData.data == nullptr);

    // Only the address of this blob is compared below. The filter condition refers to it and does
    // not copy it, so it has to outlive the native filter.
    FWP_BYTE_BLOB appId{4, nullptr};
    WfpFilter filter{u"Zomel", wfp::kLayerAleAuthConnectV4, sublayerKey, 15, WfpAction::permit, {}};
    // The four conditions use four value types (uint32, uint16, uint8 and a blob), so each one
    // selects a different member of the native value union.
    filter.conditions.push_back(
        {wfp::kConditionFlags, WfpMatchType::flagsAllSet, WfpDataType::uint32, 1, {}});
    filter.conditions.push_back(
        {wfp::kConditionIpRemotePort, WfpMatchType::equal, WfpDataType::uint16, 53, {}});
    filter.conditions.push_back({wfp::kConditionIpProtocol, WfpMatchType::equal, WfpDataType::uint8, 17, {}});
    filter.conditions.push_back(
        {wfp::kConditionAleAppId, WfpMatchType::equal, WfpDataType::byteBlob, 0, {&appId}});
    NativeFilter native(filter);
    // A reference into `native`, valid as long as that object lives. The condition pointer taken
    // from it further down has the same limit.
    const FWPM_FILTER0& f = native.get();
    ZM_CHECK(allZero(&f.filterKey, sizeof(f.filterKey)));
    ZM_CHECK(std::wstring(f.displayData.name) == L"Zomel" && f.displayData.description == nullptr);
    ZM_CHECK(f.flags == 0 && f.providerKey == nullptr && f.providerData.size == 0);
    ZM_CHECK(sameGuid(f.layerKey, toNativeGuid(wfp::kLayerAleAuthConnectV4)));
    ZM_CHECK(sameGuid(f.subLayerKey, toNativeGuid(sublayerKey)));
    // The weight is passed as an 8-bit value. The type tag must agree with the union member that
    // was filled, or the engine would read another member.
    ZM_CHECK(f.weight.type == FWP_UINT8 && f.weight.uint8 == 15);
    ZM_CHECK(f.action.type == FWP_ACTION_PERMIT);
    ZM_CHECK(f.rawContext == 0 && f.reserved == nullptr && f.filterId == 0);
    ZM_CHECK(f.numFilterConditions == 4);
    // Indexing in the order of insertion also proves that the conversion keeps the conditions in
    // order.
    const FWPM_FILTER_CONDITION0* c = f.filterCondition;
    ZM_CHECK(sameGuid(c[0].fieldKey, toNativeGuid(wfp::kConditionFlags)));
    ZM_CHECK(c[0].matchType == FWP_MATCH_FLAGS_ALL_SET && c[0].conditionValue.type == FWP_UINT32 &&
             c[0].conditionValue.uint32 == 1);
    ZM_CHECK(c[1].matchType == FWP_MATCH_EQUAL && c[1].conditionValue.type == FWP_UINT16 &&
             c[1].conditionValue.uint16 == 53);
    ZM_CHECK(c[2].conditionValue.type == FWP_UINT8 && c[2].conditionValue.uint8 == 17);
    // Compares pointers: the native condition has to point at the caller's own blob.
    ZM_CHECK(c[3].conditionValue.type == FWP_BYTE_BLOB_TYPE && c[3].conditionValue.byteBlob == &appId);

    NativeFilter block(
        WfpFilter{u"Zomel", wfp::kLayerAleAuthConnectV6, sublayerKey, 1, WfpAction::block, {}});
    ZM_CHECK(block.get().action.type == FWP_ACTION_BLOCK && block.get().weight.uint8 == 1);
    // Without conditions the count is 0 and the array pointer is null, not a pointer to an empty
    // array.
    ZM_CHECK(block.get().numFilterConditions == 0 && block.get().filterCondition == nullptr);
}

std::wstring lower(std::wstring text) {
    // Windows paths ignore case, and two system calls may spell the same folder differently.
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

void theLibraryComesFromSystem32() {
    Win32FilteringPlatform unloaded;
    // Starts with a nonzero value so that the check for 0 below proves the failed open has cleared
    // it.
    WfpEngine engine = 1;
    ZM_CHECK(unloaded.engineOpen(wfp::kAuthnWinNt, WfpSession{wfp::kSessionFlagDynamic}, engine) != 0);
    ZM_CHECK(engine == 0);

    Win32FilteringPlatform platform;
    ZM_CHECK(platform.load());
    // A second load on the same object must succeed as well.
    ZM_CHECK(platform.load());
    // A failed check does not leave the function, so the test stops here by itself instead of
    // asking for the path of a null module, which would give the program's own path.
    if (!platform.library())
        return;
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(platform.library(), path, MAX_PATH);
    const std::wstring file = lower(path);
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // Compares the full path and not just the file name, so a library of the same name found in
    // another folder would fail.
    ZM_CHECK(file == lower(system) + L"\\fwpuclnt.dll");

    // Wine's filtering platform refuses to open a session; whatever the
    // answer, a failed open carries no handle.
    const WfpStatus status =
        platform.engineOpen(wfp::kAuthnWinNt, WfpSession{wfp::kSessionFlagDynamic}, engine);
    ZM_CHECK(status == 0 ? engine != 0 : engine == 0);
    // There is a session to close only when the open succeeded.
    if (status == 0)
        platform.engineClose(engine);
}

} // namespace

int wmain() {
    identifiersMatchTheirDocumentedText();
    nativeStructuresCarryOnlyTheGivenFields();
    theLibraryComesFromSystem32();
    return zm::test::finish("filtering platform");
}
