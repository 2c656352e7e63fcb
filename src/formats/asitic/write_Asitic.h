// ASITIC technology file (*.tek): chip section, one layer section per
// dielectric (numbered from the bottom), one metal section per placed metal
// and one via section per via between two metals.
#pragma once

#include <string>
#include <vector>

#include "model/matl.h"
#include "prefs/Preferences.h"

// The notice the export shows before writing: the support is partial, and
// (after an empty line) one line per via that is skipped or written with a
// substitute value (see WriteAsiticTechFile).
std::string AsiticExportNotice(const Tmatl& matl);

// Replaces lines with the technology file; path is the file being written (its
// last component is written as TechFile). Throws ECannotConvert when a cell
// preference is not a number.
//
// A via needs a metal on both of its levels, because ASITIC names the metals
// it joins: a via whose upper or lower level carries no metal is skipped. The
// bottom interface is one level whether it is written "GND" or as the number
// of the lowest dielectric; a metal there under either name counts, and its
// section names layer 0. A conductive via whose length cannot be resolved
// (both ends on one interface, or a thick metal on the lower level taller
// than the dielectric the via crosses) is written with "r = 0" and the
// comment "via length could not be resolved". AsiticExportNotice lists both.
void WriteAsiticTechFile(const Tmatl& matl, std::vector<std::string>& lines,
                         const std::string& path, const Preferences& prefs);
