// A 2D affine transform, applied to points as column vectors: (x, y) -> (A x + B y + TX, C x + D y + TY).
#pragma once

namespace platform {

struct GeoM {
  double A = 1, B = 0, C = 0, D = 1, TX = 0, TY = 0;

  // Each of these applies the step after the transform built so far.
  void Translate(double x, double y) {
    TX += x;
    TY += y;
  }
  void Scale(double sx, double sy);
  void Rotate(double radians);  // clockwise on screen, since screen y grows downward
  // Applies other after this transform.
  void Concat(const GeoM& other);

  void Apply(double x, double y, double* ox, double* oy) const {
    *ox = A * x + B * y + TX;
    *oy = C * x + D * y + TY;
  }
  friend bool operator==(const GeoM&, const GeoM&) = default;
};

}  // namespace platform
