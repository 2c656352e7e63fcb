#include "formats/ads2011/write_ADS2011.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "formats/ads2011/XML_materials.h"
#include "formats/ads2011/XML_subst.h"
#include "model/FieldText.h"
#include "model/FileName.h"
#include "model/MetalModel.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

namespace {

// Above this conductivity a metal or via is written as a perfect conductor.
constexpr double kLosslessSigma = 1e19;
// Up to this conductivity a dielectric is lossless; above it a semiconductor.
constexpr double kSemiconductorSigma = 1e-20;

// The integer before the first ";" of a GDSII mapping; 0 when there is none.
std::int32_t GdsLayerNumber(const std::string& gdsLayer) {
  std::string text = SplitGdsMapping(gdsLayer).layer;
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return 0;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  try {
    return StrToIntStrict(text);
  } catch (const std::exception&) {
    return 0;
  }
}

// The document's lines with the XML declaration replaced by the doctype line;
// a loaded document that has its own document type declaration keeps it.
std::vector<std::string> WithDoctype(std::vector<std::string> lines, const std::string& doctype) {
  if (lines.size() >= 2 && lines.front().rfind("<?xml", 0) == 0 &&
      lines[1].rfind("<!DOCTYPE", 0) == 0) {
    lines.erase(lines.begin());
    return lines;
  }
  if (!lines.empty() && lines.front().rfind("<?xml", 0) == 0)
    lines.front() = doctype;
  else
    lines.insert(lines.begin(), doctype);
  return lines;
}

// One list of the material database, taken from the document the first
// time it is used. In a loaded database a material is found by name (the
// last entry of that name, as the user's tools read it); otherwise, and for
// a name not found, a new entry is appended. The names are indexed once, so
// each lookup costs no walk of the list.
template <class Item>
class TMaterialList {
 public:
  TMaterialList(bool loaded, std::function<TXMLElementList<Item>()> open)
      : loaded_(loaded), open_(std::move(open)) {}

  // The entry for name; a new one is named name by the caller.
  Item FindOrAdd(const std::string& name) {
    if (!list_) {
      list_ = open_();
      if (loaded_)
        for (int i = 0; i < list_->Count(); ++i) last_[list_->Get(i).GetName()] = i;
    }
    if (loaded_) {
      const auto it = last_.find(name);
      if (it != last_.end()) return list_->Get(it->second);
      last_[name] = list_->Count();
    }
    return list_->Add();
  }

 private:
  bool loaded_;
  std::function<TXMLElementList<Item>()> open_;
  std::optional<TXMLElementList<Item>> list_;
  std::unordered_map<std::string, int> last_;  // name -> its last entry
};

}  // namespace

