// The class operations of the Icomm object: descriptors (302), reads and searches built from the
// descriptor a client sends (303, 304), saving change packets (305, 306) and the refresh of a
// saved record's time stamp (319).
//
// Contract of the SQL they run:
//   - identifiers (table and column names) never come from client text: the class is looked up
//     by number in the stored metadata, and every column a client names must be a property of
//     that class; stored names are checked to be plain identifiers as well;
//   - the SELECT of 303/304 carries the client's condition, order, FromText and property
//     conditions, so it runs only through Database::QueryClient (one read-only statement under
//     the server's limits);
//   - change packets are applied with bound parameters by the class's key columns, each call in
//     one transaction (306: every packet of the call, all or nothing); classes whose metadata
//     marks them read-only refuse saving.
// Errors of 302 to 306 come back as a wide-string result (the client raises it); a malformed call
// and the errors of 319 are refused with OperationError.
//
// Thread safety: the handlers keep no state; each call uses its own CallContext.
#pragma once

#include <cstdint>
#include <string_view>

#include "appserver/operations.h"

namespace appserver {

// Adds 302, 303, 304, 305, 306 and 319 to the Icomm operations of the table.
void RegisterClassOperations(OperationTable& table);

// The Icomm operation numbers.
inline constexpr std::int32_t kOpGetClassDesc = 302;
inline constexpr std::int32_t kOpReadClass = 303;
inline constexpr std::int32_t kOpSearchClass = 304;
inline constexpr std::int32_t kOpSaveClass = 305;
inline constexpr std::int32_t kOpSaveClasses = 306;
inline constexpr std::int32_t kOpRefreshStamp = 319;

// The column list of 304 that asks for the timing answer.
inline constexpr std::string_view kTimingColumns = "@TIME@";

}  // namespace appserver
