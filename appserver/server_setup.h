// Everything a server process does before it serves: the tables of the server and of the class
// metadata, the demo data of both when asked, and the full operation table (the server's own
// operations and the class operations).
//
// Thread safety: run on one connection before the workers start.
#pragma once

#include <string>

#include "appserver/database.h"
#include "appserver/operations.h"
#include "appserver/settings.h"

namespace appserver {

// Creates what is missing of the schema; with `demo`, fills an empty database with the demo data
// and the demo metadata. `demoInserted` (may be null) tells whether the demo data went in.
[[nodiscard]] bool PrepareDatabase(Database& db, const ServerSettings& settings, bool demo,
                                   bool* demoInserted, std::string* error);

// Registers every operation the server answers.
void RegisterAllOperations(OperationTable& table);

}  // namespace appserver
