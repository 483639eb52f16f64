#pragma once

// The native structures of one sublayer or filter, built from the plain
// values: every structure starts zeroed and only the fields the guard names
// are set. Valid while the object lives.

#include "platform/win32/filtering_platform.h"

#include <windows.h>

#include <fwpmu.h>

#include <string>
#include <vector>

namespace zm::win32 {

GUID toNativeGuid(const WfpGuid& guid);

class NativeSublayer {
public:
    explicit NativeSublayer(const WfpSublayer& sublayer);
    NativeSublayer(const NativeSublayer&) = delete;
    NativeSublayer& operator=(const NativeSublayer&) = delete;

    const FWPM_SUBLAYER0& get() const { return m_sublayer; }

private:
    std::wstring m_name;
    FWPM_SUBLAYER0 m_sublayer;
};

class NativeFilter {
public:
    explicit NativeFilter(const WfpFilter& filter);
    NativeFilter(const NativeFilter&) = delete;
    NativeFilter& operator=(const NativeFilter&) = delete;

    const FWPM_FILTER0& get() const { return m_filter; }

private:
    std::wstring m_name;
    std::vector<FWPM_FILTER_CONDITION0> m_conditions;
    std::vector<UINT64> m_wideValues; // FWP_UINT64 values are passed by address
    FWPM_FILTER0 m_filter;
};

} // namespace zm::win32
