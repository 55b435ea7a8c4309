// DES enciphering with tables built at compile time from the tables of FIPS PUB 46-3.
//
// Words hold the standard's bit strings most significant bit first: bit k of a 64-bit block is
// bit (64 - k) of the word, bit k of a 32-bit half is bit (32 - k). The permutations IP and IP^-1
// become eight byte-indexed tables each, PC-1 eight tables indexed by the seven key bits of a key
// byte, PC-2 eight tables indexed by seven bits of C or D, and each S-box is merged with P into
// one 64-entry table, so that a round is eight lookups.
//
// A round waits on the one before it, so a single block leaves most of the processor idle;
// texts are enciphered a few blocks at a time, their rounds interleaved (ECB blocks are
// independent, so this changes nothing in the result).
#include "logquery/crypt/des_crypt.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "logquery/settings.h"

namespace logquery {
namespace {

constexpr int kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                         62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                         57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                         61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr int kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr int kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr int kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of C and D before each round, summed up.
constexpr int kTotalShift[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

constexpr int kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

using ByteTable = std::array<std::array<std::uint64_t, 256>, 8>;

// A 64-bit permutation (out bit j = in bit perm[j-1]) as one table per input byte.
constexpr ByteTable MakeByteTable(const std::array<int, 64>& perm) {
  ByteTable table{};
  for (int j = 1; j <= 64; ++j) {
    const int source = perm[j - 1] - 1;
    const int byte = source / 8;
    const int bitInByte = 7 - source % 8;
    for (int v = 0; v < 256; ++v) {
      if ((v >> bitInByte) & 1) table[byte][v] |= std::uint64_t{1} << (64 - j);
    }
  }
  return table;
}

constexpr std::array<int, 64> IpArray() {
  std::array<int, 64> ip{};
  for (int j = 0; j < 64; ++j) ip[j] = kIp[j];
  return ip;
}

constexpr std::array<int, 64> InverseIpArray() {
  std::array<int, 64> fp{};
  for (int j = 1; j <= 64; ++j) fp[kIp[j - 1] - 1] = j;
  return fp;
}

constexpr ByteTable kIpTable = MakeByteTable(IpArray());
constexpr ByteTable kFpTable = MakeByteTable(InverseIpArray());

// Table g: the 6-bit group g+1 of the expanded right half (its first bit as the top bit of
// the index) through S-box g+1 and P, as a 32-bit word.
constexpr std::array<std::array<std::uint32_t, 64>, 8> MakeSpTables() {
  std::array<std::array<std::uint32_t, 64>, 8> sp{};
  for (int g = 0; g < 8; ++g) {
    for (int v = 0; v < 64; ++v) {
      const int row = ((v >> 4) & 2) | (v & 1);
      const int column = (v >> 1) & 15;
      const int s = kSBox[g][row * 16 + column];
      std::uint32_t word = 0;
      for (int j = 1; j <= 32; ++j) {
        const int source = kP[j - 1];  // bit of the S-box output string
        if (source > 4 * g && source <= 4 * g + 4) {
          const int bit = (s >> (3 - (source - 4 * g - 1))) & 1;
          if (bit) word |= std::uint32_t{1} << (32 - j);
        }
      }
      sp[g][v] = word;
    }
  }
  return sp;
}

constexpr auto kSp = MakeSpTables();

// Where round-key bit j (1..48) lives in the packed pair: the high word holds the odd groups,
// the low word the even ones, each group a 6-bit field at 24, 16, 8 or 0.
constexpr std::uint64_t PackedRoundKeyBit(int j) {
  const int group = (j - 1) / 6;  // 0-based: even index = groups 1, 3, 5, 7
  const int bitInField = 5 - (j - 1) % 6;
  const int fieldOffset = 24 - 8 * (group / 2);
  const int shift = fieldOffset + bitInField + (group % 2 == 0 ? 32 : 0);
  return std::uint64_t{1} << shift;
}

// PC-1 per key byte: the seven key bits of byte b (its parity bit dropped, value >> 1) give
// their contribution to C (bits 55..28 of the result) and D (bits 27..0).
constexpr std::array<std::array<std::uint64_t, 128>, 8> MakePc1Tables() {
  std::array<std::array<std::uint64_t, 128>, 8> table{};
  for (int j = 1; j <= 56; ++j) {
    const int source = kPc1[j - 1] - 1;
    const int byte = source / 8;
    const int bitInByte = 7 - source % 8;  // never 0: the parity bits are not selected
    for (int v = 0; v < 128; ++v) {
      if (((v << 1) >> bitInByte) & 1) table[byte][v] |= std::uint64_t{1} << (56 - j);
    }
  }
  return table;
}

constexpr auto kPc1Table = MakePc1Tables();

// PC-2 per seven bits of the shifted registers: tables 0-3 take C bits 1-7, 8-14, 15-21,
// 22-28 and tables 4-7 the same bits of D, each answering the packed round-key bits.
constexpr std::array<std::array<std::uint64_t, 128>, 8> MakePc2Tables() {
  std::array<std::array<std::uint64_t, 128>, 8> table{};
  for (int j = 1; j <= 48; ++j) {
    const int source = kPc2[j - 1] - 1;  // 0..55 over C then D
    const int chunk = source / 7;
    const int bitInChunk = 6 - source % 7;
    for (int v = 0; v < 128; ++v) {
      if ((v >> bitInChunk) & 1) table[chunk][v] |= PackedRoundKeyBit(j);
    }
  }
  return table;
}

constexpr auto kPc2Table = MakePc2Tables();

constexpr std::uint32_t kMask28 = (std::uint32_t{1} << 28) - 1;

constexpr std::uint32_t Rotl28(std::uint32_t value, int count) {
  return ((value << count) | (value >> (28 - count))) & kMask28;
}

inline std::uint64_t Permute(const ByteTable& table, std::uint64_t word) {
  return table[0][word >> 56] | table[1][(word >> 48) & 0xFF] | table[2][(word >> 40) & 0xFF] |
         table[3][(word >> 32) & 0xFF] | table[4][(word >> 24) & 0xFF] |
         table[5][(word >> 16) & 0xFF] | table[6][(word >> 8) & 0xFF] | table[7][word & 0xFF];
}

inline std::uint64_t LoadBigEndian(const std::uint8_t* bytes) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = (word << 8) | bytes[i];
  return word;
}

inline void StoreBigEndian(std::uint64_t word, std::uint8_t* bytes) {
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(word);
    word >>= 8;
  }
}

constexpr std::array<char, 512> MakeHexPairs() {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<char, 512> pairs{};
  for (int v = 0; v < 256; ++v) {
    pairs[2 * v] = kDigits[v >> 4];
    pairs[2 * v + 1] = kDigits[v & 15];
  }
  return pairs;
}

constexpr auto kHexPairs = MakeHexPairs();

// The round function: rotating the half right by 3 lines the expanded groups 1, 3, 5, 7 up at
// bits 24, 16, 8, 0; rotating it left by 1 does the same for groups 2, 4, 6, 8.
template <typename RoundKey>
inline std::uint32_t RoundFunction(std::uint32_t half, const RoundKey& key) {
  const std::uint32_t odd = std::rotr(half, 3) ^ key.odd;
  const std::uint32_t even = std::rotl(half, 1) ^ key.even;
  return kSp[0][(odd >> 24) & 63] ^ kSp[2][(odd >> 16) & 63] ^ kSp[4][(odd >> 8) & 63] ^
         kSp[6][odd & 63] ^ kSp[1][(even >> 24) & 63] ^ kSp[3][(even >> 16) & 63] ^
         kSp[5][(even >> 8) & 63] ^ kSp[7][even & 63];
}

// Enciphers kLanes blocks side by side; the lanes never mix. The lane loops must be unrolled
// for the halves to live in registers, which -O2 does not do by itself.
template <std::size_t kLanes, typename RoundKeys>
inline void EncipherWords(const RoundKeys& keys, std::uint64_t* words) {
  std::uint32_t left[kLanes];
  std::uint32_t right[kLanes];
#pragma GCC unroll 4
  for (std::size_t n = 0; n < kLanes; ++n) {
    const std::uint64_t ip = Permute(kIpTable, words[n]);
    left[n] = static_cast<std::uint32_t>(ip >> 32);
    right[n] = static_cast<std::uint32_t>(ip);
  }
  for (int round = 0; round < 16; round += 2) {
#pragma GCC unroll 4
    for (std::size_t n = 0; n < kLanes; ++n) left[n] ^= RoundFunction(right[n], keys[round]);
#pragma GCC unroll 4
    for (std::size_t n = 0; n < kLanes; ++n) right[n] ^= RoundFunction(left[n], keys[round + 1]);
  }
  // The halves are not swapped after the last round: the output permutation takes R16 L16.
#pragma GCC unroll 4
  for (std::size_t n = 0; n < kLanes; ++n) {
    words[n] = Permute(kFpTable, (std::uint64_t{right[n]} << 32) | left[n]);
  }
}

inline void AppendHex(std::uint64_t word, char* out) {
  for (int shift = 56; shift >= 0; shift -= 8, out += 2) {
    std::memcpy(out, &kHexPairs[2 * ((word >> shift) & 0xFF)], 2);
  }
}

inline std::uint64_t KeyWord(const TUDesCrypt::Bytes8& key) { return LoadBigEndian(key.data()); }

}  // namespace

