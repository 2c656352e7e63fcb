#include "formats/matl/MatlReader.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "formats/common/InputText.h"
#include "formats/matl/MatlRecords.h"
#include "model/FieldText.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

namespace {

// The mapping target of a GDSLAYER or DXFLAYER line: its third word, with the
// quotes kept, except that a target written in quotes because it holds a
// blank is stored without them.
std::string MappingTarget(std::string_view line) {
  std::string target = GetToken(3, line, true);
  if (target.size() >= 2 && target.front() == '"' &&
      target.find_first_of(" \t") != std::string::npos)
    target = target.substr(1, target.size() - 2);
  return target;
}

// Whether a layer name is the word a mapping line names it by: the name
// itself, or the quoted form in which a name holding a blank is written.
bool NamesLayer(const std::string& layerName, std::string_view word) {
  if (layerName == word) return true;
  return word.size() >= 2 && word.front() == '"' && BareWord(layerName) == word;
}

void SetMapping(std::string& gdsField, std::string& dxfField, bool gds, const std::string& target) {
  (gds ? gdsField : dxfField) = target;
}

}  // namespace

void TMatlReader::ParseLine(std::string_view line) {
  try {
    const std::string key = UpperText(GetToken(1, line, true));
    if (key.empty()) return;
    sawWords_ = true;
    if (key == "GDSLAYER" || key == "DXFLAYER" || key == "DIEL" || key == "METAL" ||
        key == "MATERIAL" || key == "VIA" || key == "VMATERIAL")
      sawKeyword_ = true;
    if (key == "GDSLAYER" || key == "DXFLAYER") {
      const std::string exactKey = GetToken(1, line, true);
      // Only the upper-case keywords map; other spellings are read and ignored.
      if (exactKey != "GDSLAYER" && exactKey != "DXFLAYER") return;
      SyncMappingIndex();
      MapIndexed(GetToken(2, line, true), exactKey == "GDSLAYER", MappingTarget(line));
      return;
    }
    if (key == "DIEL") {
      matl_.DielectricList.push_back(DielectricFromRecord(line));
      return;
    }
    if (key == "METAL")
      matl_.MetalList.push_back(MetalFromMetalRecord(line));
    else if (key == "MATERIAL")
      matl_.MetalList.push_back(MetalFromMaterialRecord(line));
    else if (key == "VIA")
      matl_.ViaList.push_back(ViaFromViaRecord(line));
    else if (key == "VMATERIAL")
      matl_.ViaList.push_back(ViaFromVMaterialRecord(line));
    else
      return;
    // The new record joins the index, unless other code changed the lists
    // since the last line (then the next mapping line indexes them anew).
    SyncMappingIndex();
  } catch (const std::exception&) {
    // A line that fails is skipped; reading goes on with the next one.
  }
}

void TMatlReader::IndexMappingObject(bool via, std::size_t position) {
  const std::string& name =
      via ? matl_.ViaList[position]->LayerName : matl_.MetalList[position]->LayerName;
  const void* object = via ? static_cast<const void*>(matl_.ViaList[position].get())
                           : static_cast<const void*>(matl_.MetalList[position].get());
  const TMappingSlot slot{via, position, object};
  mappingIndex_[name].push_back(slot);
  // Names holding a blank are written in quotes (see BareWord), so mapping
  // lines name them in that form too.
  std::string quoted = BareWord(name);
  if (quoted != name) mappingIndex_[std::move(quoted)].push_back(slot);
}

void TMatlReader::RebuildMappingIndex() {
  mappingIndex_.clear();
  for (std::size_t i = 0; i < matl_.MetalList.size(); ++i) IndexMappingObject(false, i);
  for (std::size_t i = 0; i < matl_.ViaList.size(); ++i) IndexMappingObject(true, i);
  indexedMetals_ = matl_.MetalList.size();
  indexedVias_ = matl_.ViaList.size();
  lastIndexedMetal_ = matl_.MetalList.empty() ? nullptr : matl_.MetalList.back().get();
  lastIndexedVia_ = matl_.ViaList.empty() ? nullptr : matl_.ViaList.back().get();
}

