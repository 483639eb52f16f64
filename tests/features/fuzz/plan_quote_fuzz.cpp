// Plan lists, single plans and quotes: any input either parses or fails with
// FormatError; anything else escaping is a fault.
#include "features/plans/data/plan_item.h"
#include "features/plans/data/quote_result.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = zm::json::tryParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc)
        return 0;
    const auto attempt = [](auto parse) {
        try {
            parse();
        } catch (const zm::FormatError&) {
        }
    };
    attempt([&] { zm::plans::parsePlanList(*doc); });
    attempt([&] { zm::plans::PlanItem::fromJson(*doc); });
    attempt([&] { zm::plans::QuoteResult::fromJson(*doc); });
    return 0;
}
