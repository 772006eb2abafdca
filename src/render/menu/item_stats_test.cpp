// The statistics column: number texts, one table per row kind, and the panel's modes through a
// real arena.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/format.h"
#include "items/catalog.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game_fixture_test.h"
#include "render/menu/item_stats.h"

namespace render {
namespace {

using platform::Call;
using platform::CallOp;
using namespace statsColors;

TEST(ItemStats, NumberTextsRoundTiesToEvenAndKeepMinusZero) {
  // A locale with a decimal comma must not leak in where one is installed.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  struct Case {
    const char* fmt;
    double v;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"%.0f", 0.5, "0"},     {"%.0f", 1.5, "2"},      {"%.0f", 2.5, "2"},     {"%.0f", -0.4, "-0"},
      {"%.0f", -2.5, "-2"},   {"%+.0f", 0.4, "+0"},    {"%+.0f", -0.4, "-0"},  {"%+.0f", 3, "+3"},
      {"%+.0f", -0.0, "-0"},  {"%.2f", 0.125, "0.12"}, {"%.2f", 0.375, "0.38"}, {"%+.2f", -0.125, "-0.12"},
      {"%.1f", 3.25, "3.2"},  {"%.2f", 1.005, "1.00"},  // 1.005 is just below the tie in binary
  };
  for (const Case& c : cases) EXPECT_EQ(base::Sprintf(c.fmt, c.v), c.want) << c.fmt << " of " << c.v;
  std::setlocale(LC_ALL, saved.c_str());
}

struct Pen {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  platform::Image screen = platform::NewImage(1280, 720);
  statsPen p{screen, 100, 200, true};

  const Call* textAt(int x) const {
    for (const Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText && c.Args[0] == static_cast<float>(x)) return &c;
    }
    return nullptr;
  }
  std::vector<Call> of(CallOp op) const {
    std::vector<Call> out;
    for (const Call& c : rec.Calls()) {
      if (c.Op == op) out.push_back(c);
    }
    return out;
  }
};

TEST(ItemStats, ValueRows) {
  struct Case {
    const char* name;
    bool compare, higher;
    double shown, current, reference;
    const char* value;
    const char* diff;  // nullptr: none
    platform::Color col;
  };
  const std::vector<Case> cases = {
      {"plain mode shows no difference", false, true, 10, 8, 7, "10", nullptr, {}},
      {"gain", true, true, 10, 8, 8, "10", "(+2)", kGain},
      {"a rise of a lower-is-better stat is a loss", true, false, 10, 8, 8, "10", "(+2)", kLoss},
      {"a fall of it is a gain", true, false, 6, 8, 8, "6", "(-2)", kGain},
      {"no change: grey difference from the reference", true, true, 8, 8, 5, "8", "(+3)", kGrey},
      {"below a millionth is no change", true, true, 8.0000001, 8, 8.0000005, "8", nullptr, {}},
      {"minus zero", true, true, -0.3, 0.1, 0.1, "-0", "(-0)", kLoss},
      {"ties to even", true, true, 2.5, 2, 2, "2", "(+0)", kGain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pen t;
    t.p.compare = c.compare;
    t.p.value("Rate ms", "%.0f", "%+.0f", c.higher, c.shown, c.current, c.reference);
    EXPECT_EQ(t.p.y, 216);
    ASSERT_NE(t.textAt(112), nullptr);
    EXPECT_EQ(t.textAt(112)->Text, "Rate ms");
    EXPECT_EQ(t.textAt(112)->Col, kLabel);
    ASSERT_NE(t.textAt(250), nullptr);
    EXPECT_EQ(t.textAt(250)->Text, c.value);
    EXPECT_EQ(t.textAt(250)->Args[1], 200);
    const Call* d = t.textAt(348);
    if (!c.diff) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Text, c.diff);
    EXPECT_EQ(d->Col, c.col);
  }
}

TEST(ItemStats, TextRows) {
  struct Case {
    bool compare;
    const char *shown, *current, *reference, *note;
  };
  const std::vector<Case> cases = {
      {true, "infinite", "none", "none", "(was none)"},
      {true, "none", "none", "infinite", "(item)"},
      {true, "yes", "yes", "yes", nullptr},
      {false, "yes", "no", "no", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Pen t;
    t.p.compare = c.compare;
    t.p.text("Bounce", c.shown, c.current, c.reference);
    EXPECT_EQ(t.textAt(250)->Text, c.shown);
    EXPECT_EQ(t.textAt(250)->Col, kValue);
    const Call* n = t.textAt(348);
    if (!c.note) {
      EXPECT_EQ(n, nullptr);
      continue;
    }
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Text, c.note);
    EXPECT_EQ(n->Col, kGrey);
  }
}

