#include <algorithm>

#include "base/format.h"
#include "base/line.h"
#include "base/utf8.h"
#include "protocol/messages.h"
#include "server/session.h"

namespace server {

bool tokenBucket::allow(Nanos now, double capacity, double rate) {
  if (!stamp) {
    stamp = now;
    tokens = capacity;
  }
  tokens += static_cast<double>(now - *stamp) / 1e9 * rate;
  stamp = now;
  tokens = std::min(tokens, capacity);
  if (tokens < 1) return false;
  tokens -= 1;
  return true;
}

std::string sanitizeCallsign(std::string_view text, const std::vector<std::string>& taken) {
  std::string name;
  while (!text.empty() && name.size() < protocol::kMaxCallsignBytes) {
    auto [r, size] = base::DecodeRune(text);
    text.remove_prefix(size > 0 ? size : 1);
    if (r >= 32 && r <= 126) name.push_back(static_cast<char>(r));
  }
  size_t b = name.find_first_not_of(' ');
  size_t e = name.find_last_not_of(' ');
  name = b == std::string::npos ? "" : name.substr(b, e - b + 1);
  if (name.empty()) name = "Pilot";
  auto used = [&](const std::string& n) {
    return std::find(taken.begin(), taken.end(), n) != taken.end();
  };
  std::string out = name;
  for (int64_t k = 2; used(out); k++) out = base::Sprintf("%s%d", name, k);
  return out;
}

// The chat rule every screen also keeps lines by: one pass that stops early, so a huge line
// costs no more than its first 120 characters and a look at what follows them.
std::string sanitizeChat(std::string_view text) { return base::CutLine(text, protocol::kMaxChatRunes); }

}  // namespace server
