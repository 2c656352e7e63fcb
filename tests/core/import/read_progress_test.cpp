// Reading progress through the open step: the fraction of a large file read
// is reported as the reading goes, and a stop asked half-way ends the reading
// there with nothing of the file kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "formats/matl/MatlRecords.h"
#include "formats/registry/OpenFile.h"

namespace {

// A Sonnet project of about megabytes MB: a few metal types, box layers and
// polygon records on three levels, every tenth of them a via.
std::string LargeSonProject(int megabytes) {
  std::string text =
      "FTYP SONPROJ 10 ! Sonnet Project File\r\nVER 13.52\r\nHEADER\r\nEND HEADER\r\n"
      "DIM\r\nLNG UM\r\nEND DIM\r\nGEO\r\n"
      "MET \"Copper\" 1 NOR 58000000 0 3\r\n"
      "MET \"Gold\" 2 TMM 41000000 0 2 4\r\n"
      "MET \"ViaCu\" 4 VOL 58000000 SOLID 10\r\n"
      "BOX 3 1000 1000 2000 2000 20 0\r\n"
      "100 1 1 0 0 0 2 \"Air\"\r\n"
      "5 4.1 1 0.001 0 0 2 \"Oxide\"\r\n"
      "254 9.8 1 0.0001 0 0 2 \"Alumina\"\r\n";
  const int polygons = megabytes * 12000;  // about 88 bytes a record
  text += "NUM " + std::to_string(polygons) + "\r\n";
  char line[96];
  for (int i = 0; i < polygons; ++i) {
    const int level = i % 3;
    if (i % 10 == 9) {
      std::snprintf(line, sizeof line, "VIA POLYGON\r\n%d 4 2 V %d 1 1 100 100 0 0 0 Y\r\n", level,
                    i);
      text += line;
      text += "TOLEVEL " + std::to_string(level + 1) + " RING COVERS\r\n";
    } else {
      std::snprintf(line, sizeof line, "%d 4 %d N %d 1 1 100 100 0 0 0 Y\r\n", level, i % 2, i);
      text += line;
    }
    text += "0 0\r\n1 0\r\n1 1\r\n0 1\r\nEND\r\n";
  }
  text += "END GEO\r\n";
  return text;
}

// A small file made large by lines its reader passes over.
std::string Padded(const std::string& small, const std::string& filler, int megabytes) {
  std::string text = small;
  while (text.size() < static_cast<std::size_t>(megabytes) << 20) text += filler;
  return text;
}

struct Recorded {
  std::vector<double> seen;
  TOpenResult result;
};

// Opens the file with a callback that records each fraction and answers
// false once a fraction above stopAbove has been seen.
Recorded OpenRecording(const std::string& path, bool keepText, double stopAbove = 2.0) {
  Recorded r;
  r.result = OpenStackupFile(path, Preferences(), keepText, [&](double fraction) {
    r.seen.push_back(fraction);
    return fraction <= stopAbove;
  });
  return r;
}

struct LargeFile {
  const char* name;
  std::string text;
};

// The files: a Sonnet project (scanned in chunks or from the kept text), and
// a material file and a Momentum file (lines parsed after a whole read).
std::vector<LargeFile> LargeFiles() {
  std::string matl, slm, error;
  EXPECT_TRUE(ReadFileBytes(ReaderData("matl/example.matl"), matl, error)) << error;
  EXPECT_TRUE(ReadFileBytes(ReaderData("slm/worked_example.slm"), slm, error)) << error;
  return {{"large.son", LargeSonProject(6)},
          {"large.matl", Padded(matl, "\r\n", 3)},
          {"large.slm", Padded(slm, "\r\n", 3)}};
}

TEST(ReadProgress, FractionRisesFromZeroToOneAsTheFileIsRead) {
  const auto dir = ReaderTempDir();
  for (const LargeFile& file : LargeFiles()) {
    const std::string path = WriteBytes(dir / file.name, file.text);
    for (bool keepText : {false, true}) {
      SCOPED_TRACE(std::string(file.name) + (keepText ? " kept" : " streamed"));
      const Recorded r = OpenRecording(path, keepText);
      ASSERT_GE(r.seen.size(), 2u);
      EXPECT_EQ(r.seen.front(), 0.0);
      EXPECT_EQ(r.seen.back(), 1.0);
      int between = 0;
      for (std::size_t i = 0; i < r.seen.size(); ++i) {
        if (i > 0) {
          EXPECT_GE(r.seen[i], r.seen[i - 1]) << i;
        }
        if (r.seen[i] > 0 && r.seen[i] < 1) ++between;
      }
      // About one report a megabyte of each step: with the text kept (the
      // editor) the file is first read whole, and that reading reports too.
      const auto megabytes = static_cast<int>(file.text.size() >> 20);
      EXPECT_GE(between, (keepText ? 2 : 1) * megabytes - 1);
      EXPECT_FALSE(r.result.cancelled);
      EXPECT_TRUE(r.result.fileRead);
      // The reading with progress gives what the reading without it gives.
      const TOpenResult plain = OpenStackupFile(path, Preferences(), keepText);
      EXPECT_EQ(r.result.message, plain.message);
      EXPECT_EQ(MatlLines(*r.result.matl), MatlLines(*plain.matl));
      EXPECT_GT(plain.matl->DielectricCount(), 0);
    }
  }
}

TEST(ReadProgress, StopAskedHalfWayEndsTheReadingThere) {
  const auto dir = ReaderTempDir();
  for (const LargeFile& file : LargeFiles()) {
    const std::string path = WriteBytes(dir / file.name, file.text);
    for (bool keepText : {false, true}) {
      SCOPED_TRACE(std::string(file.name) + (keepText ? " kept" : " streamed"));
      const Recorded r = OpenRecording(path, keepText, 0.3);
      // The reader asked nothing after the callback answered false: the
      // fraction that was answered so is the last one seen, soon after 0.3.
      ASSERT_FALSE(r.seen.empty());
      EXPECT_GT(r.seen.back(), 0.3);
      EXPECT_LT(r.seen.back(), 0.7);
      for (std::size_t i = 0; i + 1 < r.seen.size(); ++i) EXPECT_LE(r.seen[i], 0.3) << i;
      // Nothing of the half-read file is handed on as a read.
      EXPECT_TRUE(r.result.cancelled);
      EXPECT_FALSE(r.result.fileRead);
      EXPECT_FALSE(r.result.failed);
      EXPECT_EQ(r.result.message, "");
      EXPECT_EQ(r.result.matl->DielectricCount() + r.result.matl->MetalCount() +
                    r.result.matl->ViaCount(),
                0);
      EXPECT_TRUE(r.result.matlText.empty());
      EXPECT_FALSE(r.result.importMemo.text);
    }
  }
}

TEST(ReadProgress, StopDuringTheDiskReadGivesNoStackup) {
  const auto dir = ReaderTempDir();
  for (const LargeFile& file : LargeFiles()) {
    SCOPED_TRACE(file.name);
    const std::string path = WriteBytes(dir / file.name, file.text);
    // The first report after the start comes after the first megabyte read
    // from disk; the stop asked there is the last call.
    const Recorded r = OpenRecording(path, true, 0.0);
    ASSERT_EQ(r.seen.size(), 2u);
    EXPECT_GT(r.seen[1], 0.0);
    EXPECT_LT(r.seen[1], 0.2);
    EXPECT_TRUE(r.result.cancelled);
    EXPECT_FALSE(r.result.fileRead);
    EXPECT_EQ(
        r.result.matl->DielectricCount() + r.result.matl->MetalCount() + r.result.matl->ViaCount(),
        0);
    EXPECT_TRUE(r.result.matlText.empty());
    EXPECT_FALSE(r.result.importMemo.text);
    EXPECT_TRUE(r.result.importMemo.lines.empty());
  }
}

TEST(ReadProgress, SmallAndEmptyFilesGoFromZeroToOne) {
  const auto dir = ReaderTempDir();
  std::string son, matl, error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("son/worked_example.son"), son, error)) << error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("matl/example.matl"), matl, error)) << error;
  // clang-format off
  const struct { const char* name; std::string text; int dielectrics; } cases[] = {
      {"empty.son",  "",   0},
      {"empty.matl", "",   0},
      {"small.son",  son,  2},
      {"small.matl", matl, 3},
  };
  // clang-format on
  for (const auto& c : cases) {
    const std::string path = WriteBytes(dir / c.name, c.text);
    for (bool keepText : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (keepText ? " kept" : " streamed"));
      const Recorded r = OpenRecording(path, keepText);
      ASSERT_GE(r.seen.size(), 2u);
      EXPECT_EQ(r.seen.front(), 0.0);
      EXPECT_EQ(r.seen.back(), 1.0);
      for (std::size_t i = 1; i < r.seen.size(); ++i) EXPECT_GE(r.seen[i], r.seen[i - 1]) << i;
      EXPECT_FALSE(r.result.cancelled);
      EXPECT_TRUE(r.result.fileRead);
      EXPECT_EQ(r.result.matl->DielectricCount(), c.dielectrics);
    }
  }
}

