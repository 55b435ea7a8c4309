// The operations this server answers itself (the class operations 302 to 306 and 319 are
// registered by RegisterClassOperations):
//   Icomm 900 Login, 901 Logout, 307 probe, 329 server date, 301 client SQL, 323 new key value,
//   326 named query, 330 workflow status, 333 operation log, 334 system log, 341 print stamp;
//   IGeneral 309 probe, 316 log clearing, 349 general query.
// Texts arrive as UTF-16, live in the database as UTF-8 and leave in packets in the deployment
// code page (ServerSettings::codePage).
//
// Thread safety: handlers run concurrently, each on its own CallContext.
#pragma once

#include <cstdint>
#include <string>

#include "appserver/database.h"
#include "appserver/operations.h"

namespace appserver {

void RegisterServerOperations(OperationTable& table);

// The next value of the key generator of (class, property): never the same number twice, also
// across processes on one database (one atomic UPDATE ... RETURNING). A pair seen for the first
// time starts after `start`.
[[nodiscard]] bool NextKeyValue(Database& db, std::int32_t classId, std::int32_t propertyId,
                                std::int64_t start, std::int64_t* value, std::string* error);

// Writes a log row of type "E" (system) or "P" (operation) for the session.
[[nodiscard]] bool WriteLogRow(Database& db, const Session& session, const std::string& type,
                               const std::string& position, const std::string& content,
                               std::string* error);

}  // namespace appserver
