// profile_write_tool SECTION KEY VALUE FILE: one WritePrivateProfileStringA, for tests that need
// it to run as another (unprivileged) user. Prints "ok" or "error N"; exits 0 or 1.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: profile_write_tool SECTION KEY VALUE FILE\n");
    return 2;
  }
  if (WritePrivateProfileStringA(argv[1], argv[2], argv[3], argv[4])) {
    std::printf("ok\n");
    return 0;
  }
  std::printf("error %lu\n", static_cast<unsigned long>(GetLastError()));
  return 1;
}
