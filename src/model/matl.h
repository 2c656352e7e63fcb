// The stack-up model: dielectric layers from top to bottom, metals placed on
// the interfaces between them and vias joining two interfaces.
//
// The material-file text of a stack-up is read and written in formats/matl.
//
// Levels: with N dielectrics, level k (0 <= k <= N-1) is the interface at the
// bottom of dielectric k. "TOP" (-1) is the top face of dielectric 0, "GND"
// reads as N, and the number N-1 is written "GND" (model/Level: TLevel keeps a
// level's text and what it names). All lengths are in
// micrometres, conductivities in S/m; 1e19 S/m or more is a perfect conductor.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/DisplayMode.h"
#include "model/Level.h"

class TMetal;

class TDielectric {
 public:
  double thickness = 0;
  double erel = 1.0;
  double mrel = 1.0;
  double tane = 0;
  double tanm = 0;
  double sigma = 0;
  std::string name = "new";
  // Metals on this layer's bottom interface; rebuilt by SetDependencies. The
  // metals belong to Tmatl::MetalList.
  std::vector<TMetal*> MetalsOnLevel;
  double display_zmin = 0, display_zmax = 0;
  double zmin = 0, zmax = 0;
  double slm_zpos = 0;
  std::string AssuraStep;

  static std::unique_ptr<TDielectric> CreateFromScratch();
  static std::unique_ptr<TDielectric> Clone(const TDielectric& source);

  int GetMetalCountOnLevel() const;
  TMetal* GetMetalOnLevel(int index) const;

  // Field by field, MetalsOnLevel included (as pointers).
  bool operator==(const TDielectric&) const = default;
};

class TMetal {
 public:
  std::string MetalName = "NewMetal";
  double Rdc = 0, Rrf = 0, Xdc = 0, Ls = 0;
  int color = 1;
  std::string SonMetalType = "ThickMetalModel";
  double sigma = 1e20;
  double thickness = 0;
  double currentRatio = 0;
  int numSheets = 2;
  std::string crossSection;
  double topRough = 0, botRough = 0;
  double slm_zpos = 0;
  int son_index = -1;
  double displayThickness = 0;
  std::string LayerName;
  double growth = 0;
  TLevel SonLevel;
  std::string filltype = "Default";
  int xmin = 1, xmax = 100, ymin = 1, ymax = 100;
  std::string useEdgeMesh = "EdgeMeshOn";
  double zmin = 0, zmax = 0;
  std::string DXFLayer;
  std::string GDSLayer;
  std::string AssuraLayer;

  static std::unique_ptr<TMetal> CreateFromScratch();
  static std::unique_ptr<TMetal> CreateLossLess();
  static std::unique_ptr<TMetal> Clone(const TMetal& source);

  // True when written as a METAL record (placed and mapped).
  bool IsMetalRecord() const { return !SonLevel.empty() && !LayerName.empty(); }
  bool operator==(const TMetal&) const = default;
};

class TVia {
 public:
  std::string LayerName;
  double growth = 0;
  double Rdc = 0, Rrf = 0, Xdc = 0, Ls = 0;
  int color = 1;
  std::string MetalName = "NewVia";
  TLevel SonLevel, SonToLevel;
  std::string SonMetalType = "Volume";
  double sigma = 1e20;
  double thickness = 10.0;
  double currentRatio = 0;
  int numSheets = 2;
  std::string filltype = "Default";
  std::string pads = "PadsOff";
  double fillfactor = 100.0;
  std::string voltype = "Solid";
  double slm_zpos = 0;
  int son_index = -1;
  double zmin = 0, zmax = 0;
  std::string DXFLayer, GDSLayer, AssuraLayer;

  static std::unique_ptr<TVia> CreateFromScratch();
  static std::unique_ptr<TVia> CreateLossLess();
  static std::unique_ptr<TVia> Clone(const TVia& source);

  bool IsViaRecord() const {
    return !LayerName.empty() && !SonLevel.empty() && !SonToLevel.empty();
  }
  bool operator==(const TVia&) const = default;
};

class Tmatl {
 public:
  std::vector<std::unique_ptr<TDielectric>> DielectricList;
  std::vector<std::unique_ptr<TMetal>> MetalList;
  std::vector<std::unique_ptr<TVia>> ViaList;
  double FreeSpaceHeight = 1000.0;
  double MinDisplayThick = 0.01;
  double MaxDisplayThick = 5.0;
  // Set with the display clamps above from the preferences before drawing; a
  // new stack-up draws semi-proportionally within its default clamps.
  TDisplayMode DisplayMode = TDisplayMode::SemiProportional;
  int son_metal_index = -1;
  double sonScaleFactor = 1.0;

  int DielectricCount() const { return static_cast<int>(DielectricList.size()); }
  int MetalCount() const { return static_cast<int>(MetalList.size()); }
  int ViaCount() const { return static_cast<int>(ViaList.size()); }

  // Null when n is at or above the count; a negative n throws std::out_of_range.
  TDielectric* GetDielectric(int n) const;
  TMetal* GetMetal(int n) const;
  TVia* GetVia(int n) const;

  // The interface a level names in this stack-up: "GND" gives N, "TOP" -1, a
  // number its value; nothing for an empty level or one that names no level.
  std::optional<int> LevelNumber(const TLevel& level) const {
    return level.Resolve(DielectricCount());
  }
  // N-1 gives "GND", -1 gives "TOP", otherwise the decimal number.
  std::string LayerNumberToString(int number) const;

  TMetal* GetMetalByLayerName(std::string_view name) const;
  TVia* GetViaByLayerName(std::string_view name) const;
  TMetal* GetMetalByAssuraLayer(std::string_view name) const;
  // Every object with that material name, in list order; null when none.
  std::unique_ptr<std::vector<TDielectric*>> GetDielectricByMaterialName(
      std::string_view name) const;
  std::unique_ptr<std::vector<TMetal*>> GetMetalByMaterialName(std::string_view name) const;
  std::unique_ptr<std::vector<TVia*>> GetViaByMaterialName(std::string_view name) const;
  bool ExistDXFMappings() const;
  bool ExistGDSMappings() const;

  // Inserts at index (0 = new top, count = new bottom) and renumbers levels so
  // metals and vias stay on the same physical interface: a moved number stays
  // a number (N-1 is not rewritten as "GND"), and "GND" keeps naming the
  // ground plane. No-op when out of range.
  void InsertDielectric(int index, std::unique_ptr<TDielectric> dielectric);
  // Unlinks the dielectric at index and renumbers or clears the levels that
  // referred to its bottom ("GND" when it is the bottom layer); returns it to
  // the caller (null when out of range).
  std::unique_ptr<TDielectric> RemoveDielectric(int index);

  // Vertical positions and levels.
  int GetMetalCountAtLevel(const TLevel& level) const;
  TMetal* GetMetalAtLevel(const TLevel& level, int index) const;
  void SetDependencies();
  double GetEffectiveViaLength(const TVia& via) const;
  TDielectric* GetViaDielectric(const TVia& via) const;
};
