#include "core/shown_text.h"

#include <cstdint>
#include <cstdio>

namespace velmora {

namespace {

// Characters a terminal prints as nothing, or that turn the direction of the text after them:
// in a message they would hide part of a name or make it read as another (a byte order mark
// before "wait" shows as "wait"). They are escaped as control characters are.
bool InvisibleOrTurning(std::uint32_t code) {
  return code == 0xfeff || (code >= 0x200b && code <= 0x200f) ||
         (code >= 0x202a && code <= 0x202e) || (code >= 0x2066 && code <= 0x2069);
}

// The length of the UTF-8 character at the start of `s` when it is a well-formed one that a
// terminal prints visibly (no C1 control, nothing invisible or turning), else 0.
std::size_t PrintableUtf8(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
  if (length == 0 || lead > 0xf4 || s.size() < length) return 0;
  std::uint32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3f);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
  if (code < 0xa0) return 0;  // C1 controls
  if (InvisibleOrTurning(code)) return 0;
  return length;
}

}  // namespace

std::string Shown(std::string_view text, std::size_t limit) {
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i >= limit) {
      shown += "...";
      break;
    }
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
      ++i;
      continue;
    }
    if (std::size_t length = c >= 0x80 ? PrintableUtf8(text.substr(i)) : 0) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '\n':
        shown += "\\n";
        break;
      case '\t':
        shown += "\\t";
        break;
      case '\r':
        shown += "\\r";
        break;
      case 0x1b:
        shown += "\\e";
        break;
      default: {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02x", c);
        shown += escape;
      }
    }
    ++i;
  }
  return shown;
}

}  // namespace velmora
