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

#ifdef PLYSTACK_HAVE_RENDER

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

TEST(CliRender, UnwritablePathFailsWithAMessage) {
  const fs::path missing = TempDir() / "no_such_folder" / "picture.png";
  const RenderRun r = Render({Example(), missing.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(missing));
}

}  // namespace

#endif  // PLYSTACK_HAVE_RENDER
