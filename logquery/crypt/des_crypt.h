// TUDesCrypt: the DES text cipher with which the module enciphers the text arguments of the
// general query; the application server deciphers them with the same key text.
//
// The block cipher is the Data Encryption Standard (FIPS PUB 46-3), in electronic codebook mode: no
// chaining, no initialisation vector. Bytes map to the standard's bit strings most significant bit
// first (bit 1 is the top bit of byte 0); the low bit of every key byte is a parity position and
// never affects the result.
//
// Texts are byte strings (the host code page text of the argument). A text is cut into 8-byte
// blocks as it stands, the last block padded with zero bytes only, and at least one block is
// enciphered, so an empty text gives one enciphered zero block. Each enciphered byte becomes two
// upper-case hexadecimal digits: the result has 16 digits per block.
//
// Contract: an object holds the round keys of the last key it was given (all zero, that is the
// zero key, until the first) and serves one caller at a time; distinct objects need no lock.
// `EncryptTextWithKey` leaves the round keys of its key text in the object, as if it had called
// `ScheduleKeys`, but the schedule itself is computed only when the folded key differs from the
// one the object holds and from the last one computed on the calling thread: the module makes a
// fresh object for every text under a key text that changes only with its setting. The per-thread
// copy needs no lock, and any thread may call. `EncryptText` reads the setting on every call, so
// a changed setting takes effect with the next text. Copying an object copies its round keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace logquery {

class TUDesCrypt {
 public:
  using Bytes8 = std::array<std::uint8_t, 8>;

  // `EncryptTextWithKey`(text, key text of the deployment, setting SL_CIPHER_KEY_TEXT).
  std::string EncryptText(std::string_view text);

  // Enciphers a byte text under a key text: upper-case hexadecimal, 16 digits per block.
  std::string EncryptTextWithKey(std::string_view text, std::string_view keyText);

  // Folds a key text of any length into a DES key: byte i of the text (counting from 1) is
  // added, modulo 256, onto key byte (i mod 8). An eight-byte text k1..k8 gives k8 k1 .. k7.
  static Bytes8 MakeKeyBytes(std::string_view keyText);

  // Computes the 16 round keys of `key` into the object.
  void ScheduleKeys(const Bytes8& key);

  // Enciphers one block with the round keys in the object.
  Bytes8 EncryptBlock(const Bytes8& block) const;
  // The inverse of EncryptBlock (the rounds with their keys in reverse order), for the
  // application server, which deciphers what the module enciphers.
  Bytes8 DecryptBlock(const Bytes8& block) const;

 private:
  // One 48-bit round key, split into the S-box groups 1, 3, 5, 7 (`odd`) and 2, 4, 6, 8
  // (`even`), each group a 6-bit field at bit 24, 16, 8, 0, which is where the round function
  // finds the matching expanded bits of the right half.
  struct RoundKey {
    std::uint32_t odd = 0;
    std::uint32_t even = 0;
  };
  using RoundKeys = std::array<RoundKey, 16>;

  static void ComputeRoundKeys(std::uint64_t key, RoundKeys& roundKeys);
  // The round keys of `key` from the calling thread's last schedule, computed on a miss.
  static const RoundKeys& ThreadRoundKeys(std::uint64_t key);

  RoundKeys roundKeys_{};
  // The key bytes (as a big-endian word) that `roundKeys_` belong to.
  std::uint64_t key_ = 0;
};

}  // namespace logquery
