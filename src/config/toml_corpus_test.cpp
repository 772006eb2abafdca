// The ships and game TOML fuzz target's saved inputs, replayed with the same checks on every test
// run. With VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again: the built-in files,
// files in the forms a designer may use, and one refused for an infinite number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/corpus_files.h"
#include "../../fuzz/toml_check.h"

namespace config {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("toml"); }

void writeSeed(const std::string& name, fuzzcheck::TomlForm form, std::string_view text) {
  std::ofstream f(corpusDir() / name, std::ios::binary);
  f.put(static_cast<char>(form));
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeSeeds() {
  fs::create_directories(corpusDir());
  writeSeed("ships-builtin", fuzzcheck::TomlShips, BuiltinShipsText());
  writeSeed("game-builtin", fuzzcheck::TomlGame, BuiltinGameText());
  // Integers for reals, an inline table, a quoted key, dotted keys, literal and escaped strings.
  writeSeed("ships-forms", fuzzcheck::TomlShips,
            "ships.dart = { name = 'Dart', max_speed = 410, rotation_speed = 4.5e0, single_fire = true }\n"
            "[ships.\"hé ship\"]\n"
            "name = \"H\\u00e9 \\\"ship\\\"\"\n"
            "radius = 1_5\n"
            "bullet_bounces = 0x2\n"
            "afterburner_energy = +1200.0\n"
            "unknown = [1, 'two', { three = 3 }]\n"
            "[other]\nkey = 1979-05-27T07:32:00Z\n");
  writeSeed("game-forms", fuzzcheck::TomlGame,
            "economy.exp_max = 5\n"
            "economy.money_base = 100.5\n"
            "[prices]\nsell_frac = 6e-1\nbands = { Gun = [400, 4_000], Bomb = [ ], Odd = [1, 2, 3] }\n"
            "[bots]\nidle_grace = -0.0\n");
  writeSeed("refused-infinite", fuzzcheck::TomlShips, "[ships.warbird]\nmax_speed = inf\n");
}

TEST(FuzzSeeds, TomlSeedsDecodeToFiniteRecords) {
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("toml")) {
    EXPECT_EQ(fuzzcheck::CheckToml(b), "") << name;
    // Seeds named for a file are golden files of it: they decode.
    if (name.starts_with("ships-") || name.starts_with("game-")) {
      ASSERT_FALSE(b.empty());
      const std::string_view text(reinterpret_cast<const char*>(b.data()) + 1, b.size() - 1);
      if (b[0] == fuzzcheck::TomlShips) {
        auto s = DecodeShips(text);
        EXPECT_TRUE(s.ok()) << name << ": " << (s.ok() ? "" : s.error().Text());
      } else {
        auto g = DecodeGame(text);
        EXPECT_TRUE(g.ok()) << name << ": " << (g.ok() ? "" : g.error().Text());
      }
    }
    n++;
  }
  EXPECT_GE(n, 4);
}

}  // namespace
}  // namespace config
