#pragma once

#include <array>

namespace zm {

// 32 big-endian bytes of a scalar modulo the order n of the P-256 group.
using P256Scalar = std::array<unsigned char, 32>;

// k⁻¹ mod n for 0 < k < n. Its running time and memory accesses do not
// depend on k, so it may take a secret nonce; the caller wipes the result.
P256Scalar p256InverseModOrder(const P256Scalar& k);

} // namespace zm
