// Start-up of a server process: schema, metadata, demo data and operations in one place, so
// that the program, the tests and the benchmarks start the same server.
#include "appserver/server_setup.h"

#include "appserver/class_operations.h"
#include "appserver/demo_data.h"
#include "appserver/metadata.h"
#include "appserver/schema.h"
#include "appserver/server_operations.h"

namespace appserver {

bool PrepareDatabase(Database& db, const ServerSettings& settings, bool demo, bool* demoInserted,
                     std::string* error) {
  bool inserted = false;
  // The metadata tables come after the server's: on PostgreSQL the client role's default
  // privileges, set with the server's tables, then cover them too.
  if (!CreateSchema(db, error) || !CreateMetadataSchema(db, error)) return false;
  if (demo) {
    if (!InsertDemoData(db, settings, &inserted, error)) return false;
    if (inserted && !InsertDemoMetadata(db, error)) return false;
  }
  if (demoInserted != nullptr) *demoInserted = inserted;
  return true;
}

void RegisterAllOperations(OperationTable& table) {
  RegisterServerOperations(table);
  RegisterClassOperations(table);
}

}  // namespace appserver
