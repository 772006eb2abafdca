// The items page's costs: painting every icon of the built-in catalog at 40 pixels (done once
// per bind and cached; target under 30 ms in all).
#include <benchmark/benchmark.h>

#include "items/catalog.h"
#include "render/menu/item_icon.h"

namespace {

void BM_PaintEveryIcon(benchmark::State& state) {
  const items::Catalog c = items::Load();
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& cat : c.Categories()) {
      const auto& list = c.Items(cat);
      const render::catRanges r = render::computeIconRanges(list);
      for (size_t i = 0; i < list.size(); i++) {
        const ui::iconImage img =
            render::drawItemIconRGBA(cat, 40, render::specFor(static_cast<int64_t>(i), list.size(), list[i], r));
        bytes += img.pix.size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PaintEveryIcon)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
