// The local end of the syslog sender's socket: the settings SL_SYSLOG_LOCAL_ADDRESS (a dotted
// IPv4 address, default 127.0.0.1) and SL_SYSLOG_LOCAL_PORT (0 to 65535, default 415) parsed
// into a socket address.
//
// A port text without digits reads as the default, like every integer setting; a number outside
// 0..65535 (70000, -1) is refused rather than cut to 16 bits, since the cut port would be some
// other program's. An address that is not dotted IPv4 is refused too (Linux would let a datagram
// socket bind the 255.255.255.255 that inet_addr answers for it; WinSock would not).
//
// Thread safety: ParseLocalEndpoint is a pure function; one LocalEndpointReader belongs to one
// thread at a time (the sender keeps its reader under its send lock).
#pragma once

#include <winsock2.h>

#include <cstddef>
#include <string_view>

// Parses the two setting texts (null or empty: the default) into `out`; false when either is
// refused, and `out` is then left alone.
[[nodiscard]] bool ParseLocalEndpoint(const char* addressText, const char* portText,
                                      SOCKADDR_IN* out);

// Where a variable stands in the environment, found again only when the environment's array
// changed around it. A send reads two settings, and a getenv is a walk over the whole
// environment comparing names, which cost as much as the rest of composing an event; here a
// variable that is set costs two pointer comparisons, and one that is unset a look at the end of
// the array. setenv, putenv and unsetenv (and a program assigning `environ`) all change what is
// looked at: a changed value replaces the entry's pointer, an added variable goes behind the
// last entry, a removed one moves the later entries down. A value written into a putenv buffer
// in place keeps the pointer; the caller compares the text, which catches it.
class EnvironmentVariable {
 public:
  explicit EnvironmentVariable(const char* name);
  // The value, as getenv answers it (null when unset).
  const char* Get();

 private:
  const char* name_;
  std::size_t nameLength_;
  char** array_ = nullptr;           // the environment array of the last look-up
  std::size_t index_ = 0;            // of the entry; of the terminating null when unset
  const char* entry_ = nullptr;      // "NAME=value", null when unset
  const char* lastEntry_ = nullptr;  // the entry before the terminating null, when unset
  bool known_ = false;
};

// The endpoint of the current environment, parsed again only when one of the two texts changed.
// Reading the environment is two look-ups and two comparisons of short texts, which is much
// less than parsing and which lets a setting changed at run time take effect on the next send.
class LocalEndpointReader {
 public:
  LocalEndpointReader();
  LocalEndpointReader(const LocalEndpointReader&) = delete;
  LocalEndpointReader& operator=(const LocalEndpointReader&) = delete;

  // Reads the settings; true when the endpoint (or its validity) changed since the last call.
  // The first call compares with an invalid endpoint.
  bool Refresh();
  // Whether the texts of the last Refresh parsed; Address() is meaningful only then.
  [[nodiscard]] bool Valid() const { return valid_; }
  const SOCKADDR_IN& Address() const { return address_; }

 private:
  // A setting text as last seen. A text longer than the room is never taken for unchanged, so
  // it is parsed every time, which is correct and only slower.
  class KeptText {
   public:
    // True when `text` (null: unset) differs from the kept one; keeps it.
    bool Update(const char* text);

   private:
    static constexpr std::size_t kRoom = 64;
    bool seen_ = false;
    bool unset_ = true;
    bool fits_ = false;
    char text_[kRoom] = {};
  };

  EnvironmentVariable addressVariable_;
  EnvironmentVariable portVariable_;
  KeptText addressText_;
  KeptText portText_;
  bool valid_ = false;
  SOCKADDR_IN address_{};
};
