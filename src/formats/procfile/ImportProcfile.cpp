#include "formats/procfile/ImportProcfile.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

#include "formats/common/InputText.h"
#include "formats/procfile/matl_procfile.h"
#include "model/FileName.h"
#include "model/Str_util.h"

namespace {

const char* const kNoP2lvsfile =
    "\r\nAssura procfile was imported, but the p2lvsfile was not found. The stackup is not "
    "complete.";
const char* const kToDo =
    "\r\n\r\nTO DO:\r\n - Set metal resistance\r\n - Add vias\r\n\r\nFor complete import, you "
    "need procfile, p2lvsfile and lvsfile in the same directory.\r\n";
const char* const kSubstrateNote =
    "\rSubstrate added below with DEFAULT values.\rDefault values are set here: in the editor "
    "under File > Preferences > Assura Import Settings, on the command line with "
    "--assura-substrate and --assura-via-sigma.\rCheck and adjust substrate properties as "
    "needed!\r";

// One p2lvsfile line: the extraction layer and conductivity of a process
// layer, or a contact layer that becomes a via.
// Its findings carry lineNumber, a line of the p2lvsfile.
void TreatP2lvsLine(Tmatl& matl, std::string_view line, int lineNumber, TReadReport& report) {
  const std::string layer = GetValueOfName(line, "pro_layer");
  TMetal* metal = matl.GetMetalByLayerName(layer);
  if (!metal) {
    const std::string contact = GetValueOfName(line, "ext_cont");
    if (contact.empty()) return;
    auto via = TVia::CreateFromScratch();
    via->LayerName = contact;
    via->MetalName = contact;
    via->sigma = 0;
    via->AssuraLayer = std::string(line);
    matl.ViaList.push_back(std::move(via));
    return;
  }
  metal->AssuraLayer = GetValueOfName(line, "ext_layer");
  std::string sheet = GetValueOfName(line, "sheet_res");
  if (sheet.empty()) {
    if (!GetValueOfName(line, "rho").empty())
      report.AddReport("Parameter \"rho\" for layer " + layer +
                           " is not supported. Please set resistance for this layer manually!",
                       TDiagnosticSeverity::Warning, lineNumber, "p2lvsfile");
    return;
  }
  std::erase(sheet, ';');
  if (sheet.find('(') != std::string::npos) {
    // A list such as (min,typ,max): the second-to-last value is used.
    for (char& c : sheet)
      if (c == '(' || c == ')' || c == ',') c = ' ';
    sheet = GetToken(CountTokens(sheet) - 1, sheet, true);
    if (sheet.empty()) {
      report.AddReport(
          "Sheet resistance of layer " + layer +
              " has no value to use. Please set resistance for this layer manually!\r\n",
          TDiagnosticSeverity::Warning, lineNumber, "p2lvsfile");
      return;
    }
  }
  if (metal->thickness <= 1e-20) return;
  double value = 0;
  try {
    value = StrToFloatStrict(sheet);
  } catch (const ECannotConvert&) {
    report.AddReport("Sheet resistance " + sheet + " of layer " + layer +
                         " is not a number. Please set resistance for this layer manually!\r\n",
                     TDiagnosticSeverity::Warning, lineNumber, "p2lvsfile");
    return;
  }
  if (!(value > 0)) {
    report.AddReport("Sheet resistance " + sheet + " of layer " + layer +
                         " is not positive. Please set resistance for this layer manually!\r\n",
                     TDiagnosticSeverity::Warning, lineNumber, "p2lvsfile");
    return;
  }
  const double sigma = 1e6 / (value * metal->thickness);
  metal->sigma = std::isfinite(sigma) ? sigma : kInfiniteSigma;
}

// One lvsfile line: "connect <layer a> <layer b> by <contact>" places the
// via of the contact between the two metals and gives its conductivity.
// Its findings carry lineNumber, a line of the lvsfile.
void TreatLvsLine(Tmatl& matl, std::string_view line, int lineNumber, TReadReport& report) {
  if (GetToken(1, line, true) != "connect") return;
  const std::string a = GetToken(2, line, true);
  const std::string b = GetToken(3, line, true);
  const std::string c = GetToken(5, line, true);
  if (a.empty() || b.empty() || c.empty()) return;
  const TMetal* first = matl.GetMetalByAssuraLayer(a);
  const TMetal* second = matl.GetMetalByAssuraLayer(b);
  TVia* via = matl.GetViaByLayerName(c);
  if (!first || !second || !via) return;
  via->SonLevel = first->SonLevel;
  via->SonToLevel = second->SonLevel;
  const std::string r = GetValueOfName(via->AssuraLayer, "res");
  const std::string area = GetValueOfName(via->AssuraLayer, "unit_area");
  const double length = matl.GetEffectiveViaLength(*via);
  if (r.empty() || area.empty() || !(length > 1e-20)) return;
  try {
    const double resistance = StrToFloatStrict(r);
    const double unitArea = StrToFloatStrict(area);
    const double sigma = length / (resistance * unitArea * 0.000001);
    // A zero or negative resistance or area gives no usable value; the via
    // then gets the default conductivity below, which the report names.
    via->sigma = std::isfinite(sigma) && sigma > 0 ? sigma : 0;
  } catch (const ECannotConvert& e) {
    via->sigma = 0;
    report.AddReport(std::string(e.what()) + "\r\n", TDiagnosticSeverity::Warning, lineNumber,
                     "lvsfile");
  }
}

bool IsViaName(const std::string& name) {
  const std::string n = UpperText(RemoveDigits(name));
  return n == "VIA" || n == "TOPVIA" || n == "CONT";
}

// A via named after none of the via layers takes the name of the dielectric
// it lies in when that one is; a via without conductivity gets the default.
void ViaFallback(Tmatl& matl, const Preferences& prefs, TReadReport& report) {
  for (auto& via : matl.ViaList) {
    if (!IsViaName(via->LayerName)) {
      const TDielectric* d = matl.GetViaDielectric(*via);
      if (d && IsViaName(d->name)) {
        via->LayerName = d->name;
        via->MetalName = d->name;
      }
    }
    if (via->sigma < 1e-20) {
      via->sigma = prefs.AssuraViaConductivity;
      report.AddReport("Conductivity for via \"" + via->LayerName + "\" set to default value\r\n",
                       TDiagnosticSeverity::Warning);
    }
  }
}

bool ReadSideFile(const std::string& path, std::string& text) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::string error;
  TextEncoding encoding;
  return ReadTextFile(path, text, encoding, error);
}

}  // namespace

