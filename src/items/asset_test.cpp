// The built-in item list is authored data: these checks hold its shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "items/catalog.h"
#include "items/category.h"

namespace items {
namespace {

TEST(ItemList, Composition) {
  auto text = base::ReadFile(std::string(VEXAL_SOURCE_DIR) + "/assets/items.json", 1 << 20);
  ASSERT_TRUE(text.ok());
  const auto doc = nlohmann::json::parse(*text);
  const auto& entries = doc.at("items");
  ASSERT_EQ(entries.size(), 139u);
  int disabled = 0, unmapped = 0, equipment = 0, scanners = 0;
  for (const auto& e : entries) {
    const std::string name = e.at("name");
    scanners += name == "Energy Scanner";
    const std::string desc = e.at("short_description");
    if (desc.find("[S]") != std::string::npos) {
      EXPECT_EQ(desc.rfind("[S] ", 0), 0u) << name;
    }
    if (e.value("disabled", false)) {
      disabled++;
      continue;
    }
    bool mapped = false;
    for (auto type : TypeNames) mapped = mapped || e.at("types").value(std::string(type), 0) > 0;
    unmapped += !mapped;
    equipment += mapped && e.at("types").value("Equipment", 0) > 0;
  }
  EXPECT_EQ(disabled, 8);
  EXPECT_EQ(unmapped, 57);
  EXPECT_EQ(scanners, 2);
  // Equipment entries beyond the seven kept ones are the seven without effect.
  EXPECT_EQ(equipment, 14);
  EXPECT_EQ(Load().Items(Equipment).size(), 7u);
}

}  // namespace
}  // namespace items
