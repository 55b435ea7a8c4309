// Values between the database layer and the rest of the server: the text form in which
// date-times are stored and bound ('YYYY-MM-DD HH:MM:SS', which sorts and compares as text the
// way the client's condition literals expect), and placeholder rewriting for PostgreSQL.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/date_time.h"

namespace appserver {

// 'YYYY-MM-DD HH:MM:SS', with ".mmm" appended only when the value has milliseconds.
std::string FormatSqlDateTime(core::DateTime value);
// Reads 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM[:SS[.f...]]' (also with "T" between date and time, as
// PostgreSQL never writes but people do); false on anything else.
[[nodiscard]] bool ParseSqlDateTime(std::string_view text, core::DateTime* value);

// The SQL with every "?" outside string literals, quoted identifiers and comments replaced by
// $1, $2, ... in order; `count` receives the number of placeholders.
std::string NumberPlaceholders(std::string_view sql, int* count);

// The position of the first ";" outside string literals, quoted identifiers and comments, or
// npos: where a statement ends and anything after it would begin.
std::size_t StatementEnd(std::string_view sql);

// True when `name` is an SQL identifier we accept where a client names a table or column:
// a letter or "_" first, then letters, digits or "_", at most 63 bytes (PostgreSQL's limit).
bool IsPlainIdentifier(std::string_view name);

}  // namespace appserver
