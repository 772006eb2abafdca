/*
 * Builds up a 2D affine transform in place, with rotation routed through the general matrix
 * product.
 */
#include "platform/geom.h"

#include <cmath>

namespace platform {

void GeoM::Scale(double sx, double sy) {
  A *= sx;
  B *= sx;
  TX *= sx;
  C *= sy;
  D *= sy;
  TY *= sy;
}

void GeoM::Rotate(double radians) {
  GeoM r;
  r.A = std::cos(radians);
  r.B = -std::sin(radians);
  r.C = std::sin(radians);
  r.D = std::cos(radians);
  Concat(r);
}

// Works in m because later results still read the old fields.
void GeoM::Concat(const GeoM& o) {
  GeoM m;
  m.A = o.A * A + o.B * C;
  m.B = o.A * B + o.B * D;
  m.C = o.C * A + o.D * C;
  m.D = o.C * B + o.D * D;
  m.TX = o.A * TX + o.B * TY + o.TX;
  m.TY = o.C * TX + o.D * TY + o.TY;
  *this = m;
}

}  // namespace platform
