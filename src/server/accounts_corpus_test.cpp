// The host accounts fuzz target's saved inputs, replayed with the same checks on every test run.
// With VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again: a file as the writer
// writes it, one in the forms other writers may use, and one with a record that does not decode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/accounts_check.h"
#include "../../fuzz/corpus_files.h"

namespace server {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("accounts"); }

void writeSeeds() {
  fs::create_directories(corpusDir());
  loadout::PilotSave a;
  a.Money = 6000;
  a.Exp = 340;
  a.Hull = "javelin";
  a.OwnedHulls = {"warbird", "javelin"};
  a.Loadouts["warbird"] = {{"Gun", "Pea Shooter"}, {"Bomb", ""}};
  a.Loadouts["javelin"] = {{"Gun", "Twin Cannon"}};
  a.PilotLog = {loadout::LogEntry{.When = "21:07:45", .Unix = 1765000000, .Session = 2, .Victim = "Vega",
                                  .Money = 120, .Exp = 3, .Credits = 6000},
                loadout::LogEntry{.When = "21:05:40", .Victim = "Rook", .Death = true}};
  loadout::PilotSave b;
  b.Money = 10000;
  b.Hull = "warbird";
  const std::map<std::string, std::string> records = {{"0123456789abcdef0123456789abcdef", encodeAccountRecord(a)},
                                                      {"a token of the pilot's own", encodeAccountRecord(b)}};
  std::ofstream(corpusDir() / "accounts-written", std::ios::binary) << encodeAccountsFile(records);
  // Keys of any form, nulls, unknown members and the largest integer a record holds.
  std::ofstream(corpusDir() / "accounts-forms", std::ios::binary)
      << R"({"":{"money":null},"\u00e9\ud83d\ude80\"\\\u0000":{"money":9223372036854775807,"exp":-1,)"
      << R"("hull":"","owned_hulls":[],"loadouts":{"warbird":null},"pilot_log":[null,{"when":"x","prize":true}],)"
      << R"("extra":[1,{"a":2.5}]},")" << std::string(256, 'k') << R"(":{}})";
  std::ofstream(corpusDir() / "partial-bad-record", std::ios::binary)
      << R"({"good":{"money":5,"hull":"warbird"},"bad":{"money":"five"},"worse":[]})";
}

TEST(FuzzSeeds, AccountSeedsReadBackAsWritten) {
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("accounts")) {
    EXPECT_EQ(fuzzcheck::CheckAccounts(b), "") << name;
    const accountsFile f = readAccounts(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    // Seeds named "accounts-" are golden files: every record in them decodes.
    if (name.starts_with("accounts-")) {
      EXPECT_TRUE(f.whole) << name;
      EXPECT_GE(f.records.size(), 2u) << name;
    }
    if (name.starts_with("partial-")) {
      EXPECT_FALSE(f.whole) << name;
      EXPECT_EQ(f.records.size(), 1u) << name;
    }
    n++;
  }
  EXPECT_GE(n, 3);
}

}  // namespace
}  // namespace server
