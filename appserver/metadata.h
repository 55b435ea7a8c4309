// Server metadata: the tables that hold class and property descriptors (with captions per
// language kind), enumerations and expression texts, the demo descriptors of the classes the log
// module uses, and the loading of one class as a TSysClassDesc.
//
// Language kinds (TEnumLangType): 0 default, 1 PRC, 2 USA, 3 TW. A caption missing for the asked
// kind falls back to kind 0. Texts are UTF-8 in the database; a loaded descriptor holds them in
// the deployment code page it was asked for.
//
// Besides the descriptors, a class carries a flag of its own that never travels: `ReadOnly`
// classes refuse every change packet (the log, users and group memberships are maintained by the
// server itself, not through saving).
//
// Thread safety: functions use only the Database they are given (one per thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "logquery/entity/class_desc.h"

namespace appserver {

class Database;

// Language kinds of captions.
enum class TEnumLangType : std::uint8_t { kDefault = 0, kPrc = 1, kUsa = 2, kTw = 3 };

// Creates the metadata tables and the tables of classes 7 (saved search conditions), 1023
// (print formats) and 3001 (the demo sales bills) when missing; safe to call on every start.
[[nodiscard]] bool CreateMetadataSchema(Database& db, std::string* error);

// Writes the demo descriptors of classes 7, 1017, 1023, 2002, 2005 and 3001, their enumerations
// and a few rows of classes 7 and 1023 (the print formats of the log and the sales bill
// screens), replacing earlier demo metadata of those classes.
[[nodiscard]] bool InsertDemoMetadata(Database& db, std::string* error);

struct StoredClass {
  logquery::TSysClassDesc desc{0, 0};
  bool readOnly = false;
};

// Loads class `classId` in the full form with captions of `langType`, texts in `codePage`.
// Answers true with `*out` null when the class does not exist; false with a message on a
// database error. Without `captions` the class and property captions stay empty: enough to build
// and answer SQL, two queries fewer (each a round trip on PostgreSQL).
[[nodiscard]] bool LoadStoredClass(Database& db, std::int32_t classId, int langType, int codePage,
                                   std::unique_ptr<StoredClass>* out, std::string* error,
                                   bool captions = true);

// The key columns of a class: its KeyFields, else its IsKey properties; each is a FieldName of
// the class, in the class's own spelling. Empty when the class names none.
std::vector<const logquery::TSysPropDesc*> KeyProps(const logquery::TSysClassDesc& desc);

}  // namespace appserver