void WriteADS2011Substrate(const Tmatl& matl, std::vector<std::string>& lines,
                           const std::string& suffix) {
  TXMLSubstDocument doc = NewSubstrateModel();
  TXMLSubstrateModelType root = doc.SubstrateModel();
  const int D = matl.DielectricCount();
  if (D >= 2) {
    // Interface numbers count from 0 at the bottom of the stack-up; a level
    // text holding a huge number is held to the 32-bit range. A level that
    // names no interface (empty included) is written two above the top face,
    // an index no substrate has.
    auto stackIndex = [&](const TLevel& level) {
      const long long n = (D - 1LL) - matl.LevelNumber(level).value_or(-2);
      return static_cast<std::int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
    };
    TXMLStackType stack = root.EnsureStack();
    TXMLMaterialTypeList materials = stack.Material();
    TXMLInterfaceTypeList interfaces = stack.Interface();
    auto addMaterial = [&](const std::string& name, const TDielectric* d) {
      TXMLMaterialType m = materials.Add();
      m.SetMaterialname(name);
      if (d) {
        m.SetThick(FormatGeneral(d->thickness));
        m.SetThickunit("micron");
      }
    };
    auto addInterface = [&](bool groundPlane) {
      TXMLInterfaceType i = interfaces.Add();
      i.SetMaterialname(groundPlane ? "PERFECT_CONDUCTOR" : "");
      i.SetThick("0");
      i.SetThickunit("micron");
      if (groundPlane) i.SetGroundplane(1);
    };

    addMaterial("AIR", nullptr);
    addInterface(matl.GetDielectric(D - 1)->erel >= 1.001);
    for (int k = D - 1; k >= 1; --k) {
      const TDielectric* d = matl.GetDielectric(k);
      addMaterial(d->name + suffix, d);
      addInterface(false);
    }
    const TDielectric* top = matl.GetDielectric(0);
    if (top->erel < 1.001) {
      addMaterial("AIR", nullptr);
    } else {
      addMaterial(top->name + suffix, top);
      addInterface(true);
      addMaterial("AIR", nullptr);
    }

    if (matl.MetalCount() > 0) {
      TXMLElementList<TXMLLayerType> layers = root.EnsureLayers().Layer();
      for (const auto& m : matl.MetalList) {
        TXMLLayerType l = layers.Add();
        l.SetMaterialname(m->sigma > kLosslessSigma ? "PERFECT_CONDUCTOR" : m->MetalName + suffix);
        l.SetThick(FormatGeneral(m->thickness));
        l.SetThickunit("micron");
        l.SetPrecedence(0);
        l.SetNegative(0);
        l.SetSubtype(0);
        l.SetExpand(0);
        l.SetSheet(MetalModelOf(m->SonMetalType) == TMetalModel::Thick ? 0 : 1);
        l.SetLayer(GdsLayerNumber(m->GDSLayer));
        l.SetIndex(stackIndex(m->SonLevel));
      }
    }
    if (matl.ViaCount() > 0) {
      TXMLElementList<TXMLViaType> vias = root.EnsureVias().Via();
      for (const auto& v : matl.ViaList) {
        TXMLViaType x = vias.Add();
        x.SetMaterialname(v->sigma > kLosslessSigma ? "PERFECT_CONDUCTOR" : v->MetalName + suffix);
        x.SetPrecedence(0);
        x.SetSubtype(0);
        x.SetLayer(GdsLayerNumber(v->GDSLayer));
        x.SetIndex2(stackIndex(v->SonLevel));
        x.SetIndex1(stackIndex(v->SonToLevel));
      }
    }
  }
  lines = WithDoctype(doc.Lines(), "<!DOCTYPE Substrate>");
}

void WriteADS2011Materials(const Tmatl& matl, std::vector<std::string>& lines,
                           const std::string& dbPath, const std::string& suffix) {
  std::error_code ec;
  const bool loaded = std::filesystem::exists(dbPath, ec);
  TXMLMaterialsDocument doc = loaded ? LoadMaterials(dbPath) : NewMaterials();
  TXMLMaterialsType root = doc.Materials();

  // The dielectrics, semiconductors and conductors lists, each appended to
  // the document when it is first needed (so in the order the materials
  // come) and walked only once.
  TMaterialList<TXMLDielectricType> dielectrics(
      loaded, [&] { return root.EnsureDielectrics().Dielectric(); });
  TMaterialList<TXMLSemiconductorType> semiconductors(
      loaded, [&] { return root.EnsureSemiconductors().Semiconductor(); });
  TMaterialList<TXMLConductorType> conductors(loaded,
                                              [&] { return root.EnsureConductors().Conductor(); });

  for (int k = matl.DielectricCount() - 1; k >= 0; --k) {
    const TDielectric& d = *matl.GetDielectric(k);
    const std::string name = d.name + suffix;
    if (d.sigma <= kSemiconductorSigma) {
      TXMLDielectricType x = dielectrics.FindOrAdd(name);
      x.SetLoss_type(1);
      x.SetMur_real(FormatGeneral(d.mrel));
      x.SetLowfreq("1 KHz");
      x.SetValuefreq("1 GHz");
      x.SetEr_imag("");
      x.SetHighfreq("1 THz");
      x.SetEr_loss(FormatGeneral(d.tane));
      x.SetName(name);
      x.SetEr_real(FormatGeneral(d.erel));
      x.SetMur_imag("");
    } else {
      TXMLSemiconductorType x = semiconductors.FindOrAdd(name);
      x.SetMur_real(FormatGeneral(d.mrel));
      x.SetResistivity(FormatGeneral(100.0 / d.sigma));
      x.SetName(name);
      x.SetEr_real(FormatGeneral(d.erel));
      x.SetMur_imag("");
    }
  }

  auto conductor = [&](const std::string& materialName, double sigma) {
    const std::string name = materialName + suffix;
    TXMLConductorType x = conductors.FindOrAdd(name);
    x.SetName(name);
    x.SetParmtype(1);
    x.SetReal(FormatGeneral(sigma) + " Siemens/m");
  };
  for (int k = matl.MetalCount() - 1; k >= 0; --k)
    conductor(matl.GetMetal(k)->MetalName, matl.GetMetal(k)->sigma);
  for (const auto& v : matl.ViaList) conductor(v->MetalName, v->sigma);

  lines = WithDoctype(doc.Lines(), "<!DOCTYPE Materials>");
}

