// Shared helpers of the export tests: stack-ups from material-file fixtures
// or text, a fresh temporary folder, and whole-file reads.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/matl/MatlReader.h"
#include "model/TextFile.h"
#include "model/matl.h"

namespace exporttest {

inline std::string DataPath(const std::string& name) {
  return std::string(PLYSTACK_TEST_DATA) + "/export/" + name;
}

// A stack-up from material-file lines, with its derived data computed.
inline std::unique_ptr<Tmatl> StackupFromLines(const std::vector<std::string>& lines) {
  auto matl = std::make_unique<Tmatl>();
  for (const auto& line : lines) TMatlReader(*matl).ParseLine(line);
  matl->SetDependencies();
  return matl;
}

inline std::unique_ptr<Tmatl> StackupFromFixture(const std::string& name) {
  std::string text, error;
  TextEncoding encoding{};
  EXPECT_TRUE(ReadTextFile(DataPath(name), text, encoding, error)) << error;
  return StackupFromLines(SplitLines(text));
}

inline std::string FileBytes(const std::string& path) {
  std::string bytes, error;
  EXPECT_TRUE(ReadFileBytes(path, bytes, error)) << error;
  return bytes;
}

// A new, empty folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("plystack_export_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace exporttest
