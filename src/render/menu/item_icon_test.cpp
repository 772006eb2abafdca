// Item icons: golden sheets of every built-in item pin the painting; the spec rules and the cache
// are checked from outside.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/files.h"
#include "items/catalog.h"
#include "platform/raster.h"
#include "platform/recorder.h"
#include "render/colors.h"
#include "render/golden_compare_test.h"
#include "render/menu/item_icon.h"

namespace render {
namespace {


// Every item of the category at 40 pixels, side by side; the bytes are the icons' own
// premultiplied pixels, stored as they are.
platform::Raster sheetOf(const items::Catalog& c, const std::string& cat) {
  const auto& list = c.Items(cat);
  const catRanges r = computeIconRanges(list);
  platform::Raster sheet(40 * static_cast<int>(list.size()), 40);
  for (size_t i = 0; i < list.size(); i++) {
    const ui::iconImage img = drawItemIconRGBA(cat, 40, specFor(static_cast<int64_t>(i), list.size(), list[i], r));
    for (int y = 0; y < 40; y++) {
      for (int x = 0; x < 40; x++) {
        const uint8_t* p = &img.pix[4 * static_cast<size_t>(y * 40 + x)];
        sheet.Set(40 * static_cast<int>(i) + x, y, platform::Color{p[0], p[1], p[2], p[3]});
      }
    }
  }
  return sheet;
}

TEST(ItemIcons, EveryBuiltInItemMatchesItsGoldenSheet) {
  const items::Catalog c = items::Load();
  ASSERT_EQ(c.Categories().size(), 6u);
  for (const std::string& cat : c.Categories()) {
    SCOPED_TRACE(cat);
    const platform::Raster got = sheetOf(c, cat);
    expectGoldenPNG(got, "icons/" + cat + ".png", 0, 1);  // painted on the CPU: exact
  }
}

struct Bound {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  items::Catalog cat = items::Load();
  Game g;
  Bound() {
    g.muted = true;
    g.itemCatalog = &cat;
    g.initIcons();
  }
};

TEST(ItemIcons, GunCentreIsTheDarkShadeOfItsLevelColour) {
  Bound b;
  ASSERT_EQ(b.cat.Items("Gun")[0].Mods.GunLevel, 1);
  platform::Image img = b.g.itemIcon("Gun", 0, 40);
  ASSERT_TRUE(img.Valid());
  auto px = img.ReadPixels();
  ASSERT_TRUE(px.ok());
  EXPECT_EQ(px->At(20, 20), (platform::Color{149, 41, 41, 255}));
}

TEST(ItemIcons, CachedPerKeyUntilTheNextBind) {
  Bound b;
  platform::Image a = b.g.itemIcon("Gun", 3, 40);
  EXPECT_TRUE(a == b.g.itemIcon("Gun", 3, 40));
  EXPECT_FALSE(a == b.g.itemIcon("Gun", 3, 41));
  EXPECT_EQ(b.g.iconCache.size(), 2u);
  // Outside the list: nothing painted, nothing cached.
  EXPECT_FALSE(b.g.itemIcon("Gun", -1, 40).Valid());
  EXPECT_FALSE(b.g.itemIcon("Gun", 15, 40).Valid());
  EXPECT_FALSE(b.g.itemIcon("Nope", 0, 40).Valid());
  EXPECT_EQ(b.g.iconCache.size(), 2u);
  b.g.initIcons();
  EXPECT_TRUE(b.g.iconCache.empty());
  EXPECT_EQ(b.g.iconRanges.size(), 6u);
  EXPECT_FALSE(a == b.g.itemIcon("Gun", 3, 40));
  // drawItemIcon places the icon's top-left corner at the centre less half the size.
  b.rec.Reset();
  b.g.drawItemIcon(platform::NewImage(100, 100), "Gun", 3, 40, 51, 61);
  ASSERT_EQ(b.rec.Calls().size(), 1u);
  EXPECT_EQ(b.rec.Calls()[0].ImageOpts.Geo.TX, 31);
  EXPECT_EQ(b.rec.Calls()[0].ImageOpts.Geo.TY, 41);
}

items::Item itemWith(std::string name, items::Mods m, bool sig = false, bool alien = false) {
  items::Item it;
  it.Name = std::move(name);
  it.Mods = m;
  it.Signature = sig;
  it.Alien = alien;
  return it;
}

TEST(ItemIcons, SpecRules) {
  // Tiers and measures: one item is the middle of everything; first and last are 0 and 1.
  items::Mods fast;
  fast.FireCooldown = 0.1;  // 10 shots a second
  const std::vector<items::Item> one = {itemWith("a", fast)};
  iconSpec s = specFor(0, 1, one[0], computeIconRanges(one));
  EXPECT_EQ(s.tier, 0.5);
  EXPECT_EQ(s.rate, 0.5);
  EXPECT_EQ(iconBodyColor("Power", s), kIconTierMid);
  // A gun without a cooldown counts as 5 a second.
  items::Mods slow;
  slow.FireCooldown = 0.4;  // 2.5 a second
  const std::vector<items::Item> guns = {itemWith("slow", slow), itemWith("plain", {}), itemWith("fast", fast)};
  const catRanges r = computeIconRanges(guns);
  EXPECT_EQ(r.rate.lo, 2.5);
  EXPECT_EQ(r.rate.hi, 10);
  EXPECT_DOUBLE_EQ(specFor(1, 3, guns[1], r).rate, (5 - 2.5) / 7.5);
  EXPECT_EQ(specFor(0, 3, guns[0], r).tier, 0);
  EXPECT_EQ(specFor(2, 3, guns[2], r).tier, 1);
  EXPECT_EQ(iconBodyColor("Armor", specFor(0, 3, guns[0], r)), kIconTierLow);
  EXPECT_EQ(iconBodyColor("Armor", specFor(2, 3, guns[2], r)), kIconTierHigh);
  // Levels: the gun's, else the bomb's, else 1; outside 1..3 coloured as 1.
  items::Mods lv;
  lv.BombLevel = 3;
  EXPECT_EQ(specFor(0, 1, itemWith("b", lv), {}).level, 3);
  EXPECT_EQ(iconBodyColor("Bomb", specFor(0, 1, itemWith("b", lv), {})), levelColors[3]);
  lv.GunLevel = 7;
  EXPECT_EQ(iconBodyColor("Gun", specFor(0, 1, itemWith("g", lv), {})), levelColors[1]);
  // Shrapnel: 3 for a plain shrapnel flag, at most 6.
  items::Mods sh;
  sh.Shrapnel = 1;
  EXPECT_EQ(specFor(0, 1, itemWith("s", sh), {}).shrap, 3);
  sh.ShrapnelRate = 9;
  EXPECT_EQ(specFor(0, 1, itemWith("s", sh), {}).shrap, 6);
  // Flags and boosts.
  items::Mods eq;
  eq.RotPts = 2;
  eq.BombProx = 0;
  eq.BulletBounces = 0;
  s = specFor(0, 1, itemWith("e", eq), {});
  EXPECT_EQ(s.boosts, 1);
  EXPECT_FALSE(s.prox);
  EXPECT_FALSE(s.bounce);
  eq.InfiniteBounce = true;
  eq.BombProx = 1;
  eq.MaxMines = 2;
  eq.Multifire = 1;
  s = specFor(0, 1, itemWith("e", eq), {});
  EXPECT_TRUE(s.bounce && s.prox && s.mines && s.multi);
  // The shades the page and the dialog rely on.
  EXPECT_EQ(iconMix(levelColors[1], kIconShadow, 0.45), (platform::Color{149, 41, 41, 255}));
}

TEST(ItemIcons, AccentOfASlot) {
  Bound b;
  items::Catalog c;
  c.byCat["Armor"] = {itemWith("plain", {}), itemWith("sig", {}, true), itemWith("both", {}, true, true)};
  b.g.itemCatalog = &c;
  b.g.initIcons();
  EXPECT_EQ(b.g.iconAccent("Armor", -1), kIconEmptyAccent);
  EXPECT_EQ(b.g.iconAccent("Armor", 3), kIconEmptyAccent);
  EXPECT_EQ(b.g.iconAccent("Armor", 0), kIconTierLow);
  EXPECT_EQ(b.g.iconAccent("Armor", 1), kIconSignature);
  EXPECT_EQ(b.g.iconAccent("Armor", 2), kIconAlienAccent);
}

TEST(ItemIcons, SignatureAndAlienStarsAndGlow) {
  // An item both Signature and Alien glows in the alien colour and carries the alien star over
  // the signature one: the star's centre is alien cyan, not signature violet.
  iconSpec s;
  s.signature = s.alien = true;
  const ui::iconImage img = drawItemIconRGBA("Nothing", 40, s);
  const iconSpec plain;
  const ui::iconImage none = drawItemIconRGBA("Nothing", 40, plain);
  // Star centre at (0.74, -0.74) units: canvas (95.52, 24.48), icon pixel (31, 8).
  const uint8_t* p = &img.pix[4 * (8 * 40 + 31)];
  EXPECT_EQ(p[3], 255);
  EXPECT_GT(p[1], 200);  // the signature star's green is at most 185 even in its pale centre
  EXPECT_GT(p[2], 220);
  // The unknown category has only the glow, centred, in the tier colour for plain items.
  const uint8_t* q = &none.pix[4 * (20 * 40 + 20)];
  EXPECT_GT(q[3], 90);
  EXPECT_GT(q[1], q[0]);  // tier middle is green-blue
}

}  // namespace
}  // namespace render
