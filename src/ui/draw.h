// Plain shapes of the interface: rectangles without anti-aliasing and the colour lightening of
// pressed and hovered widgets. Colours are premultiplied, as the drawing calls take them.
#pragma once

#include "platform/color.h"
#include "platform/image.h"

namespace ui {

using platform::Color;
using platform::Rect;

// A filled rectangle, no anti-aliasing.
void fillRect(const platform::Image& dst, const Rect& r, Color c);
// From the minimum corner to the maximum corner, for callers that place by fractions.
void fillRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c);
// The outline, width pixels wide and centred on the edges, no anti-aliasing.
void strokeRect(const platform::Image& dst, const Rect& r, Color c, float width);
void strokeRect(const platform::Image& dst, float x0, float y0, float x1, float y1, Color c, float width);
// Each of R, G, B moved a fraction f towards 255 (truncated); alpha kept.
Color lighten(Color c, double f);
// r grown by d pixels on every side.
inline Rect grow(const Rect& r, int d) { return Rect{r.MinX - d, r.MinY - d, r.MaxX + d, r.MaxY + d}; }

}  // namespace ui
