// Reading a material file line by line into a stack-up.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/common/ReadResult.h"
#include "model/matl.h"

// Reads record and mapping lines into the stack-up it was given. A mapping
// line (GDSLAYER / DXFLAYER, upper case only) sets the mapping of every
// metal and via read so far that has that layer name; other lines and lines
// that fail to read are skipped.
class TMatlReader {
 public:
  explicit TMatlReader(Tmatl& matl) : matl_(matl) {}
  void ParseLine(std::string_view line);
  // Whether a line so far had a word, and whether one began with a keyword of
  // the format (read or not): text with words but no keyword is no material
  // file.
  bool SawWords() const { return sawWords_; }
  bool SawKeyword() const { return sawKeyword_; }

 private:
  // The layer-name index of the mapping lines. ParseLine adds every record it
  // reads, so a file is read in linear time whatever the order of its records
  // and mapping lines. The stack-up's lists are public, so other code may
  // change them between lines: objects appended are indexed before the next
  // lookup; a list that shrank, or whose last indexed object is no longer in
  // its place, is indexed anew; every hit is checked against the object's
  // current place and layer name, and a failed check (an object renamed or
  // moved) indexes everything anew. An object renamed by other code is thus
  // never found under its old name, and found under its new one from the
  // next such rebuild on; a scan for every name without a hit would find it
  // at once but make a file whose mapping lines precede their records
  // quadratic to read.
  struct TMappingSlot {
    bool via;
    std::size_t position;
    const void* object;
  };
  void IndexMappingObject(bool via, std::size_t position);
  void RebuildMappingIndex();
  void SyncMappingIndex();
  // Sets the mapping on every object with that layer name (as the line
  // writes it) through the index.
  void MapIndexed(std::string_view layer, bool gds, const std::string& target);

  Tmatl& matl_;
  bool sawWords_ = false, sawKeyword_ = false;
  std::unordered_map<std::string, std::vector<TMappingSlot>> mappingIndex_;
  std::size_t indexedMetals_ = 0, indexedVias_ = 0;
  const void* lastIndexedMetal_ = nullptr;
  const void* lastIndexedVia_ = nullptr;
};

// Applies one GDSLAYER or DXFLAYER line to every metal and via of the
// stack-up with that layer name, by a scan; other lines change nothing.
void AddMapping(Tmatl& matl, std::string_view line);

// Reads a whole material-file text into the stack-up.
void ReadMatlText(std::string_view text, Tmatl& matl);

// Reads the material file at path: its lines (when options.keepLines) and
// encoding are the result's memo. A file that cannot be read fails, and so
// does one that is no material file: binary data, or lines of which none
// begins with a keyword of the format. An empty file, or one of blank lines
// only, is an empty stack-up (the file an empty stack-up is saved as).
TFormatReadResult ReadMatlFile(const std::string& path, const TReadOptions& options);
