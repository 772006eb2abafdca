/*
 * Checks the catalog in two ways: the built-in list from Load has its counts, scores and positions
 * pinned, and small lists written as JSON text go through LoadFrom to test single rules. The entry
 * and list helpers paste their arguments in unescaped, so a case can put a value of the wrong JSON
 * type anywhere. The names helper reduces a category to its ranked names, so one comparison covers
 * both filing and order.
 */
#include "items/catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace items {
namespace {

// One entry of an item list, as JSON.
std::string entry(const std::string& name, const std::string& types, const std::string& props,
                  const std::string& extra = "") {
  // types and props go in as raw JSON, and extra has to bring its own leading comma.
  return "{\"name\":\"" + name + "\",\"short_description\":\"d\",\"types\":" + types + ",\"properties\":" + props +
         extra + "}";
}

// An entry may be any JSON text, such as null or 3, which the decoding cases below use.
std::string list(std::initializer_list<std::string> entries) {
  std::string out = "{\"types\":{\"Gun\":\"x\"},\"items\":[";
  bool first = true;
  for (const auto& e : entries) {
    if (!first) out += ",";
    out += e;
    first = false;
  }
  return out + "]}";
}

std::vector<std::string> names(const Catalog& c, std::string_view cat) {
  std::vector<std::string> out;
  for (const Item& it : c.Items(cat)) out.push_back(it.Name);
  return out;
}

TEST(Catalog, BuiltInListKeepsSixtySevenItems) {
  const Catalog c = Load();
  // This is the fixed category order; the keys of the map behind it would start with Armor.
  EXPECT_EQ(c.Categories(), (std::vector<Category>{"Gun", "Bomb", "Engine", "Power", "Armor", "Equipment"}));
  size_t total = 0;
  for (const auto& cat : c.Categories()) total += c.Items(cat).size();
  // 15 + 12 + 13 + 11 + 9 + 7. The counts per category also catch an item that moved while the
  // total held.
  EXPECT_EQ(total, 67u);
  EXPECT_EQ(c.Items(Gun).size(), 15u);
  EXPECT_EQ(c.Items(Bomb).size(), 12u);
  EXPECT_EQ(c.Items(Engine).size(), 13u);
  EXPECT_EQ(c.Items(Power).size(), 11u);
  EXPECT_EQ(c.Items(Armor).size(), 9u);
  EXPECT_EQ(c.Items(Equipment).size(), 7u);
  // Two entries are named "Energy Scanner"; only the Equipment one has a mapped type name.
  int scanners = 0;
  for (const auto& cat : c.Categories()) {
    for (const Item& it : c.Items(cat)) scanners += it.Name == "Energy Scanner";
  }
  EXPECT_EQ(scanners, 1);
}

// Exact ties decide by name, so these scores must come out bit for bit.
TEST(Catalog, ScoresAndTies) {
  const Catalog c = Load();
  auto score = [&](std::string_view cat, const std::string& name) {
    for (const Item& it : c.Items(cat)) {
      if (it.Name == name) return it.Goodness();
    }
    // A missing name is reported here, and the 0.0 then fails the caller's comparison too.
    ADD_FAILURE() << name;
    return 0.0;
  };
  // The expected score is rounded to three decimals, hence the tolerance; the tied scores below
  // are compared exactly.
  EXPECT_NEAR(score(Gun, "Pea Shooter"), 24.640, 0.0005);
  EXPECT_NEAR(score(Gun, "Beam Array"), 25.332, 0.0005);
  EXPECT_EQ(score(Engine, "H2 RamScoop"), 18.0);
  EXPECT_EQ(score(Engine, "IceFire"), 18.0);
  EXPECT_EQ(score(Engine, "Reflection Drive"), 18.0);
  EXPECT_EQ(score(Equipment, "Power Strip"), 6.0);
  EXPECT_EQ(score(Equipment, "Prismatic Core"), 6.0);
  EXPECT_EQ(score(Power, "Compression Core"), 34.75);
  EXPECT_EQ(score(Power, "Tokamak"), 34.75);
  const auto engines = names(c, Engine);
  // The three engines tied at 18 stand together in name order, at indices 2 to 4.
  EXPECT_EQ(std::vector<std::string>(engines.begin() + 2, engines.begin() + 5),
            (std::vector<std::string>{"H2 RamScoop", "IceFire", "Reflection Drive"}));
  // Signature items rank after every plain item, even when weaker.
  EXPECT_NEAR(score(Gun, "Mass Driver"), 35.2, 0.05);
  // The Signature guns start at index 11, right behind Dual Laser, the last plain one.
  EXPECT_EQ(c.Items(Gun)[11].Name, "Mass Driver");
  EXPECT_EQ(c.Items(Gun)[10].Name, "Dual Laser");
  EXPECT_EQ(c.Items(Engine)[9].Name, "Semiwarp Burners");
  EXPECT_EQ(c.Items(Armor)[6].Name, "Radiating Coils");
}

TEST(Catalog, FilingAndFlags) {
  // Three of the seven entries are dropped: Off is disabled, Hold has no mapped type with a count
  // above 0, and Dud has no effect as equipment.
  const Catalog c = LoadFrom(list({
      entry("Off", "{\"Gun\":1}", "{\"gunlevel\":2}", ",\"disabled\":true"),
      entry("Hold", "{\"Sensor\":1,\"Gun\":0}", "{\"gunlevel\":2}"),
      entry("Both", "{\"Equipment\":1,\"Bomb\":1}", "{\"bomblevel\":2}"),
      entry("Dud", "{\"Equipment\":1}", "{\"cloak\":1,\"gunlevel\":3,\"mapzoom\":0}"),
      entry("Zoom", "{\"Equipment\":1}", "{\"mapzoom\":\"=4\"}"),
      entry("Plain gun", "{\"Gun\":1}", "{}"),
      "{\"name\":\"Sig\",\"short_description\":\"fast [S] gun\",\"types\":{\"Gun\":2,\"Alien Tech\":1},"
      "\"properties\":{\"gunlevel\":1},\"ships_allowed\":[2,4],\"buy_price\":5,\"store\":{}}",
  }));
  EXPECT_EQ(c.Categories(), (std::vector<Category>{"Gun", "Bomb", "Equipment"}));
  EXPECT_EQ(names(c, Bomb), std::vector<std::string>{"Both"});  // the earlier category wins
  // Dud's gunlevel of 3 does not count for equipment, while Zoom's value counts although it is
  // written as the string "=4".
  EXPECT_EQ(names(c, Equipment), std::vector<std::string>{"Zoom"});
  // A type count of 2 still files Sig once, and the [S] in the middle of its description puts it
  // last.
  ASSERT_EQ(names(c, Gun), (std::vector<std::string>{"Plain gun", "Sig"}));
  const Item& sig = c.Items(Gun)[1];
  EXPECT_TRUE(sig.Signature);
  EXPECT_TRUE(sig.Alien);
  EXPECT_EQ(sig.ShipsAllowed, (std::vector<int64_t>{2, 4}));
  EXPECT_FALSE(c.Items(Gun)[0].Signature);
  EXPECT_EQ(c.AllowedIndices(Gun, 4), (std::vector<int64_t>{0, 1}));
  // Plain gun names no hulls and is open to hull 3; Sig lists only 2 and 4.
  EXPECT_EQ(c.AllowedIndices(Gun, 3), (std::vector<int64_t>{0}));
  EXPECT_TRUE(c.AllowedIndices("Armor", 1).empty());
}

TEST(Catalog, FullTiesKeepListOrder) {
  // The two Twins differ only in long_description, which the ranking ignores, so it shows which of
  // them came first.
  const Catalog c = LoadFrom(list({
      entry("Twin", "{\"Sublight\":1}", "{\"speed\":1}", ",\"long_description\":\"first\""),
      entry("Alpha", "{\"Sublight\":1}", "{\"speed\":1}"),
      entry("Twin", "{\"Sublight\":1}", "{\"speed\":1}", ",\"long_description\":\"second\""),
      entry("Weak", "{\"Sublight\":1}", "{\"speed\":-1}"),
  }));
  const auto& l = c.Items(Engine);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].Name, "Weak");
  // Alpha goes before both Twins by name, although the list has it between them.
  EXPECT_EQ(l[1].Name, "Alpha");
  EXPECT_EQ(l[2].LongDesc, "first");
  EXPECT_EQ(l[3].LongDesc, "second");
}

