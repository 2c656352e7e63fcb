#include "formats/common/ConductorEquivalent.h"

#include <cmath>

#include "model/MetalModel.h"
#include "model/Str_util.h"

namespace {

// Thickness (µm) given to a sheet resistance written as a conductivity when
// the object has none: the product of the two is what a simulator uses.
constexpr double kNominalSheetThickness = 1;

void Lose(TConductorEquivalent& e, const char* what, double value, const char* unit) {
  if (value != 0) e.lost.push_back(std::string(what) + " " + FormatGeneral(value) + " " + unit);
}

void Lossless(TConductorEquivalent& e, const std::string& why) {
  e.sigma = kInfiniteSigma;
  e.became = "a perfect conductor (" + why + ")";
}

// A sheet resistance rs (ohm/sq) as a conductivity at the written thickness.
void Sheet(TConductorEquivalent& e, double rs, double thickness) {
  e.sheetResistance = rs;
  e.thickness = thickness > 0 && std::isfinite(thickness) ? thickness : kNominalSheetThickness;
  e.sigma = 1e6 / (rs * e.thickness);
  e.became = "a conductivity of " + FormatGeneral(e.sigma) + " S/m, the sheet resistance " +
             FormatGeneral(rs) + " ohm/sq at " + FormatGeneral(e.thickness) + " um";
}

template <class T>
TConductorEquivalent Common(const T& x, TMetalModel model) {
  TConductorEquivalent e;
  e.sigma = x.sigma;
  e.thickness = x.thickness;
  switch (model) {
    case TMetalModel::Resistor:
    case TMetalModel::RdcRrf:
    case TMetalModel::General:
      Lose(e, "RF resistance", x.Rrf, "ohm/sq/sqrt(GHz)");
      Lose(e, "DC reactance", x.Xdc, "ohm/sq");
      Lose(e, "kinetic inductance", x.Ls, "pH/sq");
      if (x.Rdc > 0 && std::isfinite(x.Rdc))
        Sheet(e, x.Rdc, x.thickness);
      else
        Lossless(e, "no DC resistance");
      break;
    case TMetalModel::Sense:
      Lose(e, "reactance", x.Xdc, "ohm/sq");
      Lossless(e, "a sense metal has no loss");
      break;
    default:
      break;
  }
  return e;
}

}  // namespace

TConductorEquivalent ConductorEquivalent(const TMetal& metal) {
  return Common(metal, MetalModelOf(metal.SonMetalType));
}

TConductorEquivalent ConductorEquivalent(const TVia& via) {
  const TMetalModel model = MetalModelOf(via.SonMetalType);
  // A via's resistance per square has no height it belongs to: only the
  // lossless case has an equivalent.
  if (model == TMetalModel::Resistor || model == TMetalModel::RdcRrf ||
      model == TMetalModel::General) {
    TConductorEquivalent e;
    e.sigma = via.sigma;
    e.thickness = via.thickness;
    if (via.Rdc == 0 && via.Rrf == 0) {
      Lose(e, "DC reactance", via.Xdc, "ohm/sq");
      Lose(e, "kinetic inductance", via.Ls, "pH/sq");
      Lossless(e, "no resistance");
    }
    return e;
  }
  TConductorEquivalent e = Common(via, model);
  // An array of posts filling part of the area: the same current through the
  // whole area needs the conductivity scaled by the filled fraction.
  if (model == TMetalModel::Array && via.fillfactor > 0 && via.fillfactor < 100 &&
      via.sigma < kInfiniteSigmaLimit) {
    e.sigma = via.sigma * via.fillfactor / 100;
    e.became = "a solid via of " + FormatGeneral(e.sigma) + " S/m, its conductivity scaled by " +
               "the fill factor " + FormatGeneral(via.fillfactor) + " %";
  }
  return e;
}
