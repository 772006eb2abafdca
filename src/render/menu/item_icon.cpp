// The game object's item icons: painted on first request and cached until the next bind.
#include "render/menu/item_icon.h"

#include "items/catalog.h"

namespace render {

// Measures the bound catalog once, then serves icons from it. initIcons must run again whenever
// the catalog changes: cache keys hold category, index and size but nothing of the catalog, so old
// pictures would answer for new items. itemIcon paints and stores a missing picture, drawItemIcon
// places it, and iconAccent derives a colour from the same spec without touching the cache.
void Game::initIcons() {
  iconCache.clear();
  iconRanges.clear();
  if (!itemCatalog) return;
  for (const items::Category& cat : itemCatalog->Categories()) iconRanges[cat] = computeIconRanges(itemCatalog->Items(cat));
}

// The cache answers before the catalog is consulted. A null catalog or an index outside the list
// gives an empty image, which is not stored.
platform::Image Game::itemIcon(const std::string& cat, int64_t idx, int size) {
  iconKey key{cat, idx, size};
  if (auto it = iconCache.find(key); it != iconCache.end()) return it->second;
  if (!itemCatalog || idx < 0) return {};
  const std::vector<items::Item>& list = itemCatalog->Items(cat);
  if (idx >= static_cast<int64_t>(list.size())) return {};
  static const catRanges kNoRanges;
  auto r = iconRanges.find(cat);
  const iconSpec spec = specFor(idx, list.size(), list[static_cast<size_t>(idx)], r == iconRanges.end() ? kNoRanges : r->second);
  platform::Image img = drawItemIconRGBA(cat, size, spec).toImage();
  iconCache.emplace(std::move(key), img);
  return img;
}

void Game::drawItemIcon(const platform::Image& dst, const std::string& cat, int64_t idx, int size, int cx, int cy) {
  const platform::Image img = itemIcon(cat, idx, size);
  if (!img) return;
  platform::DrawImageOptions o;
  // Both halvings are integer: size 41 centred on 51 starts at 31, just as size 40 does.
  o.Geo.Translate(cx - size / 2, cy - size / 2);
  dst.DrawImage(img, o);
}

platform::Color Game::iconAccent(const std::string& cat, int64_t idx) const {
  if (!itemCatalog || idx < 0) return kIconEmptyAccent;
  const std::vector<items::Item>& list = itemCatalog->Items(cat);
  if (idx >= static_cast<int64_t>(list.size())) return kIconEmptyAccent;
  const items::Item& it = list[static_cast<size_t>(idx)];
  if (it.Alien) return kIconAlienAccent;
  if (it.Signature) return kIconSignature;
  static const catRanges kNoRanges;
  auto r = iconRanges.find(cat);
  return iconBodyColor(cat, specFor(idx, list.size(), it, r == iconRanges.end() ? kNoRanges : r->second));
}

}  // namespace render
