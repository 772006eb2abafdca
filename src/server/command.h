// Helpers of the command handler that need no arena: the admin login and the item test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "items/catalog.h"
#include "server/session.h"
#include "sim/ship.h"

namespace server {

// After five failed logins the key is not compared any more.
inline constexpr int64_t kMaxAdminTries = 5;

// Command 22. An empty configured key disables the login: no key, however empty, matches it.
std::pair<bool, std::string> authAdmin(session& s, std::string_view configuredKey, std::string_view key);
// The index names an item of the category that the ship's hull may carry.
bool itemLegal(const items::Catalog& c, const sim::Ship& ship, std::string_view cat, int64_t index);

}  // namespace server
