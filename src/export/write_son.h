// Sonnet project writer (versions 12.52 and 13.52) and the GDSII and DXF layer
// maps that Sonnet's layout translators read.
#pragma once

#include <string>
#include <vector>

#include "model/matl.h"
#include "prefs/Preferences.h"

// Replaces lines with a Sonnet project holding the stack-up's metal types and
// dielectric layers and no circuit. version is 12 or 13 (anything other than
// 12 writes 13.52). The box comes from the four cell preferences; when one of
// them is not a number the box is 256 x 256 um with 512 x 512 cells.
void WriteSonProject(const Tmatl& matl, std::vector<std::string>& lines, int version,
                     const Preferences& prefs);

// Replaces lines with one GDSII layer-map line per metal, then per via, with a
// non-empty GDSLayer.
void WriteGDSLayerMap(const Tmatl& matl, std::vector<std::string>& lines);
// The same for the DXF layer names (DXFLayer).
void WriteDXFLayerMap(const Tmatl& matl, std::vector<std::string>& lines);

// The two parts of SplitGdsMapping (model/FieldText.h): the layer ("17;5"
// gives "17") and the data type (at most 10 characters after the first ";",
// "0" without one, empty for an empty text).
std::string GDSLayerPart(const std::string& mapping);
std::string GDSDataTypePart(const std::string& mapping);
