// Texts that the tables, the writers and the cross-section show alike: the
// conductivity and sheet resistance of a metal, the quoting of words in the
// line-oriented files, and the two parts of a GDSII layer mapping. Each rule
// lives here once, so every place that shows a value shows the same text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A conductivity at or above 1e19 S/m is a perfect conductor.
bool IsPerfectConductor(double sigma);

// The number form of a conductivity: engineering notation with three decimals
// and a forced exponent ("5.800E7").
std::string ConductivityNumberText(double sigma);
// "INF" for a perfect conductor, else the number form.
std::string ConductivityText(double sigma);

// A metal that is a perfect conductor or has no thickness (at most 1e-9 um,
// negative thicknesses included) has no sheet resistance to show.
bool IsLosslessMetal(double sigma, double thickness);
// "Lossless" for such a metal; "INF Ohm/sq" when the metal does not conduct
// (conductivity 0 or negative, or a product with the thickness too small to
// divide by); otherwise 1e6 / (sigma * thickness) in ohms per square with an
// engineering suffix ("5.7 mOhm/sq").
std::string SheetResistanceText(double sigma, double thickness);

// A metal type that holds its sheet resistance directly (Rdc in ohms per
// square: a resistor, the Rdc/Rrf model, the general model) rather than a
// conductivity and a thickness.
bool HasDirectSheetResistance(std::string_view metalType);
// The sheet-resistance text of a metal of any type: "50.32 Ohm/sq (DC)" for a
// type that holds Rdc, else SheetResistanceText of its conductivity and
// thickness.
std::string MetalSheetResistanceText(std::string_view metalType, double sigma, double thickness,
                                     double rdc);
// The conductivity text of a metal of any type: "N/A" for a type that holds
// its resistance directly (its conductivity field is not used), else
// ConductivityText.
std::string MetalConductivityText(std::string_view metalType, double sigma);

// The text between double quotes.
std::string QuotedText(std::string_view text);
// A word that must read back as one word: a text holding a blank or a tab, or
// starting with a double quote, is put in double quotes (unless it already is
// enclosed in them); every other text is returned unchanged.
std::string BareWord(std::string_view text);

// A GDSII mapping "layer;datatype": the layer is the text before the first
// ";" (all of it without one); the data type is at most 10 characters (UTF-8
// code points, never part of one) after it, "0" without a ";" and empty for
// an empty mapping.
struct TGdsMapping {
  std::string layer;
  std::string dataType;
};
TGdsMapping SplitGdsMapping(std::string_view mapping);

// The first `count` UTF-8 characters of text; a character is never cut.
std::string_view Utf8Prefix(std::string_view text, std::size_t count);
