#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace zm::standin {

// Signs receiving addresses the way the service's fund keys do: Ed25519 over
// "zomel-addr-v1|" network "|" address "|" valid-until. The stand-in signs
// with its own test key only (key id "standin-dev-1"), which only the dev
// configuration trusts.
class AddressSigner {
public:
    // Reads an Ed25519 private key in PEM; throws std::runtime_error.
    static AddressSigner fromPemFile(const std::filesystem::path& file, std::string keyId);
    // The stand-in's test key, from its folder in the source tree.
    static AddressSigner standinTestKey();

    AddressSigner(AddressSigner&&) noexcept;
    ~AddressSigner();

    const std::string& keyId() const { return m_keyId; }
    // base64url of the signature, without padding.
    std::string sign(const std::string& network, const std::string& address, std::int64_t validUntil) const;

private:
    AddressSigner(EVP_PKEY* key, std::string keyId);

    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;
    std::string m_keyId;
};

} // namespace zm::standin
