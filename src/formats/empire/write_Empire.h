// Empire XCcell layer file (*.gym): one LAYER block per dielectric, metal and
// via, and one BOX per dielectric over the box area of the cell preferences.
#pragma once

#include <string>
#include <vector>

#include "model/matl.h"
#include "prefs/Preferences.h"

// The notice the export shows before writing: the support is partial.
std::string EmpireExportNotice();

// Replaces lines with the layer file. The vertical extents are the stack-up's
// derived zmin/zmax. Throws ECannotConvert when the stack-up has dielectrics
// and a box preference is not a number (lines then hold the LAYER blocks and
// "CURRENT_LAYER 2").
void WriteEmpireModel(const Tmatl& matl, std::vector<std::string>& lines, const Preferences& prefs);

// Appends one LAYER block of 13 lines (the last one empty).
void WriteEmpireLayer(std::vector<std::string>& lines, int layerNumber, const std::string& name,
                      const std::string& material1, const std::string& material2,
                      const std::string& code, const std::string& colour,
                      const std::string& opacity, double zmin, double zmax);
