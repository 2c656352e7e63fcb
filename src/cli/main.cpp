#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/Cli.h"

int main(int argc, char** argv) {
  // RunCli reports its own failures; this catches only what escapes it, such
  // as running out of memory while the arguments are copied.
  try {
    std::vector<std::string> args(argv, argv + argc);
    return RunCli(args, std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    std::fputs("plystack-cli: not enough memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plystack-cli: %s\n", e.what());
  }
  return 1;
}
