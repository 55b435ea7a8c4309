// sl_client: the business client program (client_commands.h).
#include <iostream>
#include <string>
#include <vector>

#include "hosts/client/client_commands.h"

#ifndef SL_CLIENT_BUILD_MODULE
#define SL_CLIENT_BUILD_MODULE ""
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return hostclient::RunClient(args, std::cin, std::cout, std::cerr, SL_CLIENT_BUILD_MODULE);
}
