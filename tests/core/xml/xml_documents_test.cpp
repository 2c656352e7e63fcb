// The typed access layer over both ADS 2011 documents: reading attributes and
// repeated elements, building new documents, and refusing broken input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "formats/ads2011/XML_materials.h"
#include "formats/ads2011/XML_subst.h"

namespace {

const char* kStack =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE Substrate>\n<SubstrateModel>\n<stack BAL_NUM=\"3\">\n"
    "<material materialname=\"AIR\"/>\n"
    "<interface materialname=\"PERFECT_CONDUCTOR\" groundplane=\"1\"/>\n"
    "<material materialname=\"A\" thick=\"0.5\" thickunit=\"mil\"/>\n"
    "<interface/>\n"
    "<material materialname=\"B\"/>\n"
    "<interface groundplane=\"yes\"/>\n"
    "<material materialname=\"AIR\"/>\n"
    "</stack>\n<layers><layer materialname=\"Gold\" layer=\" 31 \" index=\"x\" "
    "sheet=\"99999999999\"/></layers>\n"
    "</SubstrateModel>\n";

TEST(XmlSubst, ReadsInterleavedStackAndTypedAttributes) {
  const TXMLSubstDocument doc = ParseSubstrateModel(kStack, "test");
  const TXMLStackType stack = doc.SubstrateModel().Stack();
  ASSERT_FALSE(stack.IsNull());
  EXPECT_EQ(stack.GetBAL_NUM(), 3);
  const auto materials = stack.Material();
  const auto interfaces = stack.Interface();
  ASSERT_EQ(materials.Count(), 4);
  ASSERT_EQ(interfaces.Count(), 3);
  // Interface i lies between material i and material i+1 in the document.
  for (int i = 0; i < interfaces.Count(); ++i) {
    EXPECT_EQ(materials.Get(i).Node().next_sibling(), interfaces.Get(i).Node());
    EXPECT_EQ(interfaces.Get(i).Node().next_sibling(), materials.Get(i + 1).Node());
  }
  EXPECT_EQ(materials.Get(1).GetMaterialname(), "A");
  EXPECT_EQ(materials.Get(1).GetThick(), "0.5");
  EXPECT_EQ(materials.Get(1).GetThickunit(), "mil");
  // Missing attributes read as empty text or 0, non-numbers as 0.
  EXPECT_EQ(materials.Get(2).GetThick(), "");
  EXPECT_EQ(interfaces.Get(0).GetGroundplane(), 1);
  EXPECT_EQ(interfaces.Get(1).GetGroundplane(), 0);
  EXPECT_EQ(interfaces.Get(2).GetGroundplane(), 0);
  const TXMLLayerType layer = doc.SubstrateModel().Layers().Layer().Get(0);
  EXPECT_EQ(layer.GetLayer(), 31);
  EXPECT_EQ(layer.GetIndex(), 0);
  EXPECT_EQ(layer.GetSheet(), 0);  // out of the 32-bit range
  EXPECT_EQ(layer.GetExpand(), 0);
  // An absent child gives an empty list, and writing to it does nothing.
  TXMLViasType vias = doc.SubstrateModel().Vias();
  EXPECT_TRUE(vias.IsNull());
  EXPECT_EQ(vias.Via().Count(), 0);
  EXPECT_TRUE(vias.Via().Add().IsNull());
  EXPECT_THROW(materials.Get(4), std::out_of_range);
  EXPECT_THROW(materials.Get(-1), std::out_of_range);
}

TEST(XmlSubst, NewDocumentKeepsAttributeOrderAndIndents) {
  TXMLSubstDocument doc = NewSubstrateModel();
  EXPECT_EQ(doc.Lines(),
            (std::vector<std::string>{"<?xml version=\"1.0\"?>", "<SubstrateModel />"}));
  TXMLSubstrateModelType root = doc.SubstrateModel();
  auto layer = root.EnsureLayers().Layer().Add();
  layer.SetMaterialname("Cu & <Au>");
  layer.SetIndex(-1);
  layer.SetThick("3");
  layer.SetMaterialname("Cu");  // in place: stays the first attribute
  root.EnsureStack().Material().Add().SetMaterialname("AIR");
  EXPECT_EQ(root.EnsureLayers().Node(), root.Layers().Node());  // no second element
  EXPECT_EQ(doc.Lines(), (std::vector<std::string>{
                             "<?xml version=\"1.0\"?>", "<SubstrateModel>", "  <layers>",
                             "    <layer materialname=\"Cu\" index=\"-1\" thick=\"3\" />",
                             "  </layers>", "  <stack>", "    <material materialname=\"AIR\" />",
                             "  </stack>", "</SubstrateModel>"}));
  layer.SetMaterialname("a\"<&\nb");
  std::string all;
  for (const auto& l : doc.Lines()) all += l + "\n";
  EXPECT_EQ(
      ParseSubstrateModel(all, "again").SubstrateModel().Layers().Layer().Get(0).GetMaterialname(),
      "a\"<& b");  // markup characters survive; the line break reads as a blank
}

TEST(XmlSubst, InsertPlacesItemsAmongInterleavedSiblings) {
  TXMLSubstDocument doc = NewSubstrateModel();
  TXMLStackType stack = doc.SubstrateModel().EnsureStack();
  auto materials = stack.Material();
  auto interfaces = stack.Interface();
  materials.Add().SetMaterialname("m0");
  interfaces.Add().SetMaterialname("i0");
  materials.Add().SetMaterialname("m2");
  materials.Insert(1).SetMaterialname("m1");  // before m2
  materials.Insert(0).SetMaterialname("first");
  materials.Insert(materials.Count()).SetMaterialname("last");  // right after m2
  interfaces.Add().SetMaterialname("i1");
  EXPECT_THROW(materials.Insert(materials.Count() + 1), std::out_of_range);
  std::vector<std::string> order;
  for (auto n : stack.Node().children()) order.push_back(n.attribute("materialname").value());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "m0", "i0", "m1", "m2", "last", "i1"}));
  const auto reread = stack.Material();
  ASSERT_EQ(reread.Count(), 5);
  EXPECT_EQ(reread.Get(3).GetMaterialname(), "m2");
}

