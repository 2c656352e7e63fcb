// The editing commands reach the property dialogs and the split question
// through this small interface, so tests can answer them without showing a
// window. TQtObjectDialogs shows the real dialogs; ScriptedObjectDialogs
// (tests) answers from queues and applies a scripted change on OK.
#pragma once

#include <QWidget>
#include <deque>
#include <functional>
#include <string>

#include "model/matl.h"

// The three ways of splitting a dielectric in two.
enum class TSplitKind { Equal, Metal, Value };

struct TSplitAnswer {
  bool ok = false;
  TSplitKind kind = TSplitKind::Equal;
  std::string bottomValue;  // the "Bottom layer thickness" text, as typed
};

class TObjectDialogs {
 public:
  virtual ~TObjectDialogs() = default;
  // Each fills its dialog from the object, shows it modally and returns true
  // only when OK wrote the fields back into the object.
  virtual bool EditDielectric(QWidget* parent, TDielectric& dielectric) = 0;
  virtual bool EditMetal(QWidget* parent, TMetal& metal, const Tmatl& matl) = 0;
  // The via dialog may store the chosen levels into the via even when it is
  // cancelled (opening the via calculator does that).
  virtual bool EditVia(QWidget* parent, TVia& via, Tmatl& matl) = 0;
  // The split dialog; metalEnabled offers the metalized split.
  virtual TSplitAnswer AskSplit(QWidget* parent, bool metalEnabled) = 0;
};

// Answers from queues: each Edit call pops an answer (empty queue: Cancel);
// on OK the edit function, when set, is applied to the object first.
class ScriptedObjectDialogs : public TObjectDialogs {
 public:
  std::deque<bool> answers;
  std::deque<TSplitAnswer> splitAnswers;
  std::function<void(TDielectric&)> editDielectric;
  std::function<void(TMetal&)> editMetal;
  std::function<void(TVia&)> editVia;
  int shown = 0;                       // how many dialogs were shown
  std::deque<bool> splitMetalEnabled;  // metalEnabled of every split question

  bool EditDielectric(QWidget*, TDielectric& d) override {
    if (!Next()) return false;
    if (editDielectric) editDielectric(d);
    return true;
  }
  bool EditMetal(QWidget*, TMetal& m, const Tmatl&) override {
    if (!Next()) return false;
    if (editMetal) editMetal(m);
    return true;
  }
  bool EditVia(QWidget*, TVia& v, Tmatl&) override {
    if (!Next()) return false;
    if (editVia) editVia(v);
    return true;
  }
  TSplitAnswer AskSplit(QWidget*, bool metalEnabled) override {
    ++shown;
    splitMetalEnabled.push_back(metalEnabled);
    if (splitAnswers.empty()) return {};
    TSplitAnswer a = splitAnswers.front();
    splitAnswers.pop_front();
    return a;
  }

 private:
  bool Next() {
    ++shown;
    if (answers.empty()) return false;
    bool ok = answers.front();
    answers.pop_front();
    return ok;
  }
};

class TDielectricDialog;
class TMetalDialog;
class TViaDialog;

// The real dialogs: each Edit fills its dialog from the object, shows it
// modally and returns whether OK wrote the object. The split question goes to
// askSplit, which the owner of the split dialog sets.
class TQtObjectDialogs : public TObjectDialogs {
 public:
  TQtObjectDialogs(TDielectricDialog& dielectricDialog, TMetalDialog& metalDialog,
                   TViaDialog& viaDialog);

  bool EditDielectric(QWidget* parent, TDielectric& dielectric) override;
  bool EditMetal(QWidget* parent, TMetal& metal, const Tmatl& matl) override;
  bool EditVia(QWidget* parent, TVia& via, Tmatl& matl) override;
  // A default answer (not OK) while askSplit is unset.
  TSplitAnswer AskSplit(QWidget* parent, bool metalEnabled) override;

  std::function<TSplitAnswer(QWidget*, bool)> askSplit;

 private:
  TDielectricDialog& dielectricDialog_;
  TMetalDialog& metalDialog_;
  TViaDialog& viaDialog_;
};