std::string ADS2011DatabasePath(const std::string& fileName) {
  return ExtractFilePath(fileName) + "materials.matdb";
}

std::vector<std::string> ADS2011BackupPaths(const std::string& dbPath) {
  return {dbPath + ".bak", dbPath + ".bak.1", dbPath + ".bak.2", dbPath + ".bak.3"};
}

namespace {

// Copies the database before it is replaced. The first copy (".bak") is the
// user's own database and stays; later copies rotate through ".bak.1" to
// ".bak.3". A failed copy does not stop the export, and since every copy is
// written atomically an older backup is never left half written.
void BackUpDatabase(const std::string& dbPath) {
  namespace fs = std::filesystem;
  std::string bytes, error;
  if (!ReadFileBytes(dbPath, bytes, error)) return;
  const std::vector<std::string> backups = ADS2011BackupPaths(dbPath);
  std::error_code ec;
  std::string target = backups[0];
  if (fs::exists(fs::symlink_status(backups[0], ec))) {
    for (size_t k = backups.size() - 1; k > 1; --k)
      if (fs::exists(fs::symlink_status(backups[k - 1], ec)))
        fs::rename(backups[k - 1], backups[k], ec);
    target = backups[1];
  }
  try {
    WriteFileAtomic(target, bytes);
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string ExportADS2011(const Tmatl& matl, const std::string& fileName, TImportMemo& memo) {
  const std::string substPath = ChangeFileExt(fileName, ".subst");
  std::string base = ExtractFileName(fileName);
  const auto dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  const std::string suffix = "_" + base;
  const std::string dbPath = ADS2011DatabasePath(fileName);

  std::vector<std::string> substLines;
  WriteADS2011Substrate(matl, substLines, suffix);
  memo.lines = substLines;
  memo.text.reset();
  memo.set = true;  // the Import/Export text now shows the export
  // XML without a declaration is UTF-8 unless it starts with a byte-order
  // mark, so the 8-bit code page would corrupt non-ASCII names for other
  // XML readers: plain text is written as UTF-8 (ASCII stays byte for byte).
  const TextEncoding encoding =
      memo.encoding == TextEncoding::Ansi ? TextEncoding::Utf8 : memo.encoding;

  // Exports into one folder share its database: each one holds the lock from
  // reading the database to replacing it, so none merges into a database that
  // another is about to replace and no entry is lost.
  TFileLock lock(ResolveWriteTarget(dbPath) + ".lock");
  // Both documents are built and both files written in full before either
  // replaces its target: an existing database that cannot be read, or a
  // failed write, stops the export with nothing touched.
  std::vector<std::string> dbLines;
  WriteADS2011Materials(matl, dbLines, dbPath, suffix);
  TPendingFile subst(substPath, EncodeLines(substLines, encoding));
  TPendingFile db(dbPath, EncodeLines(dbLines, encoding));
  std::error_code ec;
  if (std::filesystem::exists(dbPath, ec)) BackUpDatabase(dbPath);
  subst.Commit();
  memo.lines = dbLines;
  db.Commit();
  return dbPath;
}
