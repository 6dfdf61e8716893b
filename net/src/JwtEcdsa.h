#pragma once

// ECDSA signatures of JSON web tokens are the fixed-width concatenation r||s
// (each integer left-padded to the curve's order size); OpenSSL signs and
// verifies the DER sequence of the two integers.

#include <cstdint>
#include <vector>

struct evp_pkey_st;

namespace qz::jwt::impl {

/// True when the key is of the algorithm's family (RSA for RS*, EC for ES*):
/// a key never signs or checks a token of the other family.
bool KeyFitsAlg(const evp_pkey_st* key, int alg);
/// Bytes of one integer for the key's curve (32, 48, 66); 0 when not EC.
std::size_t EcdsaIntegerSize(const evp_pkey_st* key);
/// DER to r||s of 2 * size bytes; false for a malformed or oversized input.
bool EcdsaDerToRaw(const std::vector<std::uint8_t>& der, std::size_t size,
                   std::vector<std::uint8_t>& raw);
/// r||s to DER; false unless the input holds exactly 2 * size bytes.
bool EcdsaRawToDer(const std::vector<std::uint8_t>& raw, std::size_t size,
                   std::vector<std::uint8_t>& der);

} // namespace qz::jwt::impl
