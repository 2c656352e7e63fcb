// Opening a stack-up file: the reader chosen by the path, and what a path
// that names no file or matches no reader gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReaderTestUtil.h"
#include "formats/registry/OpenFile.h"

namespace {

TEST(OpenFile, ReaderChosenByThePath) {
  struct Case {
    const char* path;
    TReaderKind kind;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"C:\\work\\design.son.matl",  TReaderKind::Matl},
      {"/a/b.slm",                   TReaderKind::SLM},
      {"/a/x.slm.subst",             TReaderKind::SLM},
      {"/a/b.subst",                 TReaderKind::Subst},
      {"/a/project.son",             TReaderKind::Son},
      {"/a/my_procfile_old.txt",     TReaderKind::Procfile},
      {"D:\\procfile",               TReaderKind::Procfile},
      {"/a/B.SLM",                   TReaderKind::None},
      {"/a/Procfile",                TReaderKind::None},
      {"/a/notes.txt",               TReaderKind::None},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ChooseReader(c.path), c.kind) << c.path;
}

TEST(OpenFile, EachImporterRunsThroughTheOpenStep) {
  const Preferences prefs;
  TOpenResult slm = OpenStackupFile(ReaderData("slm/worked_example.slm"), prefs);
  EXPECT_TRUE(slm.fileRead);
  EXPECT_EQ(slm.matl->DielectricCount(), 5);
  EXPECT_TRUE(slm.importMemo.set);
  EXPECT_TRUE(slm.matlText.empty());  // the Material File tab stays empty after an import

  TOpenResult son = OpenStackupFile(ReaderData("son/worked_example.son"), prefs, false);
  EXPECT_TRUE(son.fileRead);
  EXPECT_EQ(son.matl->MetalCount(), 2);
  EXPECT_TRUE(son.importMemo.lines.empty());  // no copy when the caller keeps none

  TOpenResult proc = OpenStackupFile(ReaderData("procfile/demo/procfile"), prefs);
  EXPECT_TRUE(proc.fileRead);
  EXPECT_EQ(proc.filename, ReaderData("procfile/demo/demo.matl"));
  EXPECT_EQ(proc.matl->ViaCount(), 1);
}

TEST(OpenFile, NoFileOrNoReaderGivesAnEmptyStackup) {
  const auto dir = ReaderTempDir();
  const std::string noReader = WriteBytes(dir / "stack.txt", "DIEL 1 1 1 0 0 0 \"A\"\n");
  const std::string missing = (dir / "missing.matl").string();
  for (const std::string& path : {noReader, missing, dir.string() + "/folder.son", std::string()}) {
    if (path.find("folder.son") != std::string::npos) std::filesystem::create_directory(path);
    TOpenResult r = OpenStackupFile(path, Preferences());
    EXPECT_FALSE(r.fileRead) << path;
    EXPECT_FALSE(r.error.empty()) << path;
    EXPECT_EQ(r.filename, path);
    EXPECT_EQ(r.matl->DielectricCount() + r.matl->MetalCount() + r.matl->ViaCount(), 0) << path;
    EXPECT_EQ(r.message, "") << path;
  }
}

TEST(OpenFile, ProgressIsReportedAndCanStopTheReading) {
  const std::string path = ReaderData("son/worked_example.son");
  // The callback answers false from this fraction on: at the start (before
  // anything is read), at the end (after all is read), or never.
  for (double stopFrom : {0.0, 1.0, 2.0}) {
    std::vector<double> seen;
    TOpenResult r = OpenStackupFile(path, Preferences(), true, [&](double fraction) {
      seen.push_back(fraction);
      return fraction < stopFrom;
    });
    const bool stopped = stopFrom <= 1.0;
    EXPECT_EQ(r.cancelled, stopped) << stopFrom;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0.0);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]) << stopFrom;
    if (stopFrom == 0.0) {
      EXPECT_EQ(seen.size(), 1u);
    } else {
      EXPECT_EQ(seen.back(), 1.0) << stopFrom;
    }
    // A stopped reading hands on nothing of the file, even one stopped only
    // at its end.
    EXPECT_EQ(r.fileRead, !stopped) << stopFrom;
    EXPECT_EQ(r.matl->MetalCount(), stopped ? 0 : 2) << stopFrom;
  }
}

TEST(OpenFile, BinaryDataFailsTheReadWithWhatTheFileIsNot) {
  const auto dir = ReaderTempDir();
  std::string picture, error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("matl/picture_renamed.matl"), picture, error)) << error;
  // clang-format off
  const struct { std::string path; bool documentError; const char* text; } cases[] = {
      {ReaderData("matl/picture_renamed.matl"),    true,  "is not a material file: it holds binary data"},
      {ReaderData("procfile/encrypted/procfile"),  false, "is not an Assura procfile: it holds binary data"},
      {WriteBytes(dir / "picture.slm", picture),   false, "is not an ADS 2009 substrate file: it holds binary data"},
      {WriteBytes(dir / "picture.xml", std::string("\xEF\xBB\xBF<Stackup>\0\x01", 13)),
                                                   true,  "is not a text file: it holds binary data"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const TOpenResult r = OpenStackupFile(c.path, Preferences());
    // A material file that fails is no document; an import shows its message.
    const std::string& said = c.documentError ? r.error : r.message;
    EXPECT_EQ(said.find("\"" + c.path + "\" "), 0u) << said;
    EXPECT_NE(said.find(c.text), std::string::npos) << said;
    EXPECT_EQ(said.find("imported"), std::string::npos) << said;
    EXPECT_TRUE(r.failed || !r.fileRead);
    EXPECT_EQ(r.matl->DielectricCount() + r.matl->MetalCount() + r.matl->ViaCount(), 0);
  }
}

TEST(OpenFile, BackupsAndOtherNamesAreReadByTheirContent) {
  const auto dir = ReaderTempDir();
  std::string project, substrate, database, error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("son/worked_example.son"), project, error)) << error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("subst/demo/demo.subst"), substrate, error)) << error;
  ASSERT_TRUE(ReadFileBytes(ReaderData("subst/demo/materials.matdb"), database, error)) << error;
  WriteBytes(dir / "materials.matdb", database);
  // A whole project begins with its file type line.
  project = "FTYP SONPROJ 10 ! Sonnet Project File\n" + project;
  // clang-format off
  const struct { std::string path; std::string original; } cases[] = {
      {WriteBytes(dir / "worked_example.bck", project), WriteBytes(dir / "worked_example.son", project)},
      {WriteBytes(dir / "demo.bck", substrate),         ReaderData("subst/demo/demo.subst")},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TOpenResult r = OpenStackupFile(c.path, Preferences());
    TOpenResult original = OpenStackupFile(c.original, Preferences());
    ASSERT_TRUE(r.fileRead) << r.error;
    EXPECT_FALSE(r.failed) << r.message;
    EXPECT_GT(r.matl->DielectricCount(), 0);
    EXPECT_EQ(MatlText(*r.matl), MatlText(*original.matl));
  }
  const TOpenResult db = OpenStackupFile((dir / "materials.matdb").string(), Preferences());
  EXPECT_FALSE(db.fileRead);
  EXPECT_NE(db.error.find("holds an ADS material database (root element <Materials>) and no "
                          "stack-up"),
            std::string::npos)
      << db.error;
}

}  // namespace
