#pragma once

#include "core/network/signer/signature_headers.h"
#include "features/common/data/page.h"

namespace zm::data {

// "limit" = 20 and, after the first page, "cursor".
inline QueryMap pageQuery(const std::optional<QString>& cursor) {
    QueryMap query{{QStringLiteral("limit"), {QString::number(kPageSize)}}};
    if (cursor)
        query[QStringLiteral("cursor")] = {*cursor};
    return query;
}

} // namespace zm::data
