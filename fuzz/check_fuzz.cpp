// The checks for every target, and the comparison with the stack-up's own
// material-file read-back, on any stack-up a material file can describe: no
// crash, hang or exception.
#include <cstdint>
#include <string_view>

#include "check/Check.h"
#include "check/Diff.h"
#include "formats/matl/MatlReader.h"
#include "formats/matl/MatlRecords.h"
#include "model/TextFile.h"
#include "model/matl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TextEncoding enc;
  const std::string text =
      DecodeText(std::string_view(reinterpret_cast<const char*>(data), size), enc);
  Tmatl matl;
  ReadMatlText(text, matl);
  for (const char* name : {"matl", "son13", "son12", "lay", "lyr", "html", "gym", "tek", "subst"}) {
    TCheckTarget target = TCheckTarget::None;
    CheckTargetByName(name, target);
    FormatLossSummary(CheckStackup(matl, target));
  }
  Tmatl back;
  std::string written;
  for (const std::string& line : MatlLines(matl)) written += line + "\n";
  ReadMatlText(written, back);
  for (const TObjectDiff& d : DiffStackups(matl, back)) FormatDiff(d);
  return 0;
}
