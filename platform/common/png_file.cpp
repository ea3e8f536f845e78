/*
 * Encodes the whole picture in memory before the file is touched, so a failed encoding leaves an
 * old file at the path alone.
 */
#include "platform/common/png_file.h"

#include "core/shown_text.h"
#include "platform/common/atomic_file.h"

namespace velmora {

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string* error) {
  std::string png;
  if (!EncodePng(width, height, rgb, &png, error)) {
    if (error) *error = ShownPath(path) + ": " + *error;
    return false;
  }
  return WriteFileAtomically(path, png, error);
}

}  // namespace velmora