void TMatlReader::SyncMappingIndex() {
  // A list that shrank, or whose last indexed object is no longer in its
  // place, was changed by other code: index everything anew.
  const bool metalsKept =
      indexedMetals_ <= matl_.MetalList.size() &&
      (indexedMetals_ == 0 || matl_.MetalList[indexedMetals_ - 1].get() == lastIndexedMetal_);
  const bool viasKept =
      indexedVias_ <= matl_.ViaList.size() &&
      (indexedVias_ == 0 || matl_.ViaList[indexedVias_ - 1].get() == lastIndexedVia_);
  if (!metalsKept || !viasKept) {
    RebuildMappingIndex();
  } else {
    // Objects appended since the last line join the index.
    for (; indexedMetals_ < matl_.MetalList.size(); ++indexedMetals_)
      IndexMappingObject(false, indexedMetals_);
    for (; indexedVias_ < matl_.ViaList.size(); ++indexedVias_)
      IndexMappingObject(true, indexedVias_);
  }
  lastIndexedMetal_ = matl_.MetalList.empty() ? nullptr : matl_.MetalList.back().get();
  lastIndexedVia_ = matl_.ViaList.empty() ? nullptr : matl_.ViaList.back().get();
}

void TMatlReader::MapIndexed(std::string_view layer, bool gds, const std::string& target) {
  // Every hit must still be the object indexed there, under that name.
  auto valid = [&](const TMappingSlot& slot) {
    if (slot.via)
      return slot.position < matl_.ViaList.size() &&
             matl_.ViaList[slot.position].get() == slot.object &&
             NamesLayer(matl_.ViaList[slot.position]->LayerName, layer);
    return slot.position < matl_.MetalList.size() &&
           matl_.MetalList[slot.position].get() == slot.object &&
           NamesLayer(matl_.MetalList[slot.position]->LayerName, layer);
  };
  const std::string key(layer);
  auto it = mappingIndex_.find(key);
  if (it != mappingIndex_.end() && !std::all_of(it->second.begin(), it->second.end(), valid)) {
    // An object was renamed or moved by other code: the index is stale.
    RebuildMappingIndex();
    it = mappingIndex_.find(key);
  }
  if (it == mappingIndex_.end()) return;
  for (const TMappingSlot& slot : it->second) {
    if (slot.via)
      SetMapping(matl_.ViaList[slot.position]->GDSLayer, matl_.ViaList[slot.position]->DXFLayer,
                 gds, target);
    else
      SetMapping(matl_.MetalList[slot.position]->GDSLayer, matl_.MetalList[slot.position]->DXFLayer,
                 gds, target);
  }
}

void AddMapping(Tmatl& matl, std::string_view line) {
  const std::string key = GetToken(1, line, true);
  const bool gds = key == "GDSLAYER";
  const bool dxf = key == "DXFLAYER";
  if (!gds && !dxf) return;
  const std::string layer = GetToken(2, line, true);
  const std::string target = MappingTarget(line);
  for (auto& m : matl.MetalList)
    if (NamesLayer(m->LayerName, layer)) SetMapping(m->GDSLayer, m->DXFLayer, gds, target);
  for (auto& v : matl.ViaList)
    if (NamesLayer(v->LayerName, layer)) SetMapping(v->GDSLayer, v->DXFLayer, gds, target);
}

void ReadMatlText(std::string_view text, Tmatl& matl) {
  TMatlReader reader(matl);
  ForEachLine(text, [&](std::string_view line) { reader.ParseLine(line); });
}

TFormatReadResult ReadMatlFile(const std::string& path, const TReadOptions& options) {
  TFormatReadResult r;
  r.memo.keepLines = options.keepLines;
  std::string text, error;
  if (!ReadInputText(path, text, r.memo.encoding, r.memo, error,
                     ProgressPart(options.progress, 0, kTextReadShare), "a material file")) {
    r.Fail(0, error);
    return r;
  }
  if (!KeepTabText(r.memo, r.memo.encoding, text,
                   ProgressPart(options.progress, kTextReadShare, kTextLinesShare)))
    return r;  // asked to stop: the caller drops the result
  // The lines are parsed where they lie in the text, and reported as the
  // fraction of the text before them (the part of the bar after the disk
  // read); once the caller asks to stop, the rest is passed over.
  const TReadProgress parsing = ProgressPart(options.progress, kTextLinesShare, 1);
  TProgressSteps steps(parsing, text.size());
  TMatlReader reader(*r.matl);
  ForEachLine(text, [&](std::string_view line) {
    if (steps.At(static_cast<std::uint64_t>(line.data() - text.data()))) reader.ParseLine(line);
  });
  if (!steps.Stopped() && reader.SawWords() && !reader.SawKeyword())
    r.Fail(0, "\"" + path +
                  "\" is not a material file: no line begins with DIEL, METAL, MATERIAL, VIA, "
                  "VMATERIAL, GDSLAYER or DXFLAYER");
  return r;
}
