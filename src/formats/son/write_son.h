// Sonnet project writer (versions 12.52 and 13.52).
#pragma once

#include <string>
#include <vector>

#include "model/matl.h"
#include "prefs/Preferences.h"

// Replaces lines with a Sonnet project holding the stack-up's metal types and
// dielectric layers and no circuit. version is 12 or 13 (anything other than
// 12 writes 13.52). The box comes from the four cell preferences; when one of
// them is not a number the box is 256 x 256 um with 512 x 512 cells. A
// project cannot hold a double quote inside a name: each is written as an
// apostrophe.
void WriteSonProject(const Tmatl& matl, std::vector<std::string>& lines, int version,
                     const Preferences& prefs);