TEST(Catalog, UndecodableListGivesEmptyCatalog) {
  const std::string good = entry("G", "{\"Gun\":1}", "{}");
  // Broken text and wrong outer shapes come first, then wrong types inside an entry. A count of
  // 1.0 fails although it is whole, and so does one too large for int64_t. In the last two cases
  // one bad entry takes a good one down with it.
  const std::string cases[] = {
      "",
      "{\"items\":[",
      "[1,2]",
      "{\"items\":{}}",
      list({entry("G", "{\"Gun\":1.5}", "{}")}),
      list({entry("G", "{\"Gun\":1.0}", "{}")}),
      list({entry("G", "{\"Gun\":\"1\"}", "{}")}),
      list({entry("G", "{\"Gun\":18446744073709551615}", "{}")}),
      list({entry("G", "[\"Gun\"]", "{}")}),
      list({entry("G", "{\"Gun\":1}", "[]")}),
      list({entry("G", "{\"Gun\":1}", "{}", ",\"ships_allowed\":1")}),
      list({entry("G", "{\"Gun\":1}", "{}", ",\"ships_allowed\":[\"1\"]")}),
      list({entry("G", "{\"Gun\":1}", "{}", ",\"disabled\":1")}),
      list({good, "{\"name\":7,\"types\":{\"Gun\":1}}"}),
      list({good, "3"}),
  };
  for (const auto& text : cases) {
    const Catalog c = LoadFrom(text);
    EXPECT_TRUE(c.Categories().empty()) << text;
    EXPECT_TRUE(c.Items(Gun).empty()) << text;
    // The free index of -1 does not match index 0, so the 0 comes from the range check on an empty
    // list.
    EXPECT_EQ(c.Price(Gun, 0, 400, 4000, -1), 0) << text;
  }
  // Nulls and unknown keys are no error.
  const Catalog ok = LoadFrom(list({good, "null", entry("H", "{\"Gun\":1,\"X\":null}", "null", ",\"name2\":[1]")}));
  // The null entry vanishes, while H is kept despite a null type count and null properties.
  EXPECT_EQ(names(ok, Gun), (std::vector<std::string>{"G", "H"}));
}

