// The client tokens fuzz target's saved inputs, replayed with the same checks on every test run.
// With VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again: a table as the client
// writes it, one in other forms JSON allows, and a file that is not a table of strings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/corpus_files.h"
#include "../../fuzz/tokens_check.h"

namespace app {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("tokens"); }

void writeSeeds() {
  fs::create_directories(corpusDir());
  std::ofstream(corpusDir() / "tokens-written", std::ios::binary)
      << encodeTokens({{"127.0.0.1:7123", "0123456789abcdef0123456789abcdef"}, {"[::1]:7000", "a token as it came"}});
  // Escapes, a pair of surrogates, raw UTF-8, an empty key, a repeated key, blanks of every kind.
  std::ofstream(corpusDir() / "tokens-forms", std::ios::binary)
      << " \t\r\n{\"h\\u00e9:1\" : \"\\ud83d\\ude80\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\", \"\":\"x\","
         " \"host:2\":\"first\", \"host:2\":\"last\", \"\xc3\xa9t\xc3\xa9:3\":\"\xe2\x82\xac\"}\n";
  std::ofstream(corpusDir() / "refused-not-strings", std::ios::binary) << R"({"a:1":"t","b:2":7,"c:3":["t"]})";
}

TEST(FuzzSeeds, TokenSeedsParseBackAsWritten) {
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("tokens")) {
    EXPECT_EQ(fuzzcheck::CheckTokens(b), "") << name;
    const auto t = parseTokens(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    // Seeds named "tokens-" are golden files: they parse as a table.
    if (name.starts_with("tokens-")) {
      ASSERT_TRUE(t.has_value()) << name;
      EXPECT_GE(t->size(), 2u) << name;
    }
    if (name.starts_with("refused-")) {
      EXPECT_FALSE(t.has_value()) << name;
    }
    n++;
  }
  EXPECT_GE(n, 3);
}

}  // namespace
}  // namespace app
