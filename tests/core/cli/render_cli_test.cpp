// plystack-cli render in-process: the picture files it writes and its errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "formats/matl/MatlReader.h"

#ifdef PLYSTACK_HAVE_RENDER

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "paint/PaintScene.h"
#include "prefs/DisplaySettings.h"

namespace {

namespace fs = std::filesystem;

struct RenderRun {
  int status;
  std::string err;
};

RenderRun Render(std::vector<std::string> args) {
  args.insert(args.begin(), {"plystack-cli", "render"});
  std::ostringstream out, err;
  const int status = RunCli(args, out, err);
  return {status, err.str()};
}

std::string Example() { return std::string(PLYSTACK_TEST_DATA) + "/drawing/example.matl"; }

fs::path TempDir() {
  const fs::path dir =
      fs::temp_directory_path() /
      ("plystack_render_" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t BigEndian32(const std::string& bytes, size_t at) {
  std::uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

TEST(CliRender, WritesPngOfTheRequestedSizeInEveryMode) {
  const fs::path dir = TempDir();
  for (const std::string mode : {"fixed", "proportional", "semi"}) {
    const fs::path png = dir / (mode + ".png");
    const RenderRun r =
        Render({"--mode", mode, "--width", "300", "--height", "420", Example(), png.string()});
    ASSERT_EQ(r.status, 0) << mode << ": " << r.err;
    const std::string bytes = FileBytes(png);
    ASSERT_GT(bytes.size(), 24u) << mode;
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian32(bytes, 16), 300u);
    EXPECT_EQ(BigEndian32(bytes, 20), 420u);
  }
}

TEST(CliRender, WritesSvgWhenThePathEndsInSvg) {
  const fs::path svg = TempDir() / "picture.SVG";
  const RenderRun r = Render({Example(), svg.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = FileBytes(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("viewBox=\"0 0 850 1000\""), std::string::npos);
  EXPECT_NE(text.find(">Silicon<"), std::string::npos);
  // The via box is half-transparent instead of ANDed.
  EXPECT_NE(text.find("fill=\"#c8c8c8\" fill-opacity=\"0.5"), std::string::npos);
}

TEST(CliRender, WritesOnePdfPageOfThePictureSize) {
  const fs::path pdf = TempDir() / "picture.Pdf";
  const RenderRun r = Render({"--width", "300", "--height", "420", Example(), pdf.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = FileBytes(pdf);
  ASSERT_EQ(bytes.substr(0, 4), "%PDF");
  // At 72 dots per inch a pixel is a point: the page box is the picture.
  EXPECT_NE(bytes.find("/MediaBox [0 0 300.000000 420.000000]"), std::string::npos);
  EXPECT_NE(bytes.find("/Count 1"), std::string::npos);
}

TEST(CliConvert, PdfIsTheHtmlSummaryOnPages) {
  const fs::path dir = TempDir();
  struct Case {
    std::vector<std::string> options;
    std::string out, written;
  } cases[] = {
      {{"--to", "pdf"}, "summary", "summary.pdf"},
      {{"--to", "pdf"}, "summary.html", "summary.pdf"},
      {{}, "byext.pdf", "byext.pdf"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "convert");
    args.push_back(Example());
    args.push_back((dir / c.out).string());
    args.insert(args.begin(), "plystack-cli");
    std::ostringstream out, err;
    ASSERT_EQ(RunCli(args, out, err), 0) << c.out << ": " << err.str();
    const std::string bytes = FileBytes(dir / c.written);
    EXPECT_EQ(bytes.substr(0, 4), "%PDF") << c.out;
    EXPECT_NE(bytes.find("/MediaBox [0 0 595"), std::string::npos) << c.out;  // A4
  }
  EXPECT_FALSE(fs::exists(dir / "summary.html"));
}

TEST(CliPdf, UnwritablePathFailsAndWritesNothing) {
  const fs::path missing = TempDir() / "no_such_folder" / "picture.pdf";
  for (const std::string command : {"render", "convert"}) {
    std::ostringstream out, err;
    const int status = RunCli({"plystack-cli", command, Example(), missing.string()}, out, err);
    EXPECT_EQ(status, 1) << command;
    EXPECT_NE(err.str().find("Cannot create file"), std::string::npos) << command << err.str();
    EXPECT_FALSE(fs::exists(missing));
  }
}

TEST(CliRender, UnwritablePathFailsWithAMessage) {
  const fs::path missing = TempDir() / "no_such_folder" / "picture.png";
  const RenderRun r = Render({Example(), missing.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot create file \"" + missing.string() + "\""), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(missing));
}

// The painted pixels: a via ANDs its grey with the band beneath, a lossy band
// shows hatch lines over its fill, and labels leave ink.
TEST(CliRender, ViasDarkenTheBandBeneathAndLossyBandsAreHatched) {
  const fs::path dir = TempDir();
  const fs::path matl = dir / "via.matl";
  {
    std::ofstream out(matl, std::ios::binary);
    out << "DIEL 10 1 1 0 0 10 \"Lossy\"\r\n"
           "DIEL 10 4 1 0 0 0 \"Plain\"\r\n"
           "VIA V1 0 0 0 0 0 40 \"W\" 0 GND \"Volume\" 1E7 10 0 2 \"Default\" \"PadsOff\" "
           "100 \"Solid\"\r\n";
  }
  const fs::path png = dir / "via.png";
  const RenderRun r = Render({"--width", "850", "--height", "400", matl.string(), png.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  // Fixed mode on 400 rows: the plain band spans rows 200 to 380, the via
  // (slot 380-440) crosses it from level 0 to the ground.
  EXPECT_EQ(QColor(image.pixel(700, 300)), QColor(170, 220, 222));  // band of er 4
  EXPECT_EQ(QColor(image.pixel(410, 300)), QColor(170 & 200, 220 & 200, 222 & 200));
  // The lossy band: its own colour between hatch lines of er + 2.
  int band = 0, hatch = 0, other = 0;
  for (int x = 100; x < 200; ++x) {
    const QColor c(image.pixel(x, 120));
    if (c == QColor(250, 255, 255))
      ++band;
    else if (c == QColor(190, 252, 228))
      ++hatch;
    else
      ++other;
  }
  EXPECT_GT(band, 70);
  EXPECT_GE(hatch, 11);
  EXPECT_LE(hatch, 13);
  EXPECT_EQ(other, 0);
  // The level label "GND" right-aligned at column 40, top at row 375.
  int ink = 0;
  for (int y = 375; y < 389; ++y)
    for (int x = 10; x < 40; ++x)
      if (QColor(image.pixel(x, y)).lightness() < 128) ++ink;
  EXPECT_GT(ink, 10);
}

// Painting only an exposed strip gives the same pixels there as painting all.
TEST(PaintScene, ExposedStripMatchesTheFullPicture) {
  if (QGuiApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
  }
  Tmatl matl;
  for (const char* line :
       {"DIEL 1000 1 1 0 0 0 \"Air\"", "DIEL 5 4.1 1 0.001 0 0 \"Oxide\"",
        "DIEL 200 11.9 1 0 0 10 \"Silicon\"",
        "METAL M1 0 0 0 0 0 3 \"Alu\" 1 \"ThickMetalModel\" 35000000 1.2 0 2 \"Default\"",
        "VIA V1 0 0 0 0 0 40 \"W\" 1 GND \"Volume\" 18000000 10 0 2 \"Default\" "
        "\"PadsOff\" 100 \"Solid\""})
    TMatlReader(matl).ParseLine(line);
  Preferences prefs;  // fixed mode
  SetDisplaySettings(matl, prefs);
  matl.SetDependencies();
  const TScene scene = BuildCrossSection(matl, 850, 3000, prefs, {});
  QImage full(850, 3000, QImage::Format_RGB32), strip(850, 3000, QImage::Format_RGB32);
  full.fill(Qt::white);
  strip.fill(Qt::white);
  {
    QPainter p(&full);
    PaintScene(p, scene);
  }
  const QRect exposed(0, 1400, 850, 662);  // through the metal, its labels and the via
  {
    QPainter p(&strip);
    PaintScene(p, scene, exposed);
  }
  EXPECT_EQ(full.copy(exposed), strip.copy(exposed));
  // Far outside the strip nothing was painted.
  EXPECT_EQ(QColor(strip.pixel(400, 200)), QColor(Qt::white));
  EXPECT_NE(QColor(full.pixel(400, 200)), QColor(Qt::white));
}

// Painting a whole scene gives the pixels of painting its elements one by
// one in order, each as a scene of its own. Crowded vias (many to a level
// pair, each labelled at every box, some on opaque yellow) bury most earlier
// boxes and labels under later opaque label cells, which painting the whole
// scene leaves out; what it leaves out must not show anywhere.
TEST(PaintScene, HiddenElementsLeftOutKeepThePixels) {
  if (QGuiApplication::instance() == nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
  }
  Tmatl matl;
  TMatlReader reader(matl);
  for (int i = 0; i < 6; ++i)
    reader.ParseLine("DIEL " + std::to_string(1 + i) + " " + std::to_string(2 + i) + " 1 0 0 " +
                     (i % 2 == 0 ? "10" : "0") + " \"D" + std::to_string(i) + "\"");
  for (int i = 0; i < 24; ++i)
    reader.ParseLine("METAL " + (i % 5 == 0 ? std::string("\"\"") : "M" + std::to_string(i)) +
                     " 0 0 0 0 0 3 \"Cu\" " + std::to_string(i / 6) + " \"" +
                     (i % 2 == 0 ? "ThickMetalModel" : "Normal") + "\" 35000000 1 0 2 \"Default\"");
  for (int i = 0; i < 30; ++i)
    reader.ParseLine("VIA " + (i % 3 == 0 ? std::string("\"\"") : "V" + std::to_string(i)) +
                     " 0 0 0 0 0 40 \"W\" " + std::to_string(i / 10) + " " +
                     std::to_string(i / 10 + 1) +
                     " \"Volume\" 18000000 10 0 2 \"Default\" \"PadsOff\" 100 \"Solid\"");
  ASSERT_EQ(matl.ViaCount(), 30);
  for (const int height : {120, 400}) {
    Preferences prefs;  // fixed mode
    SetDisplaySettings(matl, prefs);
    matl.SetDependencies();
    const TScene scene = BuildCrossSection(matl, 850, height, prefs, matl.ViaList[25].get());
    QImage whole(850, height, QImage::Format_RGB32), oneByOne(850, height, QImage::Format_RGB32);
    whole.fill(Qt::white);
    oneByOne.fill(Qt::white);
    {
      QPainter p(&whole);
      PaintScene(p, scene);
    }
    {
      QPainter p(&oneByOne);
      TScene single;
      single.width = scene.width;
      single.height = scene.height;
      for (const TSceneElement& element : scene.elements) {
        single.elements.assign(1, element);
        PaintScene(p, single);
      }
    }
    EXPECT_EQ(whole, oneByOne) << "height " << height;
    // The via boxes darken what lies beneath them.
    EXPECT_LT(QColor(whole.pixel(250, scene.items.back().ymax - 1)).red(), 200) << height;
  }
}

}  // namespace

#endif  // PLYSTACK_HAVE_RENDER
