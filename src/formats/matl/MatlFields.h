// The fields of the material file's records, in one table per object kind.
// Each entry names a member of the object, how its word is written and where
// it stands in the placed record (DIEL, METAL, VIA) and in the library record
// (MATERIAL, VMATERIAL). The reader, the writer and the JSON output of the
// command line all walk these tables, so a field is listed once.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "model/matl.h"

// How a field's word is written. Numbers are written in the shortest general
// form and texts in double quotes; a bare word is written without quotes
// unless it holds a blank; a conductivity of a perfect conductor is "INF".
enum class TWordStyle { Plain, Bare, Sigma };

template <typename T>
using TFieldRef =
    std::variant<std::string T::*, TLevel T::*, double T::*, int T::*, std::vector<TMetal*> T::*>;

template <typename T>
struct TRecordField {
  const char* key;  // the member's name; also its key in JSON
  TFieldRef<T> ref;
  TWordStyle style = TWordStyle::Plain;
  int placedWord = 0;   // word number in DIEL / METAL / VIA lines; 0 = not in the record
  int libraryWord = 0;  // word number in MATERIAL / VMATERIAL lines; 0 = not in the record
};

// Every member of the object in declaration order, derived data included
// (those have no word).
const std::vector<TRecordField<TDielectric>>& DielectricFields();
const std::vector<TRecordField<TMetal>>& MetalFields();
const std::vector<TRecordField<TVia>>& ViaFields();