std::string ProcessDocumentName(const std::string& procfileName, const std::string& processName) {
  std::string name = processName;
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  if (name.empty() || name.find("..") != std::string::npos) return {};
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return {};
    if (c == '/' || c == '\\' || c == ':' || c == '"' || c == '<' || c == '>' || c == '|' ||
        c == '?' || c == '*')
      return {};
  }
  return ExtractFilePath(procfileName) + name + ".matl";
}

std::string ImportProcfileTexts(const std::string& fileName, std::string_view procfileText,
                                TextEncoding encoding, const std::string* p2lvsText,
                                const std::string* lvsText, Tmatl& matl, TImportMemo& memo,
                                const Preferences& prefs, std::string& documentFileName) {
  return ReportMessage([&](TReadReport& report) {
    ImportProcfileTexts(fileName, procfileText, encoding, p2lvsText, lvsText, matl, memo, prefs,
                        documentFileName, report);
  });
}

// Findings on a procfile line carry its line number, those on a line of a side
// file that line and the side file's name; those on the whole stack-up carry
// none.
void ImportProcfileTexts(const std::string& fileName, std::string_view procfileText,
                         TextEncoding encoding, const std::string* p2lvsText,
                         const std::string* lvsText, Tmatl& matl, TImportMemo& memo,
                         const Preferences& prefs, std::string& documentFileName,
                         TReadReport& report) {
  if (!matl.DielectricList.empty()) matl = Tmatl();
  std::vector<std::string_view> lines;
  ForEachLine(procfileText, [&](std::string_view line) { lines.push_back(line); });

  // The process name names the document, inside the procfile's folder.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (GetToken(1, line, true) != "process") continue;
    const std::string process = GetToken(2, line, true);
    const std::string name = ProcessDocumentName(fileName, process);
    if (name.empty())
      report.AddReport("The process name " + process +
                           " is not a plain file name; the document keeps the name of the "
                           "procfile.\r\n",
                       TDiagnosticSeverity::Warning, static_cast<int>(i + 1));
    else
      documentFileName = name;
  }

  // The last step written is the top layer.
  std::vector<int> layerLines;
  for (size_t i = lines.size(); i-- > 0;)
    ParseProcfileString(matl, lines[i], report, static_cast<int>(i + 1), &layerLines);

  auto substrate = TDielectric::CreateFromScratch();
  substrate->name = "Substrate";
  substrate->thickness = prefs.AssuraSubstrateThickness;
  substrate->erel = prefs.AssuraSubstrateEpsilon;
  substrate->sigma = prefs.AssuraSubstrateConductivity;
  matl.DielectricList.push_back(std::move(substrate));

  if (p2lvsText) {
    int lineNumber = 0;
    ForEachLine(*p2lvsText,
                [&](std::string_view line) { TreatP2lvsLine(matl, line, ++lineNumber, report); });
    // Via lengths need the positions and the metals on each level.
    matl.SetDependencies();
    lineNumber = 0;
    if (lvsText)
      ForEachLine(*lvsText,
                  [&](std::string_view line) { TreatLvsLine(matl, line, ++lineNumber, report); });
    ViaFallback(matl, prefs, report);
  } else {
    report.AddReport(kNoP2lvsfile, TDiagnosticSeverity::Warning);
    report.AddReport(kToDo, TDiagnosticSeverity::Note);
  }
  report.AddReport(kSubstrateNote, TDiagnosticSeverity::Note);

  KeepTabText(memo, encoding, report.Message());
}

