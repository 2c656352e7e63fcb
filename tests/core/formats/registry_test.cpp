// The table of formats: the dialogs' filter texts, and rows that agree with
// the lists they feed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/registry/Export.h"
#include "formats/registry/Formats.h"

namespace {

TEST(Formats, OpenAndImportFilterTexts) {
  EXPECT_EQ(OpenFilterText(),
            "Sonnet material files |*.matl|Sonnet models |*.son|Agilent ADS2009 substrate "
            "files|*.slm|Agilent ADS2011 substrate files|*.subst|Assura procfile|procfile|"
            "XML stack-up (open RFIC flows)|*.xml|KiCad board|*.kicad_pcb");
  EXPECT_EQ(ImportFilterText(),
            "Agilent ADS 2009 substrate file|*.slm|Agilent ADS 1011 substrate file|*.subst|Sonnet "
            "project|*.son|Assura procfile|procfile|XML stack-up (open RFIC flows)|*.xml|KiCad "
            "board|*.kicad_pcb");
}

TEST(Formats, RowsAgreeWithTheListsTheyFeed) {
  std::set<TReaderKind> readers;
  std::set<std::string> names;
  for (const TFormat& f : Formats()) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(names.insert(f.name).second) << "name used twice";
    // A format that reads has a path test and a place in the Open list.
    const bool reads = f.reader != TReaderKind::None;
    EXPECT_EQ(reads, static_cast<bool>(f.read));
    EXPECT_EQ(reads, static_cast<bool>(f.selects));
    EXPECT_EQ(reads, f.openPlace > 0 && f.pathPlace > 0);
    if (reads) {
      EXPECT_TRUE(readers.insert(f.reader).second) << "reader kind used twice";
    }
    if (f.importPlace > 0) {
      EXPECT_FALSE(f.importCaption.empty());
    }
    // A written kind has an extension; an export kind a caption and a writer.
    if (FormatByName(f.name) == &f) {
      EXPECT_EQ(f.extension.front(), '.');
    }
    if (f.exportIndex > 0) {
      EXPECT_FALSE(f.exportCaption.empty());
      EXPECT_TRUE(f.write || f.exportFiles);
      EXPECT_EQ(FormatByExportIndex(f.exportIndex), &f);
    }
  }
  // Export indexes run from 1 without a gap.
  const auto& kinds = ExportKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i].filterIndex, int(i) + 1);
}

TEST(Formats, WrittenKindsByNameAndExtension) {
  // clang-format off
  const struct { const char* extension; const char* name; } cases[] = {
      {".matl", "matl"}, {".son", "son13"}, {".lay", "lay"}, {".subst", "subst"},
      {".xml", "stackxml"}, {".slm", nullptr}, {".kicad_pcb", nullptr}, {".txt", nullptr},
  };
  // clang-format on
  for (const auto& c : cases) {
    const TFormat* f = FormatByExtension(c.extension);
    EXPECT_EQ(f ? f->name : std::string("-"), c.name ? c.name : "-") << c.extension;
  }
  // Formats that are only read take no --to.
  EXPECT_EQ(FormatByName("slm"), nullptr);
  EXPECT_EQ(FormatByName("procfile"), nullptr);
  ASSERT_NE(FormatByName("son12"), nullptr);
  EXPECT_EQ(FormatByName("son12")->exportIndex, 2);
}

}  // namespace
