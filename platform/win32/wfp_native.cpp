/*
 * Translates plain sublayer and filter values into the structures the filtering API takes. These
 * hold raw pointers into the strings and vectors of the same object, so it must outlive the call
 * that uses get(), and a memberwise copy would point into its source. Application identifier blobs
 * are passed on by address only and stay the caller's to keep alive and free.
 */
#include "platform/win32/wfp_native.h"

#include <cstring>

namespace zm::win32 {

namespace {

// Copying unit by unit keeps UTF-16 intact because wchar_t has 16 bits on Windows.
std::wstring wide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

} // namespace

GUID toNativeGuid(const WfpGuid& guid) {
    static_assert(sizeof(GUID) == sizeof(WfpGuid));
    GUID native;
    native.Data1 = guid.data1;
    native.Data2 = guid.data2;
    native.Data3 = guid.data3;
    std::memcpy(native.Data4, guid.data4.data(), sizeof(native.Data4));
    return native;
}

NativeSublayer::NativeSublayer(const WfpSublayer& sublayer)
    : m_name(wide(sublayer.name)) {
    std::memset(&m_sublayer, 0, sizeof(m_sublayer));
    m_sublayer.subLayerKey = toNativeGuid(sublayer.key);
    m_sublayer.displayData.name = m_name.data();
    m_sublayer.weight = sublayer.weight;
}

NativeFilter::NativeFilter(const WfpFilter& filter)
    : m_name(wide(filter.name)) {
    std::memset(&m_filter, 0, sizeof(m_filter));
    m_conditions.resize(filter.conditions.size());
    // Earlier conditions point at elements of this vector, so push_back must not reallocate; one
    // slot per condition is the upper limit.
    m_wideValues.reserve(filter.conditions.size());
    for (std::size_t i = 0; i < filter.conditions.size(); ++i) {
        const WfpCondition& condition = filter.conditions[i];
        FWPM_FILTER_CONDITION0& native = m_conditions[i];
        std::memset(&native, 0, sizeof(native));
        native.fieldKey = toNativeGuid(condition.fieldKey);
        native.matchType = static_cast<FWP_MATCH_TYPE>(condition.matchType);
        native.conditionValue.type = static_cast<FWP_DATA_TYPE>(condition.type);
        // The type selects the union member and cuts the number to its width: 443 fits uint16, but
        // as uint8 it would become 187.
        switch (condition.type) {
        case WfpDataType::uint8:
            native.conditionValue.uint8 = static_cast<UINT8>(condition.number);
            break;
        case WfpDataType::uint16:
            native.conditionValue.uint16 = static_cast<UINT16>(condition.number);
            break;
        case WfpDataType::uint32:
            native.conditionValue.uint32 = static_cast<UINT32>(condition.number);
            break;
        case WfpDataType::uint64:
            m_wideValues.push_back(condition.number);
            native.conditionValue.uint64 = &m_wideValues.back();
            break;
        case WfpDataType::byteBlob:
            native.conditionValue.byteBlob =
                static_cast<FWP_BYTE_BLOB*>(const_cast<void*>(condition.blob.blob));
            break;
        }
    }
    m_filter.displayData.name = m_name.data();
    m_filter.layerKey = toNativeGuid(filter.layerKey);
    m_filter.subLayerKey = toNativeGuid(filter.subLayerKey);
    m_filter.weight.type = FWP_UINT8;
    m_filter.weight.uint8 = filter.weight;
    m_filter.action.type = static_cast<FWP_ACTION_TYPE>(filter.action);
    // Without conditions, count and pointer keep their zeros from the memset, and the platform
    // applies such a filter to everything at its layer.
    if (!m_conditions.empty()) {
        m_filter.numFilterConditions = static_cast<UINT32>(m_conditions.size());
        m_filter.filterCondition = m_conditions.data();
    }
}

} // namespace zm::win32
