#include "model/MetalModel.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TMetalModel, std::string_view>, 12> kTexts = {{
    {TMetalModel::Normal, "Normal"},
    {TMetalModel::Thick, "ThickMetalModel"},
    {TMetalModel::ThickUp, "ThickMetalModelUp"},
    {TMetalModel::ThickDown, "ThickMetalModelDown"},
    {TMetalModel::Resistor, "Resistor"},
    {TMetalModel::RdcRrf, "Rdc/Rrf"},
    {TMetalModel::Sense, "SenseMetal"},
    {TMetalModel::Rough, "RoughMetal"},
    {TMetalModel::General, "General"},
    {TMetalModel::Volume, "Volume"},
    {TMetalModel::Surface, "Surface"},
    {TMetalModel::Array, "Array"},
}};

}  // namespace

TMetalModel MetalModelOf(std::string_view text) {
  for (const auto& [model, name] : kTexts)
    if (name == text) return model;
  return TMetalModel::Other;
}

std::string_view MetalModelText(TMetalModel model) {
  for (const auto& [m, name] : kTexts)
    if (m == model) return name;
  return {};
}
