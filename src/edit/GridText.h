// The texts of the document window's three tables (dielectrics, metals,
// vias): the column captions and each cell of an object's row. The window's
// table models ask for a cell only when it is shown.
#pragma once

#include <string>
#include <vector>

#include "model/matl.h"

enum class TGridKind { Dielectrics, Metals, Vias };

// The column captions of a table, in UTF-8 (the dielectrics table's first
// column, the index, has an empty caption).
const std::vector<std::string>& GridCaptions(TGridKind kind);
int GridColumnCount(TGridKind kind);
// How many objects of the kind the stack-up holds.
int GridObjectCount(const Tmatl& matl, TGridKind kind);
// The text of one cell of the row showing list position `position`; empty for
// a position or column out of range.
std::string GridCellText(const Tmatl& matl, TGridKind kind, int position, int column);