TEST(XmlMaterials, ReadsListsAndRefusesBrokenDocuments) {
  const TXMLMaterialsDocument doc = ParseMaterials(
      "<!DOCTYPE Materials>\n<Materials><Conductors><Conductor name=\"Au\" real=\"4.1e7 "
      "Siemens/m\" "
      "parmtype=\"1\"/><Conductor name=\"Cu\"/></Conductors>"
      "<Semiconductors><Semiconductor name=\"Si\" "
      "resistivity=\"10\"/></Semiconductors></Materials>",
      "db");
  const TXMLMaterialsType root = doc.Materials();
  ASSERT_EQ(root.Conductors().Conductor().Count(), 2);
  EXPECT_EQ(root.Conductors().Conductor().Get(0).GetReal(), "4.1e7 Siemens/m");
  EXPECT_EQ(root.Conductors().Conductor().Get(0).GetParmtype(), 1);
  EXPECT_EQ(root.Conductors().Conductor().Get(1).GetParmtype(), 0);
  EXPECT_EQ(root.Semiconductors().Semiconductor().Get(0).GetResistivity(), "10");
  EXPECT_EQ(root.Dielectrics().Dielectric().Count(), 0);

  struct Case {
    const char* text;
    const char* expected;  // part of the message
  };
  const Case cases[] = {
      {"<Materials><Conductors></Materials>", "Start-end tags mismatch"},
      {"<Materials", "Error parsing start element tag"},
      {"", "No document element found"},
      {"<SubstrateModel/>", "root element is SubstrateModel"},
      {"<?xml version=\"1.0\"?>", "No document element found"},
  };
  for (const auto& c : cases) {
    try {
      ParseMaterials(c.text, "db.matdb");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const EXMLError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("db.matdb"), std::string::npos) << e.what();
    }
  }
}

TEST(XmlMaterials, DoctypeEntitiesAreNeverExpanded) {
  const TXMLMaterialsDocument doc = ParseMaterials(
      "<!DOCTYPE Materials [<!ENTITY x SYSTEM \"file:///etc/hostname\"><!ENTITY y \"inner\">]>"
      "<Materials><Conductors><Conductor name=\"&x;&y;\"/></Conductors></Materials>",
      "db");
  EXPECT_EQ(doc.Materials().Conductors().Conductor().Get(0).GetName(), "&x;&y;");
}

TEST(XmlMaterials, DeepNestingIsWrittenInLinearSize) {
  // Two blanks per level made 8,000 nested elements a 128 MB text.
  std::string text = "<Materials>";
  const int depth = 8000;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  text += "</Materials>";
  const TXMLMaterialsDocument doc = ParseMaterials(text, "db");
  size_t size = 0;
  const std::vector<std::string> lines = doc.Lines();
  for (const auto& l : lines) size += l.size() + 2;
  EXPECT_LT(size, 4 * text.size());
  // The declaration and every tag on a line of its own; the innermost element is empty.
  EXPECT_EQ(lines.size(), 2u * depth + 2);
  // A shallow document keeps its indentation.
  const TXMLMaterialsDocument shallow =
      ParseMaterials("<Materials><Conductors><Conductor/></Conductors></Materials>", "db");
  EXPECT_EQ(shallow.Lines()[3], "    <Conductor />");
}

TEST(XmlMaterials, LoadsFilesInEveryTextEncoding) {
  const auto dir = std::filesystem::temp_directory_path() / "plystack_xml_test";
  std::filesystem::create_directories(dir);
  const std::string body =
      "<Materials><Dielectrics><Dielectric name=\"Kapton\xAE\"/></Dielectrics></Materials>";
  struct Case {
    std::string bytes;
  };
  const Case cases[] = {
      {body},  // Windows-1252
      {"\xEF\xBB\xBF<Materials><Dielectrics><Dielectric "
       "name=\"Kapton\xC2\xAE\"/></Dielectrics></Materials>"},
  };
  for (const auto& c : cases) {
    const auto path = (dir / "materials.matdb").string();
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(LoadMaterials(path).Materials().Dielectrics().Dielectric().Get(0).GetName(),
              "Kapton\xC2\xAE");
  }
  EXPECT_THROW(LoadMaterials((dir / "missing.matdb").string()), EXMLError);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A line break from a character reference would split a record of every
// line-oriented file the name goes into; it reads as a blank.
TEST(XmlSubst, LineBreaksInValuesReadAsBlanks) {
  const TXMLSubstDocument doc = ParseSubstrateModel(
      "<SubstrateModel><stack><material materialname=\"a&#10;b&#13;c\"/></stack>"
      "</SubstrateModel>",
      "test");
  EXPECT_EQ(doc.SubstrateModel().Stack().Material().Get(0).GetMaterialname(), "a b c");
}

}  // namespace
