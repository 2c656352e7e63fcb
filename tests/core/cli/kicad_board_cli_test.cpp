// plystack-cli on KiCad boards: a sound board passes check and a strict
// conversion.
#include <gtest/gtest.h>

#include "cli/CliTestUtil.h"
#include "export/ExportTestUtil.h"

using namespace clitest;
using exporttest::TempDir;

namespace {

TEST(CliKicadBoards, SoundBoardsPassCheckAndStrictConversion) {
  TempDir dir;
  for (const char* board : {"four_layer", "sublayers_kicad9", "layer_flags", "via_spans"}) {
    SCOPED_TRACE(board);
    const std::string file = Data(std::string("formats/") + board + ".kicad_pcb");
    const CliResult check = Cli({"check", file});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find(": error:"), std::string::npos) << check.out;
    const CliResult convert =
        Cli({"convert", "--strict", "--to", "son13", file, dir.File(std::string(board))});
    EXPECT_EQ(convert.status, 0) << convert.err;
  }
}

}  // namespace