std::string ImportProcfile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                           const Preferences& prefs, std::string& documentFileName) {
  return ReportMessage([&](TReadReport& report) {
    ImportProcfile(fileName, matl, memo, prefs, documentFileName, report);
  });
}

void ImportProcfile(const std::string& fileName, Tmatl& matl, TImportMemo& memo,
                    const Preferences& prefs, std::string& documentFileName, TReadReport& report,
                    const TReadProgress& progress) {
  if (fileName.empty()) return;
  std::string text;
  TextEncoding encoding = TextEncoding::Ansi;
  if (!ReadClassicInput(fileName, text, encoding, memo, report, progress, "an Assura procfile"))
    return;
  const std::string folder = ExtractFilePath(fileName);
  std::string p2lvs;
  std::string lvs;
  const bool hasP2lvs = ReadSideFile(folder + "p2lvsfile", p2lvs);
  const bool hasLvs = hasP2lvs && ReadSideFile(folder + "lvsfile", lvs);
  ImportProcfileTexts(fileName, text, encoding, hasP2lvs ? &p2lvs : nullptr,
                      hasLvs ? &lvs : nullptr, matl, memo, prefs, documentFileName, report);
}

TFormatReadResult ReadProcfileFile(const std::string& fileName, const TReadOptions& options) {
  return ClassicReadResult(options, [&](TFormatReadResult& r) {
    r.sideFiles = {ExtractFilePath(fileName) + "p2lvsfile", ExtractFilePath(fileName) + "lvsfile"};
    std::string documentName = fileName;
    ImportProcfile(fileName, *r.matl, r.memo, options.prefs, documentName, r, options.progress);
    if (documentName != fileName) r.documentName = documentName;
  });
}
