// WinSock names that POSIX sockets lack.
#include <unistd.h>
#include <winsock2.h>

#include <cerrno>
#include <cstring>

namespace {

// Several errno values share one code (EACCES and EPERM, EMFILE and ENFILE, ENOBUFS and ENOMEM), 0
// stays 0, and any unlisted errno becomes WSAEINVAL.
int WsaErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return 0;
    case EINTR:
      return WSAEINTR;
    case EBADF:
      return WSAEBADF;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    case EWOULDBLOCK:
      return WSAEWOULDBLOCK;
    case EINPROGRESS:
      return WSAEINPROGRESS;
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EDESTADDRREQ:
      return WSAEDESTADDRREQ;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EPROTOTYPE:
      return WSAEPROTOTYPE;
    case ENOPROTOOPT:
      return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ECONNRESET:
      return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EISCONN:
      return WSAEISCONN;
    case ENOTCONN:
      return WSAENOTCONN;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    default:
      return WSAEINVAL;
  }
}

// This is the reverse mapping, but the round trip is not exact for the shared codes: EPERM goes to
// WSAEACCES and comes back as EACCES. Any unlisted code becomes EINVAL.
int ErrnoFromWsaError(int error) {
  switch (error) {
    case 0:
      return 0;
    case WSAEINTR:
      return EINTR;
    case WSAEBADF:
      return EBADF;
    case WSAEACCES:
      return EACCES;
    case WSAEFAULT:
      return EFAULT;
    case WSAEMFILE:
      return EMFILE;
    case WSAEWOULDBLOCK:
      return EWOULDBLOCK;
    case WSAEINPROGRESS:
      return EINPROGRESS;
    case WSAENOTSOCK:
      return ENOTSOCK;
    case WSAEDESTADDRREQ:
      return EDESTADDRREQ;
    case WSAEMSGSIZE:
      return EMSGSIZE;
    case WSAEPROTOTYPE:
      return EPROTOTYPE;
    case WSAENOPROTOOPT:
      return ENOPROTOOPT;
    case WSAEPROTONOSUPPORT:
      return EPROTONOSUPPORT;
    case WSAEOPNOTSUPP:
      return EOPNOTSUPP;
    case WSAEAFNOSUPPORT:
      return EAFNOSUPPORT;
    case WSAEADDRINUSE:
      return EADDRINUSE;
    case WSAEADDRNOTAVAIL:
      return EADDRNOTAVAIL;
    case WSAENETDOWN:
      return ENETDOWN;
    case WSAENETUNREACH:
      return ENETUNREACH;
    case WSAECONNRESET:
      return ECONNRESET;
    case WSAENOBUFS:
      return ENOBUFS;
    case WSAEISCONN:
      return EISCONN;
    case WSAENOTCONN:
      return ENOTCONN;
    case WSAETIMEDOUT:
      return ETIMEDOUT;
    case WSAECONNREFUSED:
      return ECONNREFUSED;
    case WSAEHOSTUNREACH:
      return EHOSTUNREACH;
    default:
      return EINVAL;
  }
}

}  // namespace

extern "C" {

int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data) {
  if (data != nullptr) {
    std::memset(data, 0, sizeof(*data));
    // The low byte is the major version. 2.2 is the newest there is; an older request is
    // answered with itself.
    const WORD newest = MAKEWORD(2, 2);
    // Puts the major version in the high byte so that requests compare by number. MAKEWORD(1,1)
    // gives 257, below 514, and is answered with itself; MAKEWORD(3,0) gives 768 and is answered
    // with 2.2.
    const int requested = LOBYTE(versionRequested) * 256 + HIBYTE(versionRequested);
    data->wVersion = requested >= 2 * 256 + 2 ? newest : versionRequested;
    data->wHighVersion = newest;
    std::strcpy(data->szDescription, "POSIX sockets");
    std::strcpy(data->szSystemStatus, "Running");
  }
  // Succeeds for every request, including a null data pointer.
  return 0;
}

int WINAPI WSACleanup(void) { return 0; }

// The last error is errno, so it reflects whichever call last set errno.
int WINAPI WSAGetLastError(void) { return WsaErrorFromErrno(errno); }

// Stores the error as errno, using the reverse mapping.
void WINAPI WSASetLastError(int error) { errno = ErrnoFromWsaError(error); }

// The SOCKET is closed as a file descriptor. On failure, close's errno remains for WSAGetLastError
// to report.
int WINAPI closesocket(SOCKET s) { return ::close(s) == 0 ? 0 : SOCKET_ERROR; }

}  // extern "C"
