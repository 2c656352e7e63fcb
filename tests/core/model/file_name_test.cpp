// File-name helpers: only "/" separates folders, so a backslash stays part
// of a name wherever it stands.
#include <gtest/gtest.h>

#include <string>

#include "model/FileName.h"

namespace {

TEST(FileName, OnlySlashSeparatesFolders) {
  // clang-format off
  const struct { const char* path; const char* folder; const char* name; const char* son; } cases[] = {
      {"/a/b.matl",         "/a/",       "b.matl",       "/a/b.son"},
      {"stack",             "",          "stack",        "stack.son"},
      {"/a.b/stack",        "/a.b/",     "stack",        "/a.b/stack.son"},
      {"BS/x\\y.subst",     "BS/",       "x\\y.subst",   "BS/x\\y.son"},
      {"BS/name\\",         "BS/",       "name\\",       "BS/name\\.son"},
      {"C:\\a.b\\stack",    "",          "C:\\a.b\\stack", "C:\\a.son"},
      {"/a/",               "/a/",       "",             "/a/.son"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFilePath(c.path), c.folder);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(LastComponentStart(c.path), std::string(c.folder).size());
    EXPECT_EQ(ChangeFileExt(c.path, ".son"), c.son);
  }
}

}  // namespace
