/*
 * Draws the launcher's text and shortens what is too long for its box. Widths are reckoned as
 * bytes times a fixed 7 pixels, and each cut leaves one place for the ellipsis.
 */
#include "render/launcher/text.h"

#include <algorithm>

#include "base/format.h"
#include "base/utf8.h"
#include "platform/text.h"

namespace render {
namespace {

// Three bytes of UTF-8 but one character, so a shortened text may hold two bytes more than its
// limit.
constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr int kCharW = 7;

}  // namespace

void lcText(const platform::Image& dst, std::string_view text, int x, int y, platform::Color c) {
  platform::DrawText(dst, text, platform::BitmapFace(), x, y, c);
}

void drawCentered(const platform::Image& dst, std::string_view text, int x, int y, platform::Color c) {
  lcText(dst, text, x - static_cast<int>(text.size()) * kCharW / 2, y, c);
}

std::string mapArrivingLine(uint64_t received, uint64_t announced) {
  // The unit follows the announced length alone, so it does not change midway. In kB the received
  // part rounds down and the whole rounds up: 2500 of 4200 bytes reads 2 of 5 kB.
  received = std::min(received, announced);
  if (announced >= 1'000'000) {
    return base::Sprintf("Receiving the map: %.1f of %.1f MB.", static_cast<double>(received) / 1e6,
                         static_cast<double>(announced) / 1e6);
  }
  return base::Sprintf("Receiving the map: %d of %d kB.", received / 1000, (announced + 999) / 1000);
}

std::string keepTail(const std::string& text, int max) {
  // A limit below 1 leaves the text whole. With max 5, "abcdefgh" becomes the ellipsis and "efgh".
  if (max < 1 || static_cast<int>(text.size()) <= max) return text;
  return kEllipsis + text.substr(text.size() - static_cast<size_t>(max - 1));
}

std::string trimToWidth(const std::string& text, int width) {
  // A width of 82 gives (82 - 12) / 7 = 10, so a 12-byte text keeps 9 bytes and the ellipsis.
  // Below 19 the limit is 0 or less and the text stays uncut.
  const int max = (width - 12) / kCharW;
  if (max <= 0 || static_cast<int>(text.size()) <= max) return text;
  if (max == 1) return text.substr(0, 1);
  return text.substr(0, static_cast<size_t>(max - 1)) + kEllipsis;
}

std::string maskToken(const std::string& token) {
  // An empty token stays empty rather than showing a lone ellipsis.
  if (token.empty()) return token;
  return token.substr(0, 4) + kEllipsis;
}

std::string tokenMarks(const std::string& token) { return std::string(base::RuneCount(token), '*'); }

}  // namespace render
