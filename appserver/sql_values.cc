// Date-time texts and placeholder numbering of the database layer.
#include "appserver/sql_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace appserver {
namespace {

// Reads exactly count ASCII digits starting at pos; on running past the end or on a non-digit it
// returns false and leaves *value untouched. For "x0420", pos 1 and count 4, the value is 420.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int* value) {
  if (pos + count > text.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

std::string FormatSqlDateTime(core::DateTime value) {
  const core::DateParts p = core::DecodeDateTime(value);
  char buffer[40];
  // Milliseconds are written only when non-zero, so values in whole seconds keep the plain
  // 19-character form.
  if (p.millisecond != 0) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month,
                  p.day, p.hour, p.minute, p.second, p.millisecond);
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                  p.hour, p.minute, p.second);
  }
  return buffer;
}

bool ParseSqlDateTime(std::string_view text, core::DateTime* value) {
  core::DateParts p;
  // The first Digits call already proves that four characters exist, and the size check guards the
  // reads of positions 4 and 7.
  if (!Digits(text, 0, 4, &p.year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !Digits(text, 5, 2, &p.month) || !Digits(text, 8, 2, &p.day)) {
    return false;
  }
  p.hour = p.minute = p.second = p.millisecond = 0;
  std::size_t pos = 10;
  if (pos < text.size()) {
    // After the date come a space or T at 10, the hour at 11-12, a colon at 13 and the minutes at
    // 14-15; the size check keeps the read of text[13] in range.
    if ((text[pos] != ' ' && text[pos] != 'T') || !Digits(text, pos + 1, 2, &p.hour) ||
        pos + 3 >= text.size() || text[pos + 3] != ':' || !Digits(text, pos + 4, 2, &p.minute)) {
      return false;
    }
    pos += 6;
    if (pos < text.size()) {
      if (text[pos] != ':' || !Digits(text, pos + 1, 2, &p.second)) return false;
      pos += 3;
      if (pos < text.size()) {
        if (text[pos] != '.' || pos + 1 >= text.size()) return false;
        // Fractions beyond milliseconds (PostgreSQL keeps microseconds) are rounded away.
        double fraction = 0, scale = 0.1;
        for (++pos; pos < text.size(); ++pos, scale /= 10) {
          if (text[pos] < '0' || text[pos] > '9') return false;
          fraction += (text[pos] - '0') * scale;
        }
        // ".1234567" sums to 0.1234567 and gives 123; ".9996" rounds to 1000, which the next line
        // holds at 999.
        p.millisecond = static_cast<int>(std::lround(fraction * 1000));
        if (p.millisecond > 999) p.millisecond = 999;
      }
    }
  }
  // The parts are checked here only as digits; whether they form a valid date-time is left to
  // core::TryEncodeDateTime.
  return core::TryEncodeDateTime(p, value);
}

namespace {

// Walks the SQL and calls `code` for every character outside literals, quoted identifiers and
// comments, `other` for the spans it skips; `code` answers false to stop.
template <typename Code, typename Other>
void ScanSql(std::string_view sql, Code code, Other other) {
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    std::size_t stop = i;
    if (c == '\'' || c == '"') {
      // Quoted text or identifier; a doubled quote stays inside.
      for (stop = i + 1; stop < sql.size(); ++stop) {
        if (sql[stop] == c) {
          if (stop + 1 < sql.size() && sql[stop + 1] == c) {
            ++stop;
            continue;
          }
          break;
        }
      }
      // stop is the closing quote, so one past it includes the quote; an unterminated quote runs
      // to the end of the text.
      stop = std::min(stop + 1, sql.size());
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      // A line comment ends before its newline, so the newline itself goes to code.
      const std::size_t end = sql.find('\n', i);
      stop = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      stop = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      if (!code(i)) return;
      continue;
    }
    other(sql.substr(i, stop - i));
    // The value is stop - 1 because the loop's increment then moves on to stop.
    i = stop - 1;
  }
}

}  // namespace

// For "SELECT '?', ? FROM t WHERE a = ?" the result is "SELECT '?', $1 FROM t WHERE a = $2", with
// count 2.
std::string NumberPlaceholders(std::string_view sql, int* count) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  ScanSql(
      sql,
      [&](std::size_t i) {
        if (sql[i] == '?') {
          out += '$';
          out += std::to_string(++n);
        } else {
          out += sql[i];
        }
        return true;
      },
      [&](std::string_view skipped) { out.append(skipped); });
  *count = n;
  return out;
}

std::size_t StatementEnd(std::string_view sql) {
  std::size_t end = std::string_view::npos;
  ScanSql(
      sql,
      [&](std::size_t i) {
        // Returning false stops the scan at the first ';', so the text after it is never walked.
        if (sql[i] != ';') return true;
        end = i;
        return false;
      },
      [](std::string_view) {});
  return end;
}

// Only ASCII letters count: "_t1" passes and "1t" fails.
bool IsPlainIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  const auto letter = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  if (!letter(name[0])) return false;
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace appserver
