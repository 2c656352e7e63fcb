#include "model/FieldText.h"

#include <cmath>

#include "model/MetalModel.h"
#include "model/Str_util.h"

bool IsPerfectConductor(double sigma) { return sigma >= kInfiniteSigmaLimit; }

std::string ConductivityNumberText(double sigma) { return FormatEngineering(sigma, 3, true); }

std::string ConductivityText(double sigma) {
  return IsPerfectConductor(sigma) ? std::string("INF") : ConductivityNumberText(sigma);
}

bool IsLosslessMetal(double sigma, double thickness) {
  return IsPerfectConductor(sigma) || thickness <= 1e-9;
}

std::string SheetResistanceText(double sigma, double thickness) {
  if (IsLosslessMetal(sigma, thickness)) return "Lossless";
  // A metal that does not conduct (a negative conductivity is no better) has
  // an infinite sheet resistance; so has one whose product underflows to 0 or
  // whose quotient overflows.
  const double product = sigma * thickness;
  if (!(product > 0)) return "INF Ohm/sq";
  const double rsh = 1e6 / product;
  if (!std::isfinite(rsh)) return "INF Ohm/sq";
  return FormatEngineering(rsh, 1, false) + "Ohm/sq";
}

bool HasDirectSheetResistance(std::string_view metalType) {
  switch (MetalModelOf(metalType)) {
    case TMetalModel::Resistor:
    case TMetalModel::RdcRrf:
    case TMetalModel::General:
      return true;
    default:
      return false;
  }
}

std::string MetalSheetResistanceText(std::string_view metalType, double sigma, double thickness,
                                     double rdc) {
  if (HasDirectSheetResistance(metalType)) return FormatGeneral(rdc) + " Ohm/sq (DC)";
  return SheetResistanceText(sigma, thickness);
}

std::string MetalConductivityText(std::string_view metalType, double sigma) {
  return HasDirectSheetResistance(metalType) ? std::string("N/A") : ConductivityText(sigma);
}

std::string QuotedText(std::string_view text) {
  std::string out(text.size() + 2, '"');
  text.copy(out.data() + 1, text.size());
  return out;
}

std::string BareWord(std::string_view text) {
  bool needsQuotes = !text.empty() && text.front() == '"';
  for (char c : text)
    if (c == ' ' || c == '\t') needsQuotes = true;
  if (!needsQuotes) return std::string(text);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return std::string(text);
  return QuotedText(text);
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) {
    ++pos;
    // Continuation bytes (10xxxxxx) belong to the character just started.
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
  }
  return text.substr(0, pos);
}

TGdsMapping SplitGdsMapping(std::string_view mapping) {
  if (mapping.empty()) return {};
  const auto semi = mapping.find(';');
  if (semi == std::string_view::npos) return {std::string(mapping), std::string(1, '0')};
  return {std::string(mapping.substr(0, semi)),
          std::string(Utf8Prefix(mapping.substr(semi + 1), 10))};
}
