// Text files: decoding by byte-order mark, writing with CR LF in the right
// encoding, and the atomic replace.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/TextFile.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("plystack_text_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(TextFile, DecodesByMarkOrContent) {
  // clang-format off
  const struct { std::string bytes; std::string text; TextEncoding encoding; } cases[] = {
      {"plain\r\n",                          "plain\r\n",      TextEncoding::Ansi},
      {"\xEF\xBB\xBF" "\xC2\xB5m",           "\xC2\xB5m",      TextEncoding::Utf8Bom},
      {"\xC2\xB5m",                          "\xC2\xB5m",      TextEncoding::Ansi},   // valid UTF-8
      {"\xB5m \x80",                         "\xC2\xB5m \xE2\x82\xAC", TextEncoding::Ansi},  // 1252
      {std::string("\xFF\xFE" "a\0\xB5\0", 6), "a\xC2\xB5",    TextEncoding::Utf16LE},
      {std::string("\xFE\xFF\0a\0\xB5", 6),  "a\xC2\xB5",      TextEncoding::Utf16BE},
      {std::string("\xFF\xFE" "=\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80", TextEncoding::Utf16LE},
      {std::string("\xFF\xFE" "a", 3),       "",               TextEncoding::Utf16LE},  // odd byte dropped
      // UTF-16 without a mark: NUL bytes at every other position.
      {std::string("D\0I\0E\0L\0 \0\xB5\0\r\0\n\0", 16), "DIEL \xC2\xB5\r\n", TextEncoding::Utf16LE},
      {std::string("\0D\0I\0E\0L\0 \0\xB5", 12), "DIEL \xC2\xB5", TextEncoding::Utf16BE},
      {std::string("a\0b", 3), std::string("a\0b", 3),    TextEncoding::Ansi},   // one stray NUL
  };
  // clang-format on
  for (const auto& c : cases) {
    TextEncoding enc;
    EXPECT_EQ(DecodeText(c.bytes, enc), c.text);
    EXPECT_EQ(enc, c.encoding);
  }
}

