#pragma once
// The man page, made from the same option list as --help so the two never disagree.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One option as the man page lists it.
struct OptionDoc {
  std::string names;        // "-h, --help" or "--speed"
  std::string argument;     // "N", "on|off", or empty for a flag
  std::string description;  // plain sentences, on one line
};

// Text made safe for roff: backslashes, hyphens and a leading dot or quote. Called by
// ManPage.
std::string RoffText(std::string_view text);

// The whole man page in roff, section 6, with its OPTIONS from `options`. Called by
// ManPageText, which the --man-page flag prints and the build writes as velmora.6.
std::string ManPage(std::string_view version, const std::vector<OptionDoc>& options);

}  // namespace velmora
