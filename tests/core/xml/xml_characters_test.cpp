// Which characters an XML document can carry: the writers refuse the others,
// and the markers that keep entity references unexpanded while a document is
// in memory can never be confused with a character of a name.
#include <gtest/gtest.h>

#include "formats/ads2011/XML_materials.h"
#include "formats/common/XmlCharacters.h"

namespace {

TEST(XmlCharacters, TellsTheFirstCharacterXmlCannotCarry) {
  struct Case {
    std::string text, expected;
  };
  const Case cases[] = {
      {"Copper F.Cu \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", ""},  // multi-byte UTF-8
      {"tab\tline\nreturn\r", ""},                               // escaped by the writer
      {"\xEE\x80\x80private\xEE\x80\x81", ""},                   // private use is a character
      {"a\x01", "U+0001"},
      {std::string("nul\0x", 5), "U+0000"},
      {"a\x1F", "U+001F"},
      {"\xEF\xBF\xBE", "U+FFFE"},
      {"x\xEF\xBF\xBF", "U+FFFF"},
      {"\xFF", "the byte 0xFF, which is not UTF-8"},
      {"\xC3", "the byte 0xC3, which is not UTF-8"},          // cut sequence
      {"\xC0\xAF", "the byte 0xC0, which is not UTF-8"},      // overlong
      {"\xED\xA0\x80", "the byte 0xED, which is not UTF-8"},  // surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(XmlForbiddenCharacter(c.text), c.expected) << c.text;
}

TEST(XmlCharacters, ValuesXmlCannotCarryAreRefusedNotEscaped) {
  TXMLMaterialsDocument doc = NewMaterials();
  TXMLConductorType c = doc.Materials().EnsureConductors().Conductor().Add();
  EXPECT_THROW(c.SetName("ext\x01o"), EXMLError);
  EXPECT_THROW(c.SetName("a\xEF\xBF\xBE"
                         "b\xEF\xBF\xBF"),
               EXMLError);
  c.SetName("ok");
  for (const auto& line : doc.Lines()) EXPECT_EQ(line.find("&#"), std::string::npos) << line;
}

// A name holding the private-use characters is plain text beside an entity
// reference of the document's own declaration: both are written back as
// they were.
TEST(XmlCharacters, PrivateUseNamesAndEntityReferencesSurviveTogether) {
  const std::string pua =
      "\xEE\x80\x80"
      "ext\xEE\x80\x81_o";
  TXMLMaterialsDocument doc = ParseMaterials(
      "<!DOCTYPE Materials [<!ENTITY co \"Co\">]>\n<Materials><Conductors>"
      "<Conductor name=\"&co;\" vendor=\"" +
          pua + "\"/></Conductors></Materials>",
      "db");
  TXMLConductorType c = doc.Materials().Conductors().Conductor().Get(0);
  EXPECT_EQ(c.GetName(), "&co;");
  EXPECT_EQ(c.GetText("vendor"), pua);
  c.SetText("other", pua + "&co;");
  std::string text;
  for (const auto& line : doc.Lines()) text += line + "\n";
  EXPECT_NE(text.find("name=\"&co;\""), std::string::npos) << text;
  EXPECT_NE(text.find("vendor=\"" + pua + "\""), std::string::npos) << text;
  EXPECT_NE(text.find("other=\"" + pua + "&amp;co;\""), std::string::npos) << text;
  EXPECT_EQ(text.find("&ext;"), std::string::npos) << text;
  // The text reads again as the same document.
  const TXMLMaterialsDocument again = ParseMaterials(text, "again");
  EXPECT_EQ(again.Materials().Conductors().Conductor().Get(0).GetText("vendor"), pua);
}

TEST(XmlCharacters, ADocumentHoldingANoncharacterIsNotWellFormed) {
  for (const std::string bad : {"\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
    try {
      ParseMaterials("<Materials>\n<Conductors>\n<Conductor name=\"a" + bad +
                         "\"/>\n"
                         "</Conductors></Materials>",
                     "db");
      ADD_FAILURE() << "parsed";
    } catch (const EXMLError& e) {
      EXPECT_NE(std::string(e.what()).find("is not well-formed XML: the character U+FFF"),
                std::string::npos)
          << e.what();
      EXPECT_EQ(e.line, 3);
    }
  }
}

}  // namespace
