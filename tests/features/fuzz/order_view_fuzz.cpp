// Service order objects: any input either parses or fails with FormatError;
// anything else escaping (a JSON type error, a crash) is a fault.
#include "core/async/virtual_clock.h"
#include "features/orders/data/order_view.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto doc = zm::json::tryParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc)
        return 0;
    try {
        const auto order = zm::orders::OrderView::fromJson(*doc);
        if (order.addressProof && order.receiveAddress && order.network) {
            static const zm::VirtualClock clock;
            order.addressProof->verify(*order.receiveAddress, *order.network, clock);
        }
        (void)order.isFinal();
    } catch (const zm::FormatError&) {
    }
    return 0;
}
