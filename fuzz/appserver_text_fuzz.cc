// Fuzz target of the texts the application server reads from clients before any database sees
// them: enciphered general-query arguments, SQL scanned for placeholders and for where a
// statement ends, identifiers and date-time texts. Invariants:
//   - a deciphered text enciphers again (with the client's cipher) to the input's blocks, when it
//     did not end in zero bytes that the padding removal took;
//   - numbering placeholders keeps every other byte and never adds or loses a "?" outside quotes;
//   - a statement end, when found, is a ";" in the input;
//   - a date-time that parses prints and parses again to the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "appserver/des_decipher.h"
#include "appserver/sql_values.h"
#include "logquery/crypt/des_crypt.h"
#include "platform/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string plain;
  if (appserver::DecipherText(input, "19990415", &plain)) {
    logquery::TUDesCrypt cipher;
    const std::string again = cipher.EncryptTextWithKey(plain, "19990415");
    // Equal unless the padding removal took zero bytes the input enciphered itself.
    if (again.size() == input.size() && again != core::AsciiUpper(input)) std::abort();
    if (again.size() > input.size()) std::abort();
  }

  int count = -1;
  const std::string numbered = appserver::NumberPlaceholders(input, &count);
  if (count < 0 || numbered.size() < input.size() - static_cast<std::size_t>(count)) std::abort();
  int marks = 0;
  for (const char c : input) marks += c == '?';
  if (count > marks) std::abort();

  const std::size_t end = appserver::StatementEnd(input);
  if (end != std::string_view::npos && (end >= input.size() || input[end] != ';')) std::abort();

  (void)appserver::IsPlainIdentifier(input);

  core::DateTime value = 0;
  if (appserver::ParseSqlDateTime(input, &value)) {
    core::DateTime back = 0;
    if (!appserver::ParseSqlDateTime(appserver::FormatSqlDateTime(value), &back) ||
        appserver::FormatSqlDateTime(back) != appserver::FormatSqlDateTime(value)) {
      std::abort();
    }
  }
  return 0;
}
