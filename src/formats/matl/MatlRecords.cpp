#include "formats/matl/MatlRecords.h"

#include <type_traits>

#include "formats/matl/MatlFields.h"
#include "model/FieldText.h"
#include "model/MetalModel.h"
#include "model/Str_util.h"

namespace {

template <typename T>
int WordOf(const TRecordField<T>& field, bool library) {
  return library ? field.libraryWord : field.placedWord;
}

// Reads every field that the record holds from the line's words.
template <typename T>
std::unique_ptr<T> ReadRecord(std::string_view line, const std::vector<TRecordField<T>>& fields,
                              bool library) {
  const TWords w(line);
  auto object = std::make_unique<T>();
  for (const auto& field : fields) {
    const int word = WordOf(field, library);
    if (word == 0) continue;
    std::visit(
        [&](auto member) {
          using Value = std::remove_cvref_t<decltype(object.get()->*member)>;
          if constexpr (std::is_same_v<Value, std::string> || std::is_same_v<Value, TLevel>)
            object.get()->*member = w.Text(word);
          else if constexpr (std::is_same_v<Value, double>)
            object.get()->*member = w.Float(word);
          else if constexpr (std::is_same_v<Value, int>)
            object.get()->*member = w.Int(word);
        },
        field.ref);
  }
  return object;
}

template <typename T>
std::string WordText(const T& object, const TRecordField<T>& field) {
  return std::visit(
      [&](auto member) -> std::string {
        const auto& value = object.*member;
        using Value = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>)
          return field.style == TWordStyle::Bare ? BareWord(value) : QuotedText(value);
        else if constexpr (std::is_same_v<Value, TLevel>)
          return field.style == TWordStyle::Bare ? BareWord(value.Text())
                                                 : QuotedText(value.Text());
        else if constexpr (std::is_same_v<Value, double>)
          return field.style == TWordStyle::Sigma && IsPerfectConductor(value)
                     ? std::string("INF")
                     : FormatGeneral(value);
        else if constexpr (std::is_same_v<Value, int>)
          return IntToStr(value);
        else
          return {};
      },
      field.ref);
}

// How a record line ends: words from tailFrom on are written only when the
// object has the tail, and a blank follows the tail (or every such record
// when trailingBlank is set).
struct TRecordShape {
  const char* keyword;
  bool library;
  int tailFrom = 0;
  bool trailingBlank = false;
};

template <typename T>
std::string WriteRecord(const T& object, const std::vector<TRecordField<T>>& fields,
                        const TRecordShape& shape, bool withTail) {
  std::vector<std::string> words;
  for (const auto& field : fields) {
    const int word = WordOf(field, shape.library);
    if (word == 0) continue;
    if (words.size() <= static_cast<size_t>(word)) words.resize(static_cast<size_t>(word) + 1);
    words[static_cast<size_t>(word)] = WordText(object, field);
  }
  std::string line = shape.keyword;
  for (size_t i = 2; i < words.size(); ++i) {
    if (shape.tailFrom > 0 && static_cast<int>(i) >= shape.tailFrom && !withTail) break;
    line += " " + words[i];
  }
  if (shape.trailingBlank || (shape.tailFrom > 0 && withTail)) line += " ";
  return line;
}

bool HasPadTail(const std::string& type) {
  const TMetalModel model = MetalModelOf(type);
  return model == TMetalModel::Volume || model == TMetalModel::Surface ||
         model == TMetalModel::Array;
}

}  // namespace

std::unique_ptr<TDielectric> DielectricFromRecord(std::string_view line) {
  return ReadRecord(line, DielectricFields(), false);
}

std::unique_ptr<TMetal> MetalFromMetalRecord(std::string_view line) {
  return ReadRecord(line, MetalFields(), false);
}

std::unique_ptr<TMetal> MetalFromMaterialRecord(std::string_view line) {
  return ReadRecord(line, MetalFields(), true);
}

std::unique_ptr<TVia> ViaFromViaRecord(std::string_view line) {
  auto via = ReadRecord(line, ViaFields(), false);
  // A missing or zero fill factor means a full one.
  if (via->fillfactor < 1e-8) via->fillfactor = 100;
  return via;
}

std::unique_ptr<TVia> ViaFromVMaterialRecord(std::string_view line) {
  return ReadRecord(line, ViaFields(), true);
}

std::string DielectricRecord(const TDielectric& dielectric) {
  return WriteRecord(dielectric, DielectricFields(), {"DIEL", false}, false);
}

std::string MetalRecord(const TMetal& metal) {
  const bool tail = !metal.crossSection.empty();
  if (metal.IsMetalRecord()) return WriteRecord(metal, MetalFields(), {"METAL", false, 17}, tail);
  return WriteRecord(metal, MetalFields(), {"MATERIAL", true, 13}, tail);
}

std::string ViaRecord(const TVia& via) {
  if (!via.IsViaRecord()) return WriteRecord(via, ViaFields(), {"VMATERIAL", true, 0, true}, false);
  if (!HasPadTail(via.SonMetalType))
    return WriteRecord(via, ViaFields(), {"VIA", false, 18}, false);
  TVia padded = via;
  if (padded.pads.empty()) padded.pads = "PadsOff";
  if (padded.fillfactor == 0) padded.fillfactor = 100;
  return WriteRecord(padded, ViaFields(), {"VIA", false, 18}, true);
}

std::vector<std::string> MatlLines(const Tmatl& matl) {
  std::vector<std::string> lines;
  lines.reserve(matl.DielectricList.size() + 2 * matl.MetalList.size() + 2 * matl.ViaList.size());
  for (const auto& d : matl.DielectricList) lines.push_back(DielectricRecord(*d));
  for (const auto& m : matl.MetalList) lines.push_back(MetalRecord(*m));
  for (const auto& v : matl.ViaList) lines.push_back(ViaRecord(*v));
  auto mapping = [&](const char* keyword, const std::string& layer, const std::string& target) {
    if (!target.empty())
      lines.push_back(std::string(keyword) + " " + BareWord(layer) + " " + BareWord(target));
  };
  for (const auto& m : matl.MetalList) mapping("GDSLAYER", m->LayerName, m->GDSLayer);
  for (const auto& v : matl.ViaList) mapping("GDSLAYER", v->LayerName, v->GDSLayer);
  for (const auto& m : matl.MetalList) mapping("DXFLAYER", m->LayerName, m->DXFLayer);
  for (const auto& v : matl.ViaList) mapping("DXFLAYER", v->LayerName, v->DXFLayer);
  return lines;
}
