// The security centre program: loads the alert plug-in and calls its exports (commands.h).
#include <iostream>
#include <string>
#include <vector>

#include "hosts/centre/commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return centre::RunCentre(args, std::cin, std::cout, std::cerr);
}
