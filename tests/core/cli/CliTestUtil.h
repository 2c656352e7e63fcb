// Running plystack-cli in-process for the command-line tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "model/TextFile.h"

namespace clitest {

struct CliResult {
  int status;
  std::string out, err;
};

// Runs plystack-cli with the arguments (without the program name).
inline CliResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), "plystack-cli");
  std::ostringstream out, err;
  const int status = RunCli(args, out, err);
  return {status, out.str(), err.str()};
}

// A fixture below tests/data.
inline std::string Data(const std::string& rel) {
  return std::string(PLYSTACK_TEST_DATA) + "/" + rel;
}

inline std::string FileBytes(const std::filesystem::path& path) {
  std::string bytes, error;
  EXPECT_TRUE(ReadFileBytes(path.string(), bytes, error)) << error;
  return bytes;
}

}  // namespace clitest
