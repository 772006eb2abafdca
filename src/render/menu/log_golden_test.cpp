// The four log charts of a fixed log, drawn on the GPU and compared with a committed PNG: kills
// and deaths, the credit balance with its hover read-out, the kill/death ratio and the rivals.
// Set VEXAL_UPDATE_GOLDEN=1 to rewrite the PNG after an intended change.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gl_test_util.h"
#include "platform/input.h"
#include "render/golden_compare_test.h"
#include "render/menu/log_page.h"
#include "render/menu/menu.h"
#include "ui/hit.h"

namespace render {
namespace {

// Sixty entries, newest first: kills of five rivals, a death every fourth entry, a prize every
// thirteenth, the balance growing with kills and prizes and falling with deaths.
std::vector<loadout::LogEntry> fixedLog() {
  const std::string names[] = {"Vega", "Rook", "Mauler", "Kestrel", "Nyx", "Orion"};
  std::vector<loadout::LogEntry> log;
  int64_t credits = 1000;
  for (int i = 0; i < 60; i++) {
    loadout::LogEntry e;
    e.When = "21:" + std::to_string(10 + i / 6) + ":" + std::to_string(10 + i % 6 * 8);
    e.Session = 1 + i / 30;
    if (i % 13 == 12) {
      e.Prize = true;
      e.Victim = "KING OF THE HILL";
      e.Money = 400;
    } else if (i % 4 == 3) {
      e.Death = true;
      e.Victim = names[static_cast<size_t>(i % 3)];
      e.Money = -150;
    } else {
      e.Victim = names[static_cast<size_t>((i * 7) % 6)];
      e.Money = 90 + 10 * (i % 5);
      e.Exp = 20;
    }
    credits += e.Money;
    e.Credits = credits;
    log.push_back(e);
  }
  std::reverse(log.begin(), log.end());
  return log;
}

TEST(LogGolden, ChartsOfAFixedLogMatchTheCommittedImage) {
  REQUIRE_GL();
  ui::setDialogOpen(false);
  const std::vector<loadout::LogEntry> log = fixedLog();
  const ui::logStats st = deriveLogStats(log);
  constexpr int kW = 736, kH = 12 + 4 * 198;
  platform::Input in;
  platform::ScopedInput scope(&in);
  in.OnCursor(500, 12 + 198 + 90);  // over the credits chart, for its read-out
  in.BeginTick();
  platform::Image screen = platform::NewImage(kW, kH);
  screen.Fill(Color{14, 16, 30, 255});
  for (int chart = 0; chart < 4; chart++) {
    const Rect area{12, 12 + 198 * chart, 12 + 712, 12 + 198 * chart + 186};
    drawLogChart(screen, area, chart, st, log);
  }
  auto got = screen.ReadPixels();
  ASSERT_TRUE(got.ok());

  expectGoldenPNG(*got, "log_charts.png");
}

}  // namespace
}  // namespace render