TEST(ItemStats, BarRows) {
  // Bar from x+162 to x+250 (88 px), 7 high from y-8; 0 to 400 maps 100 to 22 px.
  struct Case {
    const char* name;
    bool compare, higher;
    double shown, current;
    int fillTo;   // px of the plain fill
    int segFrom;  // -1: no segment
    int segTo;
    platform::Color seg;
    int marker;
  };
  const std::vector<Case> cases = {
      {"no change", true, true, 100, 100, 22, -1, 0, {}, 22},
      {"a gain grows the bar", true, true, 200, 100, 22, 22, 44, kGain, 44},
      {"a loss shrinks it", true, true, 100, 200, 22, 22, 44, kLoss, 22},
      {"beyond the range pins at the end", true, true, 900, 100, 22, 22, 88, kGain, 88},
      {"plain mode has no segment", false, true, 200, 100, 22, -1, 0, {}, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pen t;
    t.p.compare = c.compare;
    t.p.bar("Top speed", "%.0f", c.higher, c.shown, c.current, 0, 400);
    const auto rects = t.of(CallOp::FillRect);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[0].Args, (std::vector<float>{262, 192, 88, 7}));
    EXPECT_EQ(rects[0].Col, kBarBG);
    EXPECT_EQ(rects[1].Args[2], static_cast<float>(c.fillTo));
    EXPECT_EQ(rects[1].Col, kBarFill);
    if (c.segFrom < 0) {
      EXPECT_EQ(rects.size(), 2u);
    } else {
      ASSERT_EQ(rects.size(), 3u);
      EXPECT_EQ(rects[2].Args[0], static_cast<float>(262 + c.segFrom));
      EXPECT_EQ(rects[2].Args[2], static_cast<float>(c.segTo - c.segFrom));
      EXPECT_EQ(rects[2].Col, c.seg);
    }
    const auto lines = t.of(CallOp::StrokeLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Args, (std::vector<float>{static_cast<float>(262 + c.marker), 190,
                                                 static_cast<float>(262 + c.marker), 201, 1.5f}));
    // The ends: "0" right-aligned to end at x+156, "400" at x+256.
    EXPECT_EQ(t.textAt(249)->Text, "0");
    EXPECT_EQ(t.textAt(356)->Text, "400");
    EXPECT_EQ(t.textAt(192)->Text, base::Sprintf("%.0f", c.shown));
  }
  // An empty range (no state for the ship) leaves every fraction at 0.
  Pen t;
  t.p.bar("Max energy", "%.0f", true, 50, 50, 0, 0);
  EXPECT_EQ(t.of(CallOp::FillRect)[1].Args[2], 0);
}

TEST(ItemStats, BarTooltipFollowsTheCursorInCompareModeOnly) {
  platform::Input in;
  platform::ScopedInput scope{&in};
  in.OnCursor(300, 196);
  in.BeginTick();
  Pen t;
  t.p.bar("Thrust", "%.1f", true, 150, 100, 0, 400);
  // Box from (cursor + 12, cursor - 24) to (cursor + 24 + 7 chars, cursor - 4); text "+50.0".
  const Call* tip = t.textAt(318);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->Text, "+50.0");
  EXPECT_EQ(tip->Col, kGain);
  const auto rects = t.of(CallOp::FillRect);
  EXPECT_EQ(rects.back().Args, (std::vector<float>{312, 172, 47, 20}));
  EXPECT_EQ(rects.back().Col, kTipFill);
  // Equal values: no tooltip even when comparing.
  Pen u;
  u.p.bar("Thrust", "%.1f", true, 100, 100, 0, 400);
  EXPECT_EQ(u.textAt(318), nullptr);
  // Nor while the confirm dialog blocks hovering.
  ui::setDialogOpen(true);
  Pen v;
  v.p.bar("Thrust", "%.1f", true, 150, 100, 0, 400);
  EXPECT_EQ(v.textAt(318), nullptr);
  ui::setDialogOpen(false);
}

