#pragma once

#include "core/json/json.h"
#include "zm/build_config.h"

#include <QString>

#include <optional>
#include <span>

namespace zm {
class Clock;
}

namespace zm::orders {

using AddressProofKeys = std::span<const config::AddressProofKey>;

// The build's table of address-proof keys.
AddressProofKeys configuredAddressProofKeys();
// At least one key of the table is not empty.
bool anyAddressProofKeyConfigured(AddressProofKeys keys = configuredAddressProofKeys());

// The service's Ed25519 signature over an order's receiving address.
struct AddressProof {
    QString keyId;
    qint64 validUntil = 0; // Unix seconds, the last second of validity
    QString signature;     // base64url of 64 bytes, trailing "=" optional

    // No proof for JSON null (pass null for a missing value); an object must
    // carry all three keys. Throws FormatError(message).
    static std::optional<AddressProof> fromJson(const json::Json& value, const QString& message);

    // "zomel-addr-v1|" network "|" address "|" validUntil.
    static QString message(const QString& network, const QString& address, qint64 validUntil);

    // True only when a configured key of `keyId` signed this address on this
    // network and the proof is still valid on the device clock. Never throws.
    bool verify(const QString& address, const QString& network, const Clock& clock,
                AddressProofKeys keys = configuredAddressProofKeys()) const;
};

} // namespace zm::orders
