// Deciphering with the module's own DES block cipher (logquery/crypt), run backwards.
#include "appserver/des_decipher.h"

#include "logquery/crypt/des_crypt.h"

namespace appserver {
namespace {

// Wraps the logquery DES cipher for single blocks in either direction and for whole hexadecimal
// texts. Each call schedules a fresh cipher from its key, so calls share no state. DecipherText
// parses 16 digits per block with HexDigit, deciphers each block and strips trailing zero bytes.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

DesBlock DesDecryptBlock(const DesBlock& key, const DesBlock& block) {
  logquery::TUDesCrypt cipher;
  cipher.ScheduleKeys(key);
  return cipher.DecryptBlock(block);
}

DesBlock DesEncryptBlock(const DesBlock& key, const DesBlock& block) {
  logquery::TUDesCrypt cipher;
  cipher.ScheduleKeys(key);
  return cipher.EncryptBlock(block);
}

bool DecipherText(std::string_view hex, std::string_view keyText, std::string* text) {
  // For example, 32 digits are two blocks, while 20 digits are rejected before any key is
  // scheduled.
  if (hex.empty() || hex.size() % 16 != 0) return false;
  logquery::TUDesCrypt cipher;
  cipher.ScheduleKeys(logquery::TUDesCrypt::MakeKeyBytes(keyText));
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t pos = 0; pos < hex.size(); pos += 16) {
    DesBlock block{};
    for (std::size_t i = 0; i < 8; ++i) {
      const int high = HexDigit(hex[pos + 2 * i]);
      const int low = HexDigit(hex[pos + 2 * i + 1]);
      // One non-hexadecimal character rejects the whole text and leaves *text untouched.
      if (high < 0 || low < 0) return false;
      block[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    const DesBlock plain = cipher.DecryptBlock(block);
    out.append(reinterpret_cast<const char*>(plain.data()), plain.size());
  }
  while (!out.empty() && out.back() == '\0') out.pop_back();
  *text = std::move(out);
  return true;
}

}  // namespace appserver
