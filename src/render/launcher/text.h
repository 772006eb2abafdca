// Text placement of the launcher's pages in the 7x13 bitmap face, and the shortened forms of
// texts that do not fit their boxes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/color.h"
#include "platform/image.h"

namespace render {

// Left end of the baseline at (x, y).
void lcText(const platform::Image& dst, std::string_view text, int x, int y, platform::Color c);
// Centred on x: drawn from x - (bytes x 7) / 2.
void drawCentered(const platform::Image& dst, std::string_view text, int x, int y, platform::Color c);

// A field's shown text cut to max bytes: an ellipsis and its last max - 1 bytes.
std::string keepTail(const std::string& text, int max);
// A cell's text cut to (width - 12) / 7 bytes: its first byte alone when that is 1, else its
// first max - 1 bytes and an ellipsis.
std::string trimToWidth(const std::string& text, int width);
// The joining page's line while the join answer (the map, mostly) arrives: received bytes of the
// announced length, in MB to a tenth, or in kB below 1 MB.
std::string mapArrivingLine(uint64_t received, uint64_t announced);
// A token as a page shows it: its first four characters and an ellipsis, never the whole secret.
std::string maskToken(const std::string& token);
// A token while it is being edited: one mark per character, so every key shows and none is read.
std::string tokenMarks(const std::string& token);

}  // namespace render
