// The session of the business client program.
#include "hosts/client/client_session.h"

#include "hosts/client/host_share_setup.h"
#include "hosts/client/linkpool.h"
#include "hosts/client/login.h"
#include "platform/core/code_page.h"
#include "platform/core/text.h"
#include "platform/dataset/client_dataset.h"
#include "platform/net/wire.h"

namespace hostclient {

// Splits `text` at commas into exactly `count` items, each trimmed and read as decimal or hex.
// With count 3, "1, 0x2 ,3" gives 1, 2, 3, while "1,2" fails at the second item and "1,2,3,4"
// fails at the third. Entries before a failing item keep their values, and a zero count answers
// true without reading `text`.
bool ParseIntegerList(const std::string& text, std::int32_t* values, std::size_t count) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t comma = text.find(',', start);
    const bool last = i + 1 == count;
    // Every item but the last must end at a comma, and the last must have none after it, so too
    // few or too many items fail here.
    if (last != (comma == std::string::npos)) return false;
    const std::string item(core::Trim(
        std::string_view(text).substr(start, last ? std::string_view::npos : comma - start)));
    if (!core::ParseDecimalOrHex(item, &values[i])) return false;
    start = comma + 1;
  }
  return true;
}

ClientSession::ClientSession() = default;

ClientSession::~ClientSession() {
  // The error is not reported: a destructor has nowhere to return it.
  if (open_) (void)Close(nullptr);
}

bool ClientSession::Open(const ClientSessionOptions& options, std::string* error) {
  if (!LoginToAppServer(options.address, options.port, core::Utf8ToHost(options.userCode),
                        core::Utf8ToHost(options.password), core::Utf8ToHost(options.computerName),
                        error)) {
    return false;
  }
  // The login counts as open from here, so a later Close or the destructor logs out even if a step
  // below misbehaves.
  open_ = true;
  address_ = options.address;
  port_ = options.port;
  const std::string general = TakeHostText(UGetAppServerGUID("IGeneral"));
  ServerRef generalRef =
      ServerRef::Adopt(GetServerInterface(address_.c_str(), port_, general.c_str()));
  // SetIGeneral takes its own reference, so the one adopted in `generalRef` is given back when it
  // leaves scope.
  SetIGeneral(generalRef.get());

  SetLanguageType(options.language);
  SetPubButtonType(options.buttonType[0], options.buttonType[1]);
  SetPubFaceStyle(options.faceStyle);
  SetPrintSetRight(options.printSetRight);
  SetKvDataBaseType(options.databaseType);
  SetStringByName("MainHandle", options.mainHandle.c_str());

  colRight_ = std::make_unique<dataset::ClientDataSet>();
  colRight_->CreateDataSet(
      {{"ClassID", dataset::FieldType::kInteger}, {"PropId", dataset::FieldType::kInteger}});
  for (const auto& [classId, propId] : options.hiddenColumns) {
    colRight_->Append();
    colRight_->FieldByName("ClassID").SetAsInteger(classId);
    colRight_->FieldByName("PropId").SetAsInteger(propId);
    colRight_->Post();
  }
  // Rewinds so that a module reading the registered dataset starts at its first row.
  colRight_->First();
  SetCdsList("ColRight", colRight_.get());
  return true;
}

bool ClientSession::Close(std::string* error) {
  if (!open_) return true;
  // Cleared first, so a second Close, or the destructor after a Close, answers true without
  // logging out twice.
  open_ = false;
  // Unregistered before `colRight_` is destroyed, so no module can fetch a pointer to a freed
  // dataset.
  SetCdsList("ColRight", nullptr);
  std::string failure;
  const bool told = LogoutFromAppServer(&failure);
  if (!told && error != nullptr) *error = failure;
  // Both pooled connections are freed whether or not the logout reached the server.
  FreeConnection(address_.c_str(), port_, net::kIcommObjectId);
  FreeConnection(address_.c_str(), port_, net::kIGeneralObjectId);
  colRight_.reset();
  return told;
}

}  // namespace hostclient
