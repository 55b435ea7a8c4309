/* A WinSock 2 subset on POSIX sockets, enough for a UDP sender.
 *
 * Code written against these names builds unchanged against the real WinSock 2 API. The calls
 * that WinSock shares with BSD sockets (socket, bind, sendto, recvfrom, setsockopt, shutdown,
 * inet_addr, htons, ntohs, htonl, ntohl) are the POSIX functions themselves, taken from the
 * system headers included below: a call written for WinSock (int lengths, const char* option
 * values and buffers) converts implicitly to their POSIX parameter types. This header adds the
 * names that only WinSock has.
 * Differences that follow from the platform:
 *   - SOCKET is the POSIX descriptor (int); INVALID_SOCKET and SOCKET_ERROR are both -1.
 *   - WSAStartup and WSACleanup do nothing and succeed: POSIX sockets need no start-up.
 *   - WSAGetLastError maps the thread's errno to the WSAE* code of the same meaning
 *     (WSAEINVAL for errno values without a counterpart here); WSASetLastError sets errno.
 * Thread safety: as the POSIX calls; the last error is per thread.
 */
/* A C header: standard C has no "#pragma once", so it keeps a guard every C compiler honours. */
#ifndef SL_PLATFORM_WIN32_WINSOCK2_H_
#define SL_PLATFORM_WIN32_WINSOCK2_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;
typedef struct in_addr IN_ADDR;
/* The members are l_onoff and l_linger on both platforms. */
typedef struct linger LINGER;
typedef struct linger* PLINGER;

#define SD_RECEIVE SHUT_RD
#define SD_SEND SHUT_WR
#define SD_BOTH SHUT_RDWR

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#endif
#ifndef LOBYTE
#define LOBYTE(w) ((BYTE)((w)&0xff))
#endif
#ifndef HIBYTE
#define HIBYTE(w) ((BYTE)(((w) >> 8) & 0xff))
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

/* Error codes answered by WSAGetLastError. */
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAEOPNOTSUPP 10045
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSANOTINITIALISED 10093

/* Always succeeds; `data`, when given, receives the requested version (at most 2.2). */
int WINAPI WSAStartup(WORD versionRequested, LPWSADATA data);
/* Always succeeds. */
int WINAPI WSACleanup(void);
int WINAPI WSAGetLastError(void);
void WINAPI WSASetLastError(int error);
/* Closes the descriptor; 0, or SOCKET_ERROR with the last error set. */
int WINAPI closesocket(SOCKET s);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* SL_PLATFORM_WIN32_WINSOCK2_H_ */
