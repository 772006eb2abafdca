// The launcher's wordmark: the product name set once in one of the eight TrueType faces, letter
// by letter with extra spacing, then drawn every frame with a beat-pulsed glow and a fading
// mirror image below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/image.h"
#include "platform/text.h"

namespace render {

// The face of a font option (any integer, wrapped into the eight faces; negatives too) and its
// style name. Each face is parsed once per process; one that fails to parse stays "none".
struct launcherFont {
  std::optional<platform::Face> face;
  std::string_view name;
};
launcherFont launcherFontFace(int option);

// The word in a tight transparent image, each character drawn alone (no kerning), spacing pixels
// between characters, 2 pixels of margin on the left and below the baseline.
platform::Image makeWordmark(std::string_view word, const platform::Face& face, platform::Color c, int spacing);

}  // namespace render