TEST(ReadProgress, SubstrateAndItsDatabaseReportTheirDiskRead) {
  const auto dir = ReaderTempDir();
  std::string subst, matdb, error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("subst/demo/demo.subst"), subst, error)) << error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("subst/demo/materials.matdb"), matdb, error)) << error;
  // Blank lines after the root element make the substrate 3 MB.
  const std::string path = WriteBytes(dir / "large.subst", Padded(subst, "\r\n", 3));
  WriteBytes(dir / "materials.matdb", matdb);

  const Recorded r = OpenRecording(path, true);
  ASSERT_GE(r.seen.size(), 2u);
  EXPECT_EQ(r.seen.front(), 0.0);
  EXPECT_EQ(r.seen.back(), 1.0);
  int between = 0;
  for (std::size_t i = 1; i < r.seen.size(); ++i) {
    EXPECT_GE(r.seen[i], r.seen[i - 1]) << i;
    if (r.seen[i] > 0 && r.seen[i] < 1) ++between;
  }
  EXPECT_GE(between, 3);  // a report a megabyte of the substrate, one for the database
  EXPECT_TRUE(r.result.fileRead);
  EXPECT_GT(r.result.matl->DielectricCount(), 0);

  // A stop asked at the first megabyte leaves nothing of the file.
  const Recorded stopped = OpenRecording(path, true, 0.0);
  ASSERT_EQ(stopped.seen.size(), 2u);
  EXPECT_TRUE(stopped.result.cancelled);
  EXPECT_FALSE(stopped.result.fileRead);
  EXPECT_EQ(stopped.result.matl->DielectricCount(), 0);
}

}  // namespace
