// The material file's record lines, read and written through the field tables
// of MatlFields.h, and the text of a whole stack-up.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/matl.h"

// A record line into a new object. Missing words read as 0 or empty; a word
// that is no number throws (the reader then skips the line).
std::unique_ptr<TDielectric> DielectricFromRecord(std::string_view line);  // DIEL
std::unique_ptr<TMetal> MetalFromMetalRecord(std::string_view line);       // METAL
std::unique_ptr<TMetal> MetalFromMaterialRecord(std::string_view line);    // MATERIAL
std::unique_ptr<TVia> ViaFromViaRecord(std::string_view line);             // VIA
std::unique_ptr<TVia> ViaFromVMaterialRecord(std::string_view line);       // VMATERIAL

// The record line of an object: a placed and named metal is a METAL record,
// any other a MATERIAL record; a placed and named via is a VIA record, any
// other a VMATERIAL record. The optional tails (rough metal, via pads) are
// written when the object has them; a volume, surface or array via writes an
// empty pads text as "PadsOff" and a fill factor of 0 as 100.
std::string DielectricRecord(const TDielectric& dielectric);
std::string MetalRecord(const TMetal& metal);
std::string ViaRecord(const TVia& via);

// The material-file text of the whole stack-up: the dielectrics, metals and
// vias in list order, then the GDSII and the DXF mapping lines.
std::vector<std::string> MatlLines(const Tmatl& matl);
