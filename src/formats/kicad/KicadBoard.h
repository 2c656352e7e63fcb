// The board stack-up of a KiCad board file (*.kicad_pcb): the (setup (stackup
// ...)) section, top to bottom, lengths in millimetres, with the board's own
// layer names from its (layers ...) table.
//
// The stack-up read has air on top and below (1000 um each), the solder
// masks and every dielectric sub-layer as dielectric layers in order, and
// each copper layer as a thick copper metal filling a layer of its own
// thickness (of the dielectric around its traces), so the board keeps its
// thickness. The board's vias give one copper via per span they have.
#pragma once

#include <string>
#include <string_view>

#include "formats/common/ReadResult.h"

// Conductivity given to copper layers, in S/m.
inline constexpr double kKicadCopperSigma = 5.8e7;
// Thickness of the air added above and below the board, in micrometres.
inline constexpr double kKicadAirThickness = 1000.0;
// Relative permittivity given to a solder mask whose layer gives none.
inline constexpr double kKicadMaskErel = 3.3;

// Reads a board given as UTF-8 text. Never throws; a board without a
// stack-up section is a failed read.
TFormatReadResult ReadKicadBoard(std::string_view text);
TFormatReadResult ReadKicadBoardFile(const std::string& path, const TReadOptions& options = {});
