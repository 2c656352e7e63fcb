// plystack-cli: the headless command line. main() only forwards to RunCli, so
// tests call it in-process and compare output, error text and exit status.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args[0] is the program name. Returns the exit status: 0 success, 1 a file
// could not be read or written or an export was refused, 2 a usage error.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