// Validity is decided by the first bad byte wherever it lies: inside or
// after a long run of ASCII, or a sequence cut by the end of the text.
TEST(TextFile, Utf8ValidityAcrossLongAsciiRuns) {
  const std::string ascii(40, 'a');
  struct Case {
    std::string bytes;
    bool valid;
  };
  const std::vector<Case> cases = {
      {ascii, true},
      {ascii + "\xc3\xa9" + ascii, true},
      {ascii.substr(0, 15) + "\xe2\x82\xac" + ascii, true},
      {ascii + "\xff" + ascii, false},
      {ascii.substr(0, 17) + "\xc3" + ascii, false},  // a lead byte without its follower
      {ascii + "\xc3", false},
      {ascii + "\xc0\xaf", false},                    // an overlong form
      {ascii.substr(0, 31) + "\xed\xa0\x80", false},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes.size();
}

TEST(TextFile, EncodesWithCrLfAndTheRightCodePage) {
  EXPECT_EQ(EncodeLines({"a", "b"}, TextEncoding::Ansi), "a\r\nb\r\n");
  EXPECT_EQ(EncodeLines({"5 \xC2\xB5m \xE2\x82\xAC"}, TextEncoding::Ansi), "5 \xB5m \x80\r\n");
  // A character Windows-1252 lacks: UTF-8 with a mark, nothing lost.
  EXPECT_EQ(EncodeLines({"\xCE\xA9"}, TextEncoding::Ansi), "\xEF\xBB\xBF\xCE\xA9\r\n");
  EXPECT_EQ(EncodeLines({"a"}, TextEncoding::Utf8Bom),
            "\xEF\xBB\xBF"
            "a\r\n");
  EXPECT_EQ(EncodeLines({"a"}, TextEncoding::Utf16LE), std::string("\xFF\xFE"
                                                                   "a\0\r\0\n\0",
                                                                   8));
  EXPECT_EQ(EncodeLines({"a"}, TextEncoding::Utf16BE), std::string("\xFE\xFF\0a\0\r\0\n", 8));
  EXPECT_EQ(EncodeLines({}, TextEncoding::Ansi), "");
}

TEST(TextFile, RoundTripsEveryEncoding) {
  const std::vector<std::string> lines = {"DIEL 1 2 \"\xC3\xA4\"", "", "\xF0\x9F\x98\x80 x"};
  for (auto enc :
       {TextEncoding::Utf8Bom, TextEncoding::Utf16LE, TextEncoding::Utf16BE, TextEncoding::Ansi}) {
    TextEncoding found;
    const std::string text = DecodeText(EncodeLines(lines, enc), found);
    EXPECT_EQ(SplitLines(text), lines);
  }
}

TEST(TextFile, SplitsEveryLineEnding) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(TextFile, WritesAtomicallyAndKeepsTheOldFileOnFailure) {
  TempDir dir;
  const std::string target = (dir.path / "stack.matl").string();
  WriteTextFile(target, {"old"});
  WriteTextFile(target, {"new", "text"});
  std::string bytes, error;
  ASSERT_TRUE(ReadFileBytes(target, bytes, error));
  EXPECT_EQ(bytes, "new\r\ntext\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  // A folder that does not exist: an error, no file anywhere.
  EXPECT_THROW(WriteTextFile((dir.path / "gone" / "x.matl").string(), {"x"}), std::runtime_error);
  // A target that is a folder: an error, the folder untouched.
  fs::create_directories(dir.path / "sub.matl");
  EXPECT_THROW(WriteTextFile((dir.path / "sub.matl").string(), {"x"}), std::runtime_error);
  EXPECT_TRUE(fs::is_directory(dir.path / "sub.matl"));
  ASSERT_TRUE(ReadFileBytes(target, bytes, error));
  EXPECT_EQ(bytes, "new\r\ntext\r\n");
}

TEST(TextFile, WritesThroughASymbolicLinkAndKeepsIt) {
  TempDir dir;
  const fs::path real = dir.path / "real.matl";
  WriteTextFile(real.string(), {"old"});
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real.matl", dir.path / "link.matl");
  // A chain of two links ends at the same file.
  fs::create_symlink(dir.path / "link.matl", dir.path / "link2.matl");
  WriteTextFile((dir.path / "link2.matl").string(), {"new"});
  EXPECT_TRUE(fs::is_symlink(dir.path / "link.matl"));
  EXPECT_TRUE(fs::is_symlink(dir.path / "link2.matl"));
  std::string bytes, error;
  ASSERT_TRUE(ReadFileBytes(real.string(), bytes, error));
  EXPECT_EQ(bytes, "new\r\n");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A dangling link: the file is made where the link points.
  fs::create_symlink("made.matl", dir.path / "dangling.matl");
  WriteTextFile((dir.path / "dangling.matl").string(), {"x"});
  EXPECT_TRUE(fs::is_symlink(dir.path / "dangling.matl"));
  EXPECT_TRUE(fs::is_regular_file(dir.path / "made.matl"));
  // Only the files and links made above are left: no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 5);
}

TEST(TextFile, NewFilesGetTheUsualPermissionsNotThoseOfATemporaryFile) {
  TempDir dir;
  const mode_t old = ::umask(022);
  WriteTextFile((dir.path / "a.matl").string(), {"x"});
  ::umask(old);
  EXPECT_EQ(fs::status(dir.path / "a.matl").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(TextFile, WholeReadReportsEachMegabyteAndStopsWhenAsked) {
  TempDir dir;
  constexpr std::size_t kMB = std::size_t{1} << 20;
  // clang-format off
  const struct { const char* name; std::size_t size; std::vector<double> fractions; } cases[] = {
      {"empty",       0,                {}},
      {"small",       100,              {1.0}},
      {"one chunk",   kMB,              {1.0}},
      {"chunks",      2 * kMB + kMB / 2, {0.4, 0.8, 1.0}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string content(c.size, 'x');
    for (std::size_t i = 0; i < c.size; i += 997) content[i] = static_cast<char>('a' + i % 26);
    const std::string path = (dir.path / "file.son").string();
    WriteFileAtomic(path, content);
    std::vector<double> seen;
    std::string bytes = "left over", error;
    ASSERT_TRUE(ReadFileBytes(path, bytes, error, [&](double f) {
      seen.push_back(f);
      return true;
    })) << error;
    EXPECT_EQ(bytes, content);
    ASSERT_EQ(seen.size(), c.fractions.size());
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_DOUBLE_EQ(seen[i], c.fractions[i]) << i;
  }

  // A stop asked after the first of three chunks ends the read there: a
  // failed read without the bytes.
  const std::string path = (dir.path / "large.son").string();
  WriteFileAtomic(path, std::string(3 * kMB, 'y'));
  int calls = 0;
  std::string bytes, error;
  EXPECT_FALSE(ReadFileBytes(path, bytes, error, [&](double) { return ++calls < 1; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(bytes.empty());
  EXPECT_NE(error.find("stopped"), std::string::npos) << error;
  std::string text;
  TextEncoding encoding = TextEncoding::Utf8Bom;
  calls = 0;
  EXPECT_FALSE(ReadTextFile(path, text, encoding, error, [&](double) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(text.empty());
}

TEST(TextFile, SpecialFilesAreNeitherReadNorReplaced) {
  TempDir dir;
  const fs::path fifo = dir.path / "materials.matdb";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes, error;
  // Opening a FIFO for reading would wait for a writer for ever.
  EXPECT_FALSE(ReadFileBytes(fifo.string(), bytes, error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_THROW(WriteFileAtomic(fifo.string(), "x"), std::runtime_error);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_THROW(TFileLock((dir.path / "materials.matdb").string()), std::runtime_error);
}

TEST(TextFile, PendingFilesReplaceTheirTargetsOnlyWhenCommitted) {
  TempDir dir;
  const std::string a = (dir.path / "a.txt").string();
  WriteFileAtomic(a, "old");
  {
    TPendingFile pending(a, "new");
    std::string bytes, error;
    ASSERT_TRUE(ReadFileBytes(a, bytes, error));
    EXPECT_EQ(bytes, "old");
  }  // dropped without Commit: the temporary file goes, the target stays
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);
  TPendingFile pending(a, "new");
  pending.Commit();
  std::string bytes, error;
  ASSERT_TRUE(ReadFileBytes(a, bytes, error));
  EXPECT_EQ(bytes, "new");
}

TEST(TextFile, SameFileSeesLinksAndSpellings) {
  TempDir dir;
  const fs::path a = dir.path / "a.son";
  WriteFileAtomic(a.string(), "x");
  fs::create_symlink(a, dir.path / "sym.son");
  fs::create_hard_link(a, dir.path / "hard.son");
  WriteFileAtomic((dir.path / "b.son").string(), "x");
  EXPECT_TRUE(SameFile(a.string(), (dir.path / "sym.son").string()));
  EXPECT_TRUE(SameFile(a.string(), (dir.path / "hard.son").string()));
  EXPECT_TRUE(SameFile(a.string(), (dir.path / "." / "a.son").string()));
  EXPECT_FALSE(SameFile(a.string(), (dir.path / "b.son").string()));
  EXPECT_FALSE(SameFile(a.string(), (dir.path / "none.son").string()));
}

std::string Bytes(const fs::path& path) {
  std::string bytes, error;
  EXPECT_TRUE(ReadFileBytes(path.string(), bytes, error)) << error;
  return bytes;
}

// The names in a folder other than those given.
std::vector<std::string> Others(const fs::path& folder, const std::vector<std::string>& known) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
  }
  return names;
}

// A temporary file's name as a writer with that process id makes it.
std::string TemporaryOf(long pid, unsigned unique) {
  char name[64];
  std::snprintf(name, sizeof name, ".plystack-%08lx-%08x.tmp", pid, unique);
  return name;
}

// The id of a process that has ended.
pid_t DeadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// Runs body in a child process as the user nobody (65534); its exit status:
// 0 when body returned true.
int AsOtherUser(const std::function<bool()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

bool Throws(const std::string& path, const std::string& text) {
  try {
    WriteFileAtomic(path, "new");
  } catch (const std::runtime_error& e) {
    return std::string(e.what()).find(text) != std::string::npos;
  }
  return false;
}

TEST(TextFile, ReadOnlyTargetsAreRefusedNotReplaced) {
  TempDir dir;
  // clang-format off
  const struct { const char* name; fs::perms perms; bool refused; } cases[] = {
      {"readonly.matl", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, true},
      {"none.matl",     fs::perms::none,                                                        true},
      {"owner.matl",    fs::perms::owner_read | fs::perms::owner_write,                         false},
      {"group.matl",    fs::perms::owner_read | fs::perms::group_write,                         false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path / c.name;
    std::ofstream(path) << "old";
    fs::permissions(path, c.perms);
    if (c.refused) {
      EXPECT_TRUE(Throws(path.string(), "is read-only"));
      EXPECT_EQ(Bytes(path), "old");
      EXPECT_EQ(fs::status(path).permissions(), c.perms);
    } else {
      EXPECT_NO_THROW(WriteFileAtomic(path.string(), "new"));
      EXPECT_EQ(Bytes(path), "new");
    }
  }
  EXPECT_TRUE(Others(dir.path, {"readonly.matl", "none.matl", "owner.matl", "group.matl"}).empty());
  // Through a symbolic link the target's own permission counts.
  fs::create_symlink(dir.path / "readonly.matl", dir.path / "link.matl");
  EXPECT_TRUE(Throws((dir.path / "link.matl").string(), "is read-only"));
  EXPECT_EQ(Bytes(dir.path / "readonly.matl"), "old");
}

TEST(TextFile, AnotherUsersFileKeepsItsOwnerAndIsRefusedToOthers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  TempDir dir;
  fs::permissions(dir.path, fs::perms::all);  // anyone may create and rename here
  const fs::path theirs = dir.path / "theirs.matl";
  std::ofstream(theirs) << "old";
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  ::chmod(theirs.c_str(), 0644);
  const fs::path mine = dir.path / "root.matl";
  std::ofstream(mine) << "old";
  ::chmod(mine.c_str(), 0644);
  const fs::path shared = dir.path / "shared.matl";
  std::ofstream(shared) << "old";
  ::chmod(shared.c_str(), 0666);

  // Root may write the other user's file; it stays theirs.
  WriteFileAtomic(theirs.string(), "new");
  struct stat st {};
  ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Bytes(theirs), "new");

  // Another user may not replace root's file in the shared folder, only the
  // one everybody may write.
  EXPECT_EQ(AsOtherUser([&] { return Throws(mine.string(), "is read-only"); }), 0);
  EXPECT_EQ(Bytes(mine), "old");
  EXPECT_EQ(AsOtherUser([&] {
              WriteFileAtomic(shared.string(), "new");
              return true;
            }),
            0);
  EXPECT_EQ(Bytes(shared), "new");
}

TEST(TextFile, TemporariesHaveShortNamesOfTheirOwn) {
  TempDir dir;
  // A name of 252 or 255 characters, the most a folder entry holds.
  for (const std::size_t length : {std::size_t{252}, std::size_t{255}}) {
    const fs::path path = dir.path / (std::string(length - 5, 'n') + ".matl");
    ASSERT_NO_THROW(WriteFileAtomic(path.string(), "x"));
    EXPECT_EQ(Bytes(path), "x");
  }
  // A run killed while its file was pending leaves its temporary behind.
  const fs::path target = dir.path / "out.matl";
  const pid_t child = ::fork();
  if (child == 0) {
    TPendingFile pending(target.string(), "half");
    ::_exit(0);  // as a kill would: no destructor runs
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::vector<std::string> left = Others(dir.path, {});
  ASSERT_EQ(left.size(), 3u);
  // Hidden, of a fixed length, and named for the writer's process.
  const std::string& temp = *std::find_if(left.begin(), left.end(),
                                          [](const std::string& n) { return n.front() == '.'; });
  EXPECT_EQ(temp.size(), 31u);
  EXPECT_EQ(temp.substr(0, 19), TemporaryOf(child, 0).substr(0, 19));
  EXPECT_TRUE(temp.ends_with(".tmp"));
  EXPECT_FALSE(fs::exists(target));
  // The next write into the folder removes it.
  WriteFileAtomic(target.string(), "whole");
  EXPECT_EQ(Others(dir.path, {}).size(), 3u);
  EXPECT_FALSE(fs::exists(dir.path / temp));
  EXPECT_EQ(Bytes(target), "whole");
}

TEST(TextFile, WritingRemovesOnlyStaleTemporaries) {
  TempDir dir;
  const pid_t dead = DeadProcess();
  const std::string stale = TemporaryOf(dead, 7);
  const std::string live = TemporaryOf(::getppid(), 7);
  const std::string own = TemporaryOf(::getpid(), 7);
  const std::string lookalike = ".plystack-notmine.tmp";
  const std::string folderLike = TemporaryOf(dead, 8);
  for (const std::string& name : {stale, live, own, lookalike})
    std::ofstream(dir.path / name) << "temporary";
  fs::create_directory(dir.path / folderLike);
  std::string othersStale;
  if (::geteuid() == 0) {
    othersStale = TemporaryOf(dead, 9);
    std::ofstream(dir.path / othersStale) << "temporary";
    ASSERT_EQ(::chown((dir.path / othersStale).c_str(), 65534, 65534), 0);
  }

  WriteFileAtomic((dir.path / "out.matl").string(), "x");
  EXPECT_FALSE(fs::exists(dir.path / stale));
  // A live writer's, this process's own (it may be pending), a name that is
  // not one, a folder and another user's are kept.
  for (const std::string& kept : {live, own, lookalike, folderLike})
    EXPECT_TRUE(fs::exists(dir.path / kept)) << kept;
  if (!othersStale.empty()) {
    EXPECT_TRUE(fs::exists(dir.path / othersStale));
  }
}

TEST(TextFile, ReadingMissingFilesAndFoldersFails) {
  TempDir dir;
  std::string text, error;
  TextEncoding enc;
  EXPECT_FALSE(ReadTextFile((dir.path / "none.matl").string(), text, enc, error));
  EXPECT_NE(error.find("none.matl"), std::string::npos);
  EXPECT_FALSE(ReadTextFile(dir.path.string(), text, enc, error));
}

}  // namespace