TEST(Catalog, PriceBands) {
  const Catalog c = LoadFrom(list({
      entry("A", "{\"Reactor\":1}", "{\"energy\":10}"),
      entry("B", "{\"Reactor\":1}", "{\"energy\":20}"),
      entry("C", "{\"Reactor\":1}", "{\"energy\":40}"),
      entry("Alien", "{\"Reactor\":1,\"Alien Tech\":1}", "{\"energy\":1000}"),
      entry("Same1", "{\"Armor\":1}", "{\"bombdamage\":-10}"),
      entry("Same2", "{\"Armor\":1}", "{\"bombdamage\":-10}"),
  }));
  // Alien comes last because of its score; the flag itself plays no part in the ranking.
  ASSERT_EQ(names(c, Power), (std::vector<std::string>{"A", "B", "C", "Alien"}));
  // The Alien item stays out of the score range: C is the top of the band.
  EXPECT_EQ(c.Price(Power, 0, 300, 3600, -1), 300);
  // (20 - 10) / (40 - 10) = 1/3, so the price is 300 + 3300 / 3.
  EXPECT_EQ(c.Price(Power, 1, 300, 3600, -1), 1400);  // a third of the way: 1400
  EXPECT_EQ(c.Price(Power, 2, 300, 3600, -1), 3600);
  EXPECT_EQ(c.Price(Power, 3, 300, 3600, -1), 36000);
  // The free item is left out of the range too: B becomes the bottom.
  EXPECT_EQ(c.Price(Power, 0, 300, 3600, 0), 0);
  // With A left out, B has the lowest score and its fraction is 0.
  EXPECT_EQ(c.Price(Power, 1, 300, 3600, 0), 300);
  EXPECT_EQ(c.Price(Power, -1, 300, 3600, -1), 0);
  // The list holds four items, so 4 is the first index past the end.
  EXPECT_EQ(c.Price(Power, 4, 300, 3600, -1), 0);
  EXPECT_EQ(c.Price("Nope", 0, 300, 3600, -1), 0);
  // One shared score prices every item at the floor.
  EXPECT_EQ(c.Price(Armor, 0, 250, 3200, -1), 250);
  // The lowest and highest scores are equal here, so no division takes place and the fraction
  // stays 0.
  EXPECT_EQ(c.Price(Armor, 1, 250, 3200, -1), 250);
  // Halves round away from zero: 300 + 0.5 * 10 = 305 -> 310.
  EXPECT_EQ(c.Price(Power, 1, 300, 315, -1), 310);
}

}  // namespace
}  // namespace items