TUDesCrypt::Bytes8 TUDesCrypt::MakeKeyBytes(std::string_view keyText) {
  Bytes8 key{};
  for (std::size_t i = 0; i < keyText.size(); ++i) {
    // Position i + 1 counted from 1 lands on key byte (i + 1) mod 8.
    key[(i + 1) % 8] =
        static_cast<std::uint8_t>(key[(i + 1) % 8] + static_cast<std::uint8_t>(keyText[i]));
  }
  return key;
}

void TUDesCrypt::ComputeRoundKeys(std::uint64_t key, RoundKeys& roundKeys) {
  std::uint64_t cd = 0;
  for (int b = 0; b < 8; ++b) cd |= kPc1Table[b][((key >> (56 - 8 * b)) & 0xFF) >> 1];
  const auto c0 = static_cast<std::uint32_t>(cd >> 28) & kMask28;
  const auto d0 = static_cast<std::uint32_t>(cd) & kMask28;
  for (int round = 0; round < 16; ++round) {
    const std::uint32_t c = Rotl28(c0, kTotalShift[round] % 28);
    const std::uint32_t d = Rotl28(d0, kTotalShift[round] % 28);
    const std::uint64_t packed = kPc2Table[0][c >> 21] | kPc2Table[1][(c >> 14) & 127] |
                                 kPc2Table[2][(c >> 7) & 127] | kPc2Table[3][c & 127] |
                                 kPc2Table[4][d >> 21] | kPc2Table[5][(d >> 14) & 127] |
                                 kPc2Table[6][(d >> 7) & 127] | kPc2Table[7][d & 127];
    roundKeys[round].odd = static_cast<std::uint32_t>(packed >> 32);
    roundKeys[round].even = static_cast<std::uint32_t>(packed);
  }
}

