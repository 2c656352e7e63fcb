// The editing operations of a stack-up: add, add here, clone, edit, delete,
// move, split and merge. Each works on a Tmatl and the selected table rows
// given as list positions, asks its dialog through a callback, and returns
// what happened, so the window only shows messages and refreshes.
//
// Plus an exact snapshot of a whole stack-up, for undo and redo.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/matl.h"

// The selected rows of a table as list positions (table row r shows position
// r - 1). first == last for one row; positions at or beyond the list's count
// are rows below the last object. Only the Dielectrics table selects a run.
struct TSelection {
  int first = 0;
  int last = 0;
  bool Single() const { return first == last; }
  static TSelection Row(int position) { return {position, position}; }
};

enum class TEditStatus {
  Done,       // the stack-up changed
  Unchanged,  // nothing to do, or a dialog was cancelled
  Failed,     // refused or failed; message says why, the stack-up is as before
};

struct TEditResult {
  TEditStatus status = TEditStatus::Unchanged;
  // The error message to show (Failed), in the words the user sees.
  std::string message;
  // Whether the window refreshes (UpdateAll) afterwards. Most commands refresh
  // whatever happened; a few end without it.
  bool refresh = true;
};

// The property dialogs and questions an operation may need. Each dialog fills
// itself from the object and returns true only when OK wrote the fields back.
struct TEditDialogs {
  std::function<bool(TDielectric&)> editDielectric;
  std::function<bool(TMetal&)> editMetal;
  std::function<bool(TVia&)> editVia;
};

// The answer of the split question.
enum class TSplitChoice { Equal, Metal, Value };
struct TSplitRequest {
  bool ok = false;
  TSplitChoice choice = TSplitChoice::Equal;
  std::string bottomValue;  // the bottom thickness as typed (Value)
};

// Colour index of a new metal or via: (count + 1) mod 54 and (count + 37) mod 54.
int NewMetalColor(const Tmatl& matl);
int NewViaColor(const Tmatl& matl);

// Dielectrics. "Above" inserts at the selected position (0 when there is no
// dielectric), "below" after it. A position that is not next to a layer of
// the stack-up is refused before the dialog opens, so no input is lost.
TEditResult AddDielectricAbove(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);
TEditResult AddDielectricBelow(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);

// A new metal or via, appended on OK.
TEditResult AddMetal(Tmatl& matl, const TEditDialogs& dialogs);
TEditResult AddVia(Tmatl& matl, const TEditDialogs& dialogs);
// A new metal on the bottom level of the selected dielectric; a new via from
// that level to the dielectric's top.
TEditResult AddMetalHere(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);
TEditResult AddViaHere(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);
// A copy of the selected metal or via (material, not placement), appended on
// OK. Without an object at the selection nothing happens and nothing refreshes.
TEditResult CloneMetal(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);
TEditResult CloneVia(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);

// The property dialog of the object at the selection; without an object
// nothing happens (no refresh), otherwise the window refreshes whatever the
// dialog answered.
TEditResult EditDielectric(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);
TEditResult EditMetal(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);
TEditResult EditVia(Tmatl& matl, TSelection sel, const TEditDialogs& dialogs);

// Delete the object at the selection (destroyed at once: the window clears
// every selection and hit list in the refresh that follows). A run of several
// dielectric rows is refused with "Select only one layer to delete".
TEditResult DeleteDielectric(Tmatl& matl, TSelection sel);
TEditResult DeleteMetal(Tmatl& matl, TSelection sel);
TEditResult DeleteVia(Tmatl& matl, TSelection sel);

// Swaps the selected metal or via with its neighbour (delta -1 up, +1 down).
// On success the selection moves with the object; otherwise nothing changes.
TEditResult MoveMetal(Tmatl& matl, TSelection& sel, int delta);
TEditResult MoveVia(Tmatl& matl, TSelection& sel, int delta);

// Split. SplitMetalOffered says whether the metalized split can be chosen for
// the dielectric at position (a thick metal on its bottom level, thinner than
// the layer); metal is that metal, or null to take the first on the level.
const TMetal* SplitMetal(const Tmatl& matl, int position, const TMetal* metal);
bool SplitMetalOffered(const Tmatl& matl, int position, const TMetal* metal);
// The dielectric row a split started from a metal works on: the dielectric on
// whose bottom the metal lies, or -1 when its level names no dielectric.
int SplitPositionOfMetal(const Tmatl& matl, const TMetal& metal);
// Cuts the dielectric at position in two: the upper part (name + "_1") is a
// copy inserted above, the lower part (name + "_2") keeps the metals. ask
// shows the split question with the metalized split offered or not; anything
// but OK changes nothing and does not refresh. A failed split leaves the layer
// as it was and refreshes.
TEditResult SplitDielectric(Tmatl& matl, int position, const TMetal* metal,
                            const std::function<TSplitRequest(bool metalOffered)>& ask);

// Merge of the dielectrics first..last into one layer with the series
// permittivity. confirm is asked when metals would lose their level; false
// (Abort) changes nothing.
TEditResult MergeDielectrics(Tmatl& matl, TSelection sel,
                             const std::function<bool(const std::string& question)>& confirm);
// The check a merge of first..last runs first: empty when the layers can be
// merged, otherwise the last failed check's message.
std::string MergeCheck(const Tmatl& matl, int first, int last);

// Texts the operations show.
namespace EditText {
inline const char* const kDeleteOneLayer = "Select only one layer to delete";
inline const char* const kSplitTooThick =
    "Split failed: specified split thickness larger than layer height";
inline const char* const kMergeUnmapQuestion =
    "Metal on merged dielectrics will be unmapped, do you want to continue?";
// Add above refused: the selection is neither a layer nor the row just below
// the last layer (where the new layer becomes the bottom one).
inline const char* const kNoPlaceAbove =
    "The new dielectric has no place there: select a layer of the stack-up, or the row just "
    "below the last layer to add a new bottom layer";
// Add below refused: there is no layer on the selected row to go below.
inline const char* const kNoPlaceBelow =
    "There is no layer on this row to add a dielectric below: select the last layer to add a "
    "new bottom layer";
}  // namespace EditText

// An exact copy of a whole stack-up: every object with every field, the list
// order, the levels and the derived data; the metals on each level are kept
// as positions in the metal list.
class TMatlSnapshot {
 public:
  TMatlSnapshot() = default;
  explicit TMatlSnapshot(const Tmatl& matl);
  // Replaces the stack-up's whole content with the snapshot's. Every object is
  // new: nothing that pointed into the stack-up before stays valid.
  void RestoreInto(Tmatl& matl) const;
  bool operator==(const TMatlSnapshot& other) const = default;

 private:
  // The stack-up's settings beside its object lists, each as a pair of the
  // snapshot's copy and the stack-up's field: one list for taking and
  // restoring them.
  template <typename Snapshot, typename Matl, typename Visit>
  static void VisitSettings(Snapshot& snapshot, Matl& matl, Visit visit);

  std::vector<TDielectric> dielectrics_;
  std::vector<std::vector<int>> metalsOnLevel_;
  std::vector<TMetal> metals_;
  std::vector<TVia> vias_;
  double FreeSpaceHeight = 0, MinDisplayThick = 0, MaxDisplayThick = 0;
  TDisplayMode DisplayMode = TDisplayMode::SemiProportional;
  int son_metal_index = 0;
  double sonScaleFactor = 0;
};
