#pragma once
// Text from outside the game (script lines, file names) as the game's messages show it: safe
// for a terminal and of a sane length.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// How many bytes of a quoted token a message shows before it is cut.
inline constexpr std::size_t kShownTokenBytes = 40;

// `text` with every control character written as an escape (\n, \t, \r, \e or \xNN),
// bytes that are not UTF-8 as \xNN, as are the bytes of the characters that show as nothing or
// turn the text's direction (the byte order mark, U+200B to U+200F, U+202A to U+202E, U+2066 to
// U+2069), and, when it is longer than `limit`
// bytes, cut after `limit` bytes (never inside a character) with "..." added. Called for
// every token and file name a message repeats.
std::string Shown(std::string_view text, std::size_t limit = kShownTokenBytes);

// As Shown, never cut: for file names, which a message must give whole.
inline std::string ShownPath(std::string_view path) {
  return Shown(path, std::string_view::npos);
}

}  // namespace velmora
