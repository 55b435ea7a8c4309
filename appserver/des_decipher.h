// Deciphering the general-query arguments: the inverse of the client's DES text cipher
// (logquery/crypt/des_crypt.h), which enciphers a byte text in 8-byte blocks (electronic codebook
// mode, FIPS PUB 46-3, the last block padded with zero bytes) and writes each enciphered byte as
// two upper-case hexadecimal digits.
//
// The client adds no length, so the padding is recovered by dropping the zero bytes at the end
// of the last block; the texts it enciphers (login identifiers, table and column names,
// conditions) never end in a zero byte, so nothing of theirs is lost.
//
// Thread safety: pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace appserver {

using DesBlock = std::array<std::uint8_t, 8>;

// One block deciphered under a DES key (the low bit of each key byte is parity and ignored).
DesBlock DesDecryptBlock(const DesBlock& key, const DesBlock& block);
// One block enciphered, for the tests of the inverse.
DesBlock DesEncryptBlock(const DesBlock& key, const DesBlock& block);

// The byte text behind `hex` (16 hexadecimal digits per block, either case) under the key text
// folded as the client folds it; false when `hex` is empty, not a whole number of blocks or
// holds a non-hexadecimal character.
[[nodiscard]] bool DecipherText(std::string_view hex, std::string_view keyText, std::string* text);

}  // namespace appserver
