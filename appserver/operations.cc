// The operation table: a plain map, filled before the server starts.
#include "appserver/operations.h"

namespace appserver {

void OperationTable::Add(std::string objectName, std::int32_t number, int loginArgIndex,
                         Handler handler) {
  entries_[{std::move(objectName), number}] = Entry{loginArgIndex, std::move(handler)};
}

const OperationTable::Entry* OperationTable::Find(const std::string& objectName,
                                                  std::int32_t number) const {
  const auto it = entries_.find({objectName, number});
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace appserver
