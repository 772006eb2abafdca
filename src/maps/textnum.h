// Numbers in map headers: decimal floating-point text, independent of the C locale.
#pragma once

#include <optional>
#include <string_view>

namespace maps {

// The number when the whole text is one ("40", "+20.5", "1e2", "inf"), else nothing.
std::optional<double> parseDecimal(std::string_view s);

}  // namespace maps
