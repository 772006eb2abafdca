// The pilot-save fuzz target's saved inputs, replayed with the same checks on every test run.
// With VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again: saves with and without
// bots, and one with an empty bot list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/corpus_files.h"
#include "../../fuzz/save_check.h"

namespace loadout {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("save"); }

SaveState sampleSave() {
  SaveState st;
  st.Version = 1;
  st.Money = 1520;
  st.PlayerExp = 340;
  st.PlayerHull = "javelin";
  st.OwnedHulls = {"warbird", "javelin"};
  st.PlayerLoadouts["warbird"] = {{"Gun", "Pea Shooter"}, {"Bomb", ""}};
  st.PlayerLoadouts["javelin"] = {{"Gun", "Twin Cannon"}, {"Bomb", "Mk II"}};
  st.PilotLog = {LogEntry{.When = "21:07:45", .Unix = 1765000000, .Session = 2, .Victim = "Vega",
                          .Money = 120, .Exp = 3, .Credits = 1520},
                 LogEntry{.When = "21:06:10", .Victim = "koth", .Money = 500, .Prize = true},
                 LogEntry{.When = "21:05:40", .Victim = "Rook", .Death = true}};
  return st;
}

void writeSeeds() {
  fs::create_directories(corpusDir());
  SaveState plain = sampleSave();
  SaveState bots = sampleSave();
  bots.Bots = std::vector<botSave>{{"Rook", "shark", "hunter", 1, 80, {{"Gun", "Pea Shooter"}}},
                                   {"Vega", "spider", "sniper", 0, 20, {}}};
  std::ofstream(corpusDir() / "save-no-bots", std::ios::binary) << EncodeSave(plain);
  std::ofstream(corpusDir() / "save-bots", std::ios::binary) << EncodeSave(bots);
  // The writer leaves an empty list out as null; other writers put [], which removes the bots.
  std::string none = EncodeSave(plain);
  const std::string null = "\"bots\": null";
  none.replace(none.find(null), null.size(), "\"bots\": []");
  std::ofstream(corpusDir() / "save-empty-bots", std::ios::binary) << none;
}

TEST(FuzzSeeds, SaveSeedsDecode) {
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("save")) {
    EXPECT_EQ(fuzzcheck::CheckSave(b), "") << name;
    // Seeds named "save-" are golden files: they decode.
    if (name.starts_with("save-")) {
      auto s = DecodeSave(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
      EXPECT_TRUE(s.ok()) << name << ": " << (s.ok() ? "" : s.error().Text());
    }
    n++;
  }
  EXPECT_GE(n, 3);
}

}  // namespace
}  // namespace loadout
