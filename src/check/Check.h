// Checks of a stack-up, and of what a save or an export cannot hold.
//
// Severities:
//   error    the stack-up is broken (an object the drawing and the simulators
//            cannot place, a physically impossible value), or the target file
//            would hold a value its reader misplaces or cannot parse;
//   warning  the save or export drops or rewrites something the stack-up
//            holds, or the stack-up is probably not what was meant;
//   info     worth knowing, nothing is lost.
// Every finding names its object and says what to do.
#pragma once

#include <string>
#include <vector>

#include "check/Diff.h"
#include "model/matl.h"

enum class TSeverity { Error, Warning, Info };

// "error", "warning", "info".
std::string SeverityName(TSeverity severity);

struct TFinding {
  TSeverity severity = TSeverity::Error;
  TObjectKind kind = TObjectKind::Stackup;
  int index = -1;    // 0-based list position; -1 for the stack-up as a whole
  std::string name;  // the object's material name (empty for the stack-up)
  std::string rule;  // a stable identifier of the rule, e.g. "level-outside"
  std::string message;
};

// The file a stack-up is saved or exported as. None checks the stack-up only.
enum class TCheckTarget { None, Matl, Son13, Son12, Lay, Lyr, Html, Gym, Tek, Subst };

// The target of a command-line kind name (matl, son13, son12, lay, lyr, html,
// gym, tek, subst); false for any other name.
bool CheckTargetByName(const std::string& name, TCheckTarget& target);
std::string CheckTargetName(TCheckTarget target);

// The findings for the stack-up and, with a target, what that target cannot
// hold: errors first, then warnings, then infos; within a severity the
// stack-up, its dielectrics, metals and vias in list order. The stack-up is
// not changed (derived data are computed on a copy).
std::vector<TFinding> CheckStackup(const Tmatl& matl, TCheckTarget target = TCheckTarget::None);

bool HasErrors(const std::vector<TFinding>& findings);

// What writing the stack-up as the target loses or misreads: the errors and
// warnings of CheckStackup(matl, target) that the stack-up's own check does
// not give, leaving out the layer map that maps nothing (the export refuses
// that itself and says why). Empty for None and for targets without rules of
// their own.
std::vector<TFinding> TargetLosses(const Tmatl& matl, TCheckTarget target);

// The text of a message box that tells what a save or export loses: the
// errors and warnings, at most maxLines of them, each "severity: message",
// then "and N more." when some were left out. Empty when there is none.
std::string FormatLossSummary(const std::vector<TFinding>& findings, std::size_t maxLines = 5);
