// The catalog loads once at start-up on server and client alike: target under 5 ms.
#include <benchmark/benchmark.h>

#include "config/rules.h"
#include "items/catalog.h"
#include "loadout/views.h"

namespace {

void BM_CatalogLoad(benchmark::State& state) {
  for (auto _ : state) {
    items::Catalog c = items::Load();
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CatalogLoad)->Unit(benchmark::kMillisecond);

// Menus price every item of a category each frame they are open.
void BM_PriceAllItems(benchmark::State& state) {
  const items::Catalog c = items::Load();
  const config::GameRules rules = config::BuiltinGame();
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& cat : c.Categories()) {
      for (size_t i = 0; i < c.Items(cat).size(); i++) sum += loadout::PriceOf(rules, c, cat, static_cast<int64_t>(i));
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_PriceAllItems)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
