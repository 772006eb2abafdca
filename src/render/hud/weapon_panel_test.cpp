// The weapon panel: badges, the name budget beside them, and the rows' layout.
#include <gtest/gtest.h>

#include "render/colors.h"
#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

// Calls the badge methods directly, without drawing. A negative bounce count gives the word alone,
// a positive one the number, and zero nothing. The badge is built with a blank before the bounce
// part, so the cases without MULTI also check that this blank is trimmed.
TEST(WeaponPanel, Badges) {
  const struct {
    bool multi;
    int64_t bounces, prox, maxMines, minesLaid;
    std::string gun, bomb;
  } cases[] = {
      {false, 0, 0, 0, 0, "", "CONTACT"},
      {false, -1, 0, 0, 0, "Bounce", "CONTACT"},
      {true, -1, 0, 0, 0, "MULTI Bounce", "CONTACT"},
      {false, 2, 0, 0, 0, "BNC:2", "CONTACT"},
      {true, 2, 0, 0, 0, "MULTI BNC:2", "CONTACT"},
      {true, 0, 0, 0, 0, "MULTI", "CONTACT"},
      {false, 0, 3, 4, 2, "", "PROX 3  MINES 2/4"},
      {false, 0, 0, 4, 0, "", "CONTACT  MINES 0/4"},
  };
  for (const auto& c : cases) {
    Scene s;
    snapshot::Ship& me = s.addShip(1, "me");
    me.Stats.Multifire = c.multi;
    me.Stats.BulletBounces = c.bounces;
    me.Stats.MaxMines = c.maxMines;
    me.BombProx = c.prox;
    // The mine badge is counted from the world's bullets, not read from the ship, so the mines
    // must exist there.
    for (int i = 0; i < c.minesLaid; i++) {
      s.w.Bullets.push_back(snapshot::Bullet{.ID = 10u + i, .OwnerID = 1, .IsBomb = true, .IsMine = true});
    }
    // A bomb of the own ship and another ship's mine are not counted.
    s.w.Bullets.push_back(snapshot::Bullet{.ID = 20, .OwnerID = 1, .IsBomb = true});
    s.w.Bullets.push_back(snapshot::Bullet{.ID = 21, .OwnerID = 2, .IsBomb = true, .IsMine = true});
    EXPECT_EQ(s.g.gunBadge(me), c.gun);
    // An empty mine badge must leave no trace: with MaxMines 0 the result is "CONTACT" without the
    // two joining blanks.
    EXPECT_EQ(s.g.bombBadge(me, s.g.mineBadge(me)), c.bomb);
  }
}

// Name and badge share 202 px at 7 px a character. A name of exactly the budget stays whole; a
// longer one gives up two characters to the dots. With 27 badge characters, (202 - 189) / 7 leaves
// 1, just a dot; with 29 the room is negative and the name is dropped.
TEST(WeaponPanel, NameBudgetBesideTheBadge) {
  const std::string forty(40, 'n');
  const struct {
    std::string name, badge, shown;
  } cases[] = {
      {forty, std::string(12, 'b'), std::string(14, 'n') + ".."},  // budget (202 - 84) / 7 = 16
      {std::string(16, 'n'), std::string(12, 'b'), std::string(16, 'n')},
      {forty, "", std::string(28, 'n') + ".."},  // no badge: 30
      {forty, std::string(27, 'b'), "."},        // budget 1
      {forty, std::string(29, 'b'), ""},         // no room: left out
      {"", "CONTACT", ""},
  };
  for (const auto& c : cases) {
    Scene s;
    s.draw([&](auto& d) { s.g.drawWeaponRow(d, "BOMB", 2, c.name, c.badge, 54); });
    // Texts come in draw order: label, level, name, badge. The badge is therefore checked at the
    // back and popped before the rest is compared.
    const std::vector<std::string> want =
        c.shown.empty() ? std::vector<std::string>{"BOMB", "L2"} : std::vector<std::string>{"BOMB", "L2", c.shown};
    std::vector<std::string> got = s.texts();
    if (!c.badge.empty()) {
      ASSERT_EQ(got.back(), c.badge);
      // The badge is right-aligned: its last character ends at x = 344 whatever its length.
      EXPECT_TRUE(textAt(s.text(c.badge), 344 - 7 * static_cast<int>(c.badge.size()), 59, Color{120, 200, 255, 255}));
      got.pop_back();
    }
    EXPECT_EQ(got, want) << c.name.size() << " beside " << c.badge.size();
    if (!c.shown.empty()) {
      EXPECT_TRUE(textAt(s.text(c.shown), 130, 59, Color{255, 225, 130, 255}));
    }
  }
}

// The panel's top is 14, so the rows get y = 32 and y = 54. Each level box starts 9 px above its y
// and the text baseline lies 5 px below it, giving 23 and 37 for the guns, 45 and 59 for the bomb.
TEST(WeaponPanel, RowsWithLevelBoxes) {
  Scene s;
  snapshot::Ship& me = s.addShip(1, "me");
  me.GunLevel = 0;  // drawn as level 1
  me.BombLevel = 7;  // drawn as level 3
  s.draw([&](auto& d) { s.g.drawWeaponHUD(d); });
  const auto fills = s.calls(CallOp::FillRect);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].Args, (std::vector<float>{14, 14, 340, 54}));
  EXPECT_EQ(fills[1].Args, (std::vector<float>{80, 23, 16, 13}));
  EXPECT_EQ(fills[1].Col, levelColors[1]);
  EXPECT_EQ(fills[2].Args, (std::vector<float>{80, 45, 16, 13}));
  EXPECT_EQ(fills[2].Col, levelColors[3]);
  const auto strokes = s.calls(CallOp::StrokeRect);
  // The panel's own border is stroke 0, so the outlines of the two level boxes are 1 and 2.
  ASSERT_EQ(strokes.size(), 3u);
  EXPECT_EQ(strokes[1].Args, (std::vector<float>{80, 23, 16, 13, 1}));
  EXPECT_TRUE(textAt(s.text("GUNS"), 24, 37, Color{200, 206, 230, 255}));
  EXPECT_TRUE(textAt(s.text("L1"), 104, 37, Color{255, 255, 255, 255}));
  EXPECT_TRUE(textAt(s.text("L3"), 104, 59, Color{255, 255, 255, 255}));
  EXPECT_TRUE(textAt(s.text("CONTACT"), 344 - 49, 59, Color{120, 200, 255, 255}));

  Scene none;
  EXPECT_TRUE(none.draw([&](auto& d) { none.g.drawWeaponHUD(d); }).empty());
}

}  // namespace
}  // namespace render::hudtest