TEST(ItemStats, DamageRows) {
  // Centre at x+206 = 306; a value at the reference sits on it, 15 % of it or less pins right.
  struct Case {
    const char* name;
    double shown, current;
    int marker;       // offset from the centre
    int fillA, fillB;  // plain fill between these offsets
    int segA, segB;    // segment; equal for none
    platform::Color seg;
  };
  const std::vector<Case> cases = {
      {"unchanged at the reference", 200, 200, 0, 0, 0, 0, 0, {}},
      {"tougher", 115, 200, 22, 0, 0, 0, 22, kGain},
      {"weaker", 285, 200, -22, 0, 0, 0, -22, kLoss},
      {"15 % pins right", 30, 200, 44, 0, 0, 0, 44, kGain},
      {"from tough to weaker", 200, 30, 0, 0, 44, 0, 44, kLoss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pen t;
    t.p.damage("Bullet L1", c.shown, c.current, 200);
    const auto rects = t.of(CallOp::FillRect);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[1].Args[0], static_cast<float>(306 + std::min(c.fillA, c.fillB)));
    EXPECT_EQ(rects[1].Args[2], static_cast<float>(std::abs(c.fillB - c.fillA)));
    if (c.segA == c.segB) {
      EXPECT_EQ(rects.size(), 2u);
    } else {
      ASSERT_EQ(rects.size(), 3u);
      EXPECT_EQ(rects[2].Args[0], static_cast<float>(306 + std::min(c.segA, c.segB)));
      EXPECT_EQ(rects[2].Args[2], static_cast<float>(std::abs(c.segB - c.segA)));
      EXPECT_EQ(rects[2].Col, c.seg);
    }
    const auto lines = t.of(CallOp::StrokeLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Args[0], 306);
    EXPECT_EQ(lines[0].Col, kCentreLine);
    EXPECT_EQ(lines[1].Args[0], static_cast<float>(306 + c.marker));
    EXPECT_EQ(t.textAt(228)->Text, "weak");
    EXPECT_EQ(t.textAt(356)->Text, "tough");
  }
}

// The panel through a real arena: the own ship's current items, a staged pick, a hovered row and
// a sale.
struct Panel {
  Local l = Local::Make();
  std::unique_ptr<Game> g = Game::New(l.cl.get(), nullptr);
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  platform::Image screen = platform::NewImage(1280, 720);

  std::vector<std::string> draw(const std::string& cat, int64_t idx) {
    rec.Reset();
    g->muted = true;
    const snapshot::Ship* s = g->playerShip();
    EXPECT_NE(s, nullptr);
    if (s) g->drawItemStats(screen, *s, 500, 100, cat, idx);
    std::vector<std::string> out;
    for (const Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText) out.push_back(c.Text);
    }
    return out;
  }
  const Call* text(std::string_view s) const {
    for (const Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText && c.Text == s) return &c;
    }
    return nullptr;
  }
  bool anyDiff() const {
    for (const Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText && c.Args[0] == 748) return true;
    }
    return false;
  }
};

TEST(ItemStats, PanelModes) {
  Panel p;
  const items::Catalog& cat = p.l.cl->Catalog();
  const auto* cur = p.l.cl->LoadoutFor(p.g->playerID);
  ASSERT_NE(cur, nullptr);
  // Nothing pointed at, nothing staged: the plain view with no differences.
  auto texts = p.draw("", -1);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "EFFECTIVE STATS");
  EXPECT_FALSE(p.anyDiff());
  ASSERT_NE(p.text("Map zoom"), nullptr);
  EXPECT_EQ(p.text("Map zoom")->Args[1], 100 + 524);
  EXPECT_EQ(p.text("Hull")->Args[1], 122);

  // A staged pick of a different gun: the staged view with coloured differences.
  const int64_t gun = cur->contains("Gun") ? cur->at("Gun") : -1;
  const int64_t other = gun == 3 ? 4 : 3;
  p.g->staged["Gun"] = other;
  texts = p.draw("", -1);
  EXPECT_EQ(texts[0], "STAGED PREVIEW");
  EXPECT_TRUE(p.anyDiff());
  // Staging the equipped item again is the plain view.
  if (gun >= 0) {
    p.g->staged["Gun"] = gun;
    EXPECT_EQ(p.draw("", -1)[0], "EFFECTIVE STATS");
  }
  p.g->staged.clear();

  // Hovering a row previews it; an index past the list keeps the plain title.
  EXPECT_EQ(p.draw("Gun", other)[0], "PREVIEW: " + cat.Items("Gun")[static_cast<size_t>(other)].Name);
  EXPECT_EQ(p.draw("Gun", 999)[0], "EFFECTIVE STATS");
  // Selling (or the row that empties the slot) names the equipped item; an empty slot is "SELL".
  if (gun >= 0) {
    EXPECT_EQ(p.draw("Gun", -1)[0], "SELL: " + cat.Items("Gun")[static_cast<size_t>(gun)].Name);
  }
  std::string emptyCat;
  for (const std::string& c : cat.Categories()) {
    if (!cur->contains(c)) emptyCat = c;
  }
  if (!emptyCat.empty()) {
    EXPECT_EQ(p.draw(emptyCat, -1)[0], "SELL");
  }

  // Another ship's panel ignores the own ship's staged picks.
  p.g->staged["Gun"] = other;
  snapshot::Ship stranger = *p.g->playerShip();
  stranger.ID = 999999;
  p.rec.Reset();
  p.g->drawItemStats(p.screen, stranger, 500, 100, "", -1);
  ASSERT_FALSE(p.rec.Calls().empty());
  EXPECT_EQ(p.rec.Calls()[0].Text, "EFFECTIVE STATS");
}

}  // namespace
}  // namespace render
