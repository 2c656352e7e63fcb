#include "formats/ads2011/write_ADS2011.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "formats/ads2011/XML_materials.h"
#include "formats/ads2011/XML_subst.h"
#include "formats/common/ConductorEquivalent.h"
#include "formats/common/XmlCharacters.h"
#include "model/FieldText.h"
#include "model/FileName.h"
#include "model/MetalModel.h"
#include "model/Str_util.h"
#include "model/TextFile.h"

namespace {

// Up to this conductivity a dielectric is lossless; above it a semiconductor.
constexpr double kSemiconductorSigma = 1e-20;

// The integer before the first ";" of a GDSII mapping; nothing when there is
// none.
std::optional<std::int32_t> GdsLayerNumber(const std::string& gdsLayer) {
  std::string text = SplitGdsMapping(gdsLayer).layer;
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  try {
    return StrToIntStrict(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The layout layer of a metal or via: its GDSII layer number when it has
// one, else its layout layer name (or the mapping text that is no number);
// layer 0 when it has neither, as substrates have always been written.
template <class T>
void SetLayoutLayer(T& element, const std::string& gdsLayer, const std::string& layerName) {
  if (const auto number = GdsLayerNumber(gdsLayer))
    element.SetLayer(*number);
  else if (!layerName.empty())
    element.SetText("layer", layerName);
  else if (!SplitGdsMapping(gdsLayer).layer.empty())
    element.SetText("layer", SplitGdsMapping(gdsLayer).layer);
  else
    element.SetLayer(0);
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

// A layer of air at an end of the stack-up: written as the open half-space.
bool IsOpenEnd(const TDielectric& d) { return d.erel < 1.001; }

}  // namespace

void WriteADS2011Substrate(const Tmatl& matl, std::vector<std::string>& lines,
                           const std::string& suffix) {
  TXMLSubstDocument doc = NewSubstrateModel();
  TXMLSubstrateModelType root = doc.SubstrateModel();
  const int D = matl.DielectricCount();
  if (D >= 2) {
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

    // A layer of air at either end is the open half-space there (the
    // reader makes an open end a layer of air 1000 um thick); any other end
    // layer is covered by a ground plane. Both ends follow the same rule, so
    // reading the document back gives the same number of layers.
    const TDielectric* bottom = matl.GetDielectric(D - 1);
    const TDielectric* top = matl.GetDielectric(0);
    const bool openBottom = IsOpenEnd(*bottom);
    const bool openTop = IsOpenEnd(*top);
    // Interface numbers count from 0 at the bottom of the stack-up: the
    // ground under a covered bottom, or else the top of the bottom layer of
    // air (whose own bottom face is then -1). A level text holding a huge
    // number is held to the 32-bit range. A level that names no interface
    // (empty included) is written two above the top face, an index no
    // substrate has.
    const long long lowest = openBottom ? D - 2LL : D - 1LL;
    auto stackIndex = [&](const TLevel& level) {
      const std::optional<int> n = matl.LevelNumber(level);
      const long long i = n ? lowest - *n : lowest + 2;
      return static_cast<std::int32_t>(std::clamp<long long>(i, INT32_MIN, INT32_MAX));
    };
    addMaterial("AIR", nullptr);
    if (!openBottom) {
      addInterface(true);
      addMaterial(bottom->name + suffix, bottom);
    }
    for (int k = D - 2; k >= 1; --k) {
      const TDielectric* d = matl.GetDielectric(k);
      addInterface(false);
      addMaterial(d->name + suffix, d);
    }
    if (openTop) {
      addInterface(false);
      addMaterial("AIR", nullptr);
    } else {
      addInterface(false);
      addMaterial(top->name + suffix, top);
      addInterface(true);
      addMaterial("AIR", nullptr);
    }

    if (matl.MetalCount() > 0) {
      TXMLElementList<TXMLLayerType> layers = root.EnsureLayers().Layer();
      for (const auto& m : matl.MetalList) {
        const TConductorEquivalent e = ConductorEquivalent(*m);
        TXMLLayerType l = layers.Add();
        l.SetMaterialname(m->MetalName + suffix);
        l.SetThick(FormatGeneral(e.thickness));
        l.SetThickunit("micron");
        l.SetPrecedence(0);
        l.SetNegative(0);
        l.SetSubtype(0);
        l.SetExpand(0);
        l.SetSheet(MetalModelOf(m->SonMetalType) == TMetalModel::Thick ? 0 : 1);
        SetLayoutLayer(l, m->GDSLayer, m->LayerName);
        l.SetIndex(stackIndex(m->SonLevel));
      }
    }
    if (matl.ViaCount() > 0) {
      TXMLElementList<TXMLViaType> vias = root.EnsureVias().Via();
      for (const auto& v : matl.ViaList) {
        TXMLViaType x = vias.Add();
        x.SetMaterialname(v->MetalName + suffix);
        x.SetPrecedence(0);
        x.SetSubtype(0);
        SetLayoutLayer(x, v->GDSLayer, v->LayerName);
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

  auto conductor = [&](const std::string& materialName, const TConductorEquivalent& e) {
    const std::string name = materialName + suffix;
    TXMLConductorType x = conductors.FindOrAdd(name);
    x.SetName(name);
    x.SetParmtype(1);
    x.SetReal(FormatGeneral(e.sigma) + " Siemens/m");
  };
  for (int k = matl.MetalCount() - 1; k >= 0; --k)
    conductor(matl.GetMetal(k)->MetalName, ConductorEquivalent(*matl.GetMetal(k)));
  for (const auto& v : matl.ViaList) conductor(v->MetalName, ConductorEquivalent(*v));

  lines = WithDoctype(doc.Lines(), "<!DOCTYPE Materials>");
}

std::string ADS2011DatabasePath(const std::string& fileName) {
  return ExtractFilePath(fileName) + "materials.matdb";
}

std::vector<std::string> ADS2011BackupPaths(const std::string& dbPath) {
  return {dbPath + ".bak", dbPath + ".bak.1", dbPath + ".bak.2", dbPath + ".bak.3"};
}

namespace {

std::function<void(const std::string& step)>& StepHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void Step(const std::string& step) {
  if (StepHook()) StepHook()(step);
}

std::string SystemText(int error) { return std::strerror(error); }

// An exclusive advisory lock on a lock file that exists only while it is
// held. Every holder removes the file before it lets go, so a waiter may
// end up holding the lock of a file that is no longer there (or that was
// replaced by a new one): after locking, the file at the path must still be
// the one locked (same device and inode), or the lock is given up and taken
// again on the file that is there now. Two exporters therefore never hold
// locks on different files at the same time.
class TTransientLock {
 public:
  explicit TTransientLock(std::string path) : path_(std::move(path)) {
    for (;;) {
      fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd_ < 0)
        throw std::runtime_error("Cannot open the lock file \"" + path_ + "\". " +
                                 SystemText(errno));
      struct stat locked {};
      if (::fstat(fd_, &locked) != 0 || !S_ISREG(locked.st_mode)) {
        Close();
        throw std::runtime_error("Cannot lock \"" + path_ + "\": not a regular file");
      }
      int rc;
      do {
        rc = ::flock(fd_, LOCK_EX);
      } while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        const int err = errno;
        Close();
        throw std::runtime_error("Cannot lock \"" + path_ + "\". " + SystemText(err));
      }
      struct stat now {};
      if (::lstat(path_.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
          now.st_ino == locked.st_ino)
        return;
      Close();  // the file was removed or replaced while we waited
    }
  }
  ~TTransientLock() {
    // Removed while still held: a waiter then finds its file gone and
    // takes the lock again on a new one.
    ::unlink(path_.c_str());
    Close();
  }
  TTransientLock(const TTransientLock&) = delete;
  TTransientLock& operator=(const TTransientLock&) = delete;

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string path_;
  int fd_ = -1;
};

// Copies the database before it is replaced. The first copy (".bak") is the
// user's own database and stays; later copies rotate through ".bak.1" to
// ".bak.3". Every copy is written atomically, so an older backup is never
// left half written. Throws std::runtime_error when the copy cannot be made:
// the database is then not to be replaced.
void BackUpDatabase(const std::string& dbPath) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("Cannot back up the material database \"" + dbPath + "\": " + why +
                             ". Nothing was written.");
  };
  std::string bytes, error;
  if (!ReadFileBytes(dbPath, bytes, error)) fail(error);
  const std::vector<std::string> backups = ADS2011BackupPaths(dbPath);
  std::error_code ec;
  std::string target = backups[0];
  if (fs::exists(fs::symlink_status(backups[0], ec))) {
    for (size_t k = backups.size() - 1; k > 1; --k) {
      if (!fs::exists(fs::symlink_status(backups[k - 1], ec))) continue;
      fs::rename(backups[k - 1], backups[k], ec);
      if (ec) fail("\"" + backups[k - 1] + "\" cannot be renamed: " + ec.message());
    }
    target = backups[1];
  }
  Step("backup");
  try {
    WriteFileAtomic(target, bytes);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

// Why the export cannot write the stack-up's names: the first name (with the
// suffix) holding a character XML cannot carry; empty when there is none.
std::string ForbiddenName(const Tmatl& matl, const std::string& suffix) {
  auto check = [&](const std::string& what, int index, const std::string& name,
                   const std::string& text) -> std::string {
    const std::string bad = XmlForbiddenCharacter(text);
    if (bad.empty()) return {};
    return what + " \"" + name + "\" (row " + std::to_string(index) + ") holds " + bad +
           ", which XML cannot carry; the ADS 2011 substrate is not written";
  };
  if (const std::string bad = XmlForbiddenCharacter(suffix); !bad.empty())
    return "The file name holds " + bad + ", which XML cannot carry in the material names it " +
           "ends; the ADS 2011 substrate is not written";
  for (int i = 0; i < matl.DielectricCount(); ++i) {
    const TDielectric& d = *matl.GetDielectric(i);
    if (auto r = check("Dielectric", i, d.name, d.name); !r.empty()) return r;
  }
  for (int i = 0; i < matl.MetalCount(); ++i) {
    const TMetal& m = *matl.GetMetal(i);
    for (const std::string* t : {&m.MetalName, &m.LayerName, &m.GDSLayer})
      if (auto r = check("Metal", i, m.MetalName, *t); !r.empty()) return r;
  }
  for (int i = 0; i < matl.ViaCount(); ++i) {
    const TVia& v = *matl.GetVia(i);
    for (const std::string* t : {&v.MetalName, &v.LayerName, &v.GDSLayer})
      if (auto r = check("Via", i, v.MetalName, *t); !r.empty()) return r;
  }
  return {};
}

}  // namespace

void SetADS2011ExportStepHook(std::function<void(const std::string& step)> hook) {
  StepHook() = std::move(hook);
}

std::string ADS2011Refusal(const Tmatl& matl, const std::string& fileName) {
  std::string base = ExtractFileName(fileName);
  const auto dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  return ForbiddenName(matl, "_" + base);
}

std::string ExportADS2011(const Tmatl& matl, const std::string& fileName, TImportMemo& memo) {
  const std::string substPath = ChangeFileExt(fileName, ".subst");
  std::string base = ExtractFileName(fileName);
  const auto dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  const std::string suffix = "_" + base;
  const std::string dbPath = ADS2011DatabasePath(fileName);
  if (const std::string refusal = ForbiddenName(matl, suffix); !refusal.empty())
    throw std::runtime_error(refusal);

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
  // another is about to replace and no entry is lost. The lock file is
  // removed again when the export ends.
  TTransientLock lock(ResolveWriteTarget(dbPath) + ".lock");
  // Both documents are built and both files written in full before either
  // replaces its target, and the old database is backed up first: an
  // existing database that cannot be read, a failed write or a failed
  // backup stops the export with nothing touched.
  std::vector<std::string> dbLines;
  WriteADS2011Materials(matl, dbLines, dbPath, suffix);
  TPendingFile subst(substPath, EncodeLines(substLines, encoding));
  TPendingFile db(dbPath, EncodeLines(dbLines, encoding));
  std::error_code ec;
  if (std::filesystem::exists(dbPath, ec)) BackUpDatabase(dbPath);
  // The database goes first: if the substrate then cannot be renamed, the
  // old substrate still finds all its materials (extra entries harm no one),
  // while a new substrate beside the old database would name materials it
  // lacks.
  Step("database");
  db.Commit();
  memo.lines = dbLines;
  Step("substrate");
  try {
    subst.Commit();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) +
                             " The material database was already updated; the substrate was "
                             "not written.");
  }
  return dbPath;
}
