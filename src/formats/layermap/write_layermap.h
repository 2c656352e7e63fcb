// The GDSII and DXF layer maps that Sonnet's layout translators read: one
// line per mapped metal, then per mapped via.
#pragma once

#include <string>
#include <vector>

#include "model/matl.h"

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