const TUDesCrypt::RoundKeys& TUDesCrypt::ThreadRoundKeys(std::uint64_t key) {
  struct Entry {
    std::uint64_t key = 0;
    RoundKeys roundKeys{};
  };
  // Starts valid: the zero key has all-zero round keys. Constant-initialised and trivially
  // destructible, so a thread pays no guard or exit handler for it.
  thread_local Entry last;
  if (last.key != key) {
    ComputeRoundKeys(key, last.roundKeys);
    last.key = key;
  }
  return last.roundKeys;
}

void TUDesCrypt::ScheduleKeys(const Bytes8& key) {
  key_ = KeyWord(key);
  ComputeRoundKeys(key_, roundKeys_);
}

TUDesCrypt::Bytes8 TUDesCrypt::EncryptBlock(const Bytes8& block) const {
  std::uint64_t word = LoadBigEndian(block.data());
  EncipherWords<1>(roundKeys_, &word);
  Bytes8 out{};
  StoreBigEndian(word, out.data());
  return out;
}

TUDesCrypt::Bytes8 TUDesCrypt::DecryptBlock(const Bytes8& block) const {
  RoundKeys reversed;
  for (std::size_t round = 0; round < reversed.size(); ++round) {
    reversed[round] = roundKeys_[reversed.size() - 1 - round];
  }
  std::uint64_t word = LoadBigEndian(block.data());
  EncipherWords<1>(reversed, &word);
  Bytes8 out{};
  StoreBigEndian(word, out.data());
  return out;
}

std::string TUDesCrypt::EncryptTextWithKey(std::string_view text, std::string_view keyText) {
  const std::uint64_t key = KeyWord(MakeKeyBytes(keyText));
  if (key != key_) {
    roundKeys_ = ThreadRoundKeys(key);
    key_ = key;
  }
  const std::size_t blocks = std::max<std::size_t>(1, (text.size() + 7) / 8);
  std::string result(blocks * 16, '\0');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  char* out = result.data();
  // Whole blocks of the text first, kLanes at a time; the rest (fewer than kLanes blocks, the
  // last one zero-padded) goes through a small buffer.
  constexpr std::size_t kLanes = 2;
  std::size_t block = 0;
  for (; 8 * (block + kLanes) <= text.size(); block += kLanes, out += 16 * kLanes) {
    std::uint64_t words[kLanes];
    for (std::size_t n = 0; n < kLanes; ++n) words[n] = LoadBigEndian(bytes + 8 * (block + n));
    EncipherWords<kLanes>(roundKeys_, words);
    for (std::size_t n = 0; n < kLanes; ++n) AppendHex(words[n], out + 16 * n);
  }
  if (block < blocks) {
    std::uint8_t tail[8 * kLanes] = {};
    if (text.size() > 8 * block) std::memcpy(tail, bytes + 8 * block, text.size() - 8 * block);
    std::uint64_t words[kLanes];
    for (std::size_t n = 0; n < kLanes; ++n) words[n] = LoadBigEndian(tail + 8 * n);
    EncipherWords<kLanes>(roundKeys_, words);
    for (std::size_t n = 0; block + n < blocks; ++n) AppendHex(words[n], out + 16 * n);
  }
  return result;
}

std::string TUDesCrypt::EncryptText(std::string_view text) {
  return EncryptTextWithKey(text, core::SettingValue(kCipherKeyText));
}

}  // namespace logquery
