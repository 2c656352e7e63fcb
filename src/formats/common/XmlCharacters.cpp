#include "formats/common/XmlCharacters.h"

#include <cstdint>
#include <cstdio>

namespace {

std::string CodePointText(std::uint32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

std::string ByteText(unsigned char b) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "the byte 0x%02X, which is not UTF-8", static_cast<unsigned>(b));
  return buf;
}

}  // namespace

std::string XmlForbiddenCharacter(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return CodePointText(b);
      ++i;
      continue;
    }
    // The length of the sequence and the smallest code point it may encode
    // (a longer sequence for a smaller one is not UTF-8).
    std::size_t n;
    std::uint32_t c, least;
    if ((b & 0xE0) == 0xC0) {
      n = 2, c = b & 0x1Fu, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3, c = b & 0x0Fu, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4, c = b & 0x07u, least = 0x10000;
    } else {
      return ByteText(b);
    }
    if (i + n > text.size()) return ByteText(b);
    for (std::size_t k = 1; k < n; ++k) {
      const auto f = static_cast<unsigned char>(text[i + k]);
      if ((f & 0xC0) != 0x80) return ByteText(b);
      c = (c << 6) | (f & 0x3Fu);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return ByteText(b);
    if (c == 0xFFFE || c == 0xFFFF) return CodePointText(c);
    i += n;
  }
  return {};
}
