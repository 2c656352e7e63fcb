#include "formats/procfile/matl_procfile.h"

#include <cmath>
#include <exception>

#include "model/Str_util.h"

namespace {

// A substrate or dielectric record: its step is token 2, and its name,
// thickness and permittivity follow each other from token nameToken on.
std::unique_ptr<TDielectric> DielectricFromRecord(std::string_view aLine, int nameToken) {
  auto d = TDielectric::CreateFromScratch();
  d->name = GetTextToken(nameToken, aLine);
  d->thickness = GetFloatToken(nameToken + 1, aLine);
  d->erel = GetFloatToken(nameToken + 2, aLine);
  d->AssuraStep = GetTextToken(2, aLine);
  return d;
}

}  // namespace

std::unique_ptr<TDielectric> CreateDielectricFromProcfileSubstrateString(std::string_view aLine) {
  return DielectricFromRecord(aLine, 4);
}

std::unique_ptr<TDielectric> CreateDielectricFromProcfileDielectricString(std::string_view aLine) {
  return DielectricFromRecord(aLine, 5);
}

std::unique_ptr<TMetal> CreateMetalFromProcfileString(std::string_view aLine) {
  auto m = TMetal::CreateFromScratch();
  m->MetalName = GetTextToken(4, aLine);
  m->LayerName = m->MetalName;
  m->thickness = GetFloatToken(5, aLine);
  return m;
}

void ParseProcfileString(Tmatl& matl, std::string_view aString, std::string& errors) {
  TReadReport report;
  ParseProcfileString(matl, aString, report, 0, nullptr);
  errors += report.Message();
}

void ParseProcfileString(Tmatl& matl, std::string_view aString, TReadReport& report, int line,
                         std::vector<int>* layerLines) {
  try {
    const std::string first = GetToken(1, aString, true);
    if (first.compare(0, 4, "step") != 0) return;
    const std::string kind = GetToken(3, aString, true);
    auto& list = matl.DielectricList;
    const bool tracked = layerLines && layerLines->size() == list.size();
    if (kind == "substrate") {
      if (list.empty()) return;
      if (list.back()->AssuraStep == "1") {
        report.AddReport("Removed deposition step 1 material \"" + list.back()->name + "\"\r\n",
                         TDiagnosticSeverity::Warning, tracked ? layerLines->back() : 0);
        list.pop_back();
        if (tracked) layerLines->pop_back();
      }
      list.push_back(CreateDielectricFromProcfileSubstrateString(aString));
      if (tracked) layerLines->push_back(line);
    } else if (kind == "dielectric") {
      list.push_back(CreateDielectricFromProcfileDielectricString(aString));
      if (tracked) layerLines->push_back(line);
    } else if (kind == "metal") {
      auto metal = CreateMetalFromProcfileString(aString);
      const int above = matl.DielectricCount() - 1;
      metal->SonLevel = IntToStr(above);
      const double thickness = metal->thickness;
      matl.MetalList.push_back(std::move(metal));
      // The metal is embedded in the layer above it.
      if (above >= 0) {
        TDielectric& d = *list[static_cast<size_t>(above)];
        const double grown = d.thickness + thickness;
        if (std::isfinite(grown)) d.thickness = grown;
      }
    }
  } catch (const std::exception&) {
    // The rest of the line is ignored.
  }
}
