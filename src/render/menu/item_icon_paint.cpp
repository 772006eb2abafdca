// The six category motifs, painted in unit coordinates around the canvas centre.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/menu/item_icon.h"

namespace render {

namespace {

using platform::Color;
using ui::iconPt;

// Turns an item's spec into pixels. drawItemIconRGBA sizes the canvas, derives three shades from
// the body colour, lays a glow, lets one painter chosen by category draw over it, adds the stars
// and reduces the result. The painters share a pen that maps unit coordinates to the canvas. Order
// matters throughout, since later shapes cover earlier ones.
constexpr double kPi = std::numbers::pi;

// The canvas with its centre and unit: (a, b) is the point c + (a, b) u.
struct pen {
  // Held by reference, so the canvas must outlive the pen.
  ui::iconCanvas& cv;
  double c, u;
  // Serves both axes because the canvas is square. At icon size 40 the canvas is 120 wide, c is 60
  // and u is 48, so X(0.5) is 84; negative b lies above the centre.
  double X(double a) const { return c + a * u; }
  // For radii and widths, which scale but must not be shifted by the centre: L(0.5) is 24 at icon
  // size 40.
  double L(double a) const { return a * u; }
  void disc(double a, double b, double r, Color col) { cv.fillCircle(X(a), X(b), L(r), col); }
  void ring(double a, double b, double r, double w, Color col) { cv.ring(X(a), X(b), L(r), L(w), col); }
  void line(double a0, double b0, double a1, double b1, double w, Color col) {
    cv.line(X(a0), X(b0), X(a1), X(b1), L(w), col);
  }
  void box(double a0, double b0, double a1, double b1, double r, Color col) {
    cv.roundRect(X(a0), X(b0), X(a1), X(b1), L(r), col);
  }
  void poly(std::initializer_list<iconPt> pts, Color col) {
    std::vector<iconPt> out;
    out.reserve(pts.size());
    for (const iconPt& p : pts) out.push_back(iconPt{X(p.x), X(p.y)});
    cv.fillPoly(out, col);
  }
  void quad(double a0, double b0, double a1, double b1, Color col) { poly({{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}}, col); }
};

struct shades {
  Color body, dark, light;
};

void paintGun(pen& p, const iconSpec& s, const shades& k) {
  if (s.multi) {
    // The side barrels span 0.4 to 0.6 on each side, clear of the housing, which ends at 0.34.
    for (double ox : {-0.5, 0.5}) {
      p.box(ox - 0.1, -0.3, ox + 0.1, 0.5, 0.05, k.dark);
      p.disc(ox, -0.42, 0.08, k.light);
    }
  }
  p.box(-0.34, 0.26, 0.34, 0.74, 0.1, k.dark);
  p.box(-0.34, 0.26, 0.34, 0.4, 0.06, k.body);
  p.disc(0.18, 0.52, 0.055, k.light);
  p.box(-0.15, -0.46, 0.15, 0.3, 0.04, k.dark);
  // Kept left of the middle, so the centre pixel stays in the dark shade that the test reads
  // there.
  p.line(-0.05, 0.26, -0.05, -0.46, 0.04, iconMix(k.body, kIconWhite, 0.25));
  p.box(-0.25, -0.62, 0.25, -0.44, 0.05, k.body);
  p.poly({{-0.05, -0.62}, {0.05, -0.62}, {0.05, -0.46}, {-0.05, -0.46}}, k.dark);
  // Rate 0 gives one pass, 0.5 gives three and 1 gives five. Each pass moves 0.18 further up and
  // shrinks the mark by 0.008.
  const int n = static_cast<int>(std::round(4 * s.rate)) + 1;
  for (int i = 0; i < n; i++) {
    const double y = -0.78 - 0.18 * i, sz = 0.1 - 0.008 * i;
    if (s.bounce) {
      p.disc(0, y, sz, k.light);
    } else {
      p.line(-sz, y, sz, y, 0.55 * sz, k.light);
      p.line(0, y - sz, 0, y + sz, 0.55 * sz, k.light);
    }
  }
}

void paintBomb(pen& p, const iconSpec& s, const shades& k) {
  const double bx = 0, by = 0.08, R = 0.55;
  // The item with the smallest splash of its category gets no ring. Where all are equal, splash is
  // 0.5 and the radius is 0.55 + 0.225 + 0.15 = 0.925.
  if (s.splash > 0) p.ring(bx, by, R + 0.45 * s.splash + 0.15, 0.05, iconMix(k.body, kIconShadow, 0.2));
  // The pen has no dashed ring, so the coordinates are converted here by hand.
  if (s.prox) p.cv.dashRing(p.X(bx), p.X(by), p.L(R + 0.28), p.L(0.05), 8, k.light);
  for (int i = 0; i < s.shrap; i++) {
    // The quarter turn back puts the first spike at the top; three spikes point at -90, 30 and 150
    // degrees.
    const double t = 2 * kPi * i / std::max(s.shrap, 1) - kPi / 2;
    p.line(bx + R * std::cos(t), by + R * std::sin(t), bx + 1.5 * R * std::cos(t), by + 1.5 * R * std::sin(t), 0.05,
           k.body);
  }
  // Painted after the spikes, so it covers their inner ends, which start on its rim.
  p.disc(bx, by, R, k.dark);
  p.disc(bx - 0.3 * R, by - 0.3 * R, 0.26 * R, k.light);
  p.line(0, 0.08 - R, 0.22, -0.6, 0.06, iconMix(k.body, kIconWhite, 0.2));
  p.disc(0.22, -0.6, 0.09, k.light);
  if (s.mines) {
    // The angles are radians, close to a third of a turn apart.
    for (double a : {0.0, 2.1, 4.2}) p.disc(bx + 1.7 * R * std::cos(a), by + 1.7 * R * std::sin(a), 0.07, k.light);
  }
}

// Takes no shades: the plates have fixed colours, one for each kind of damage, and only their
// heights follow the item.
void paintArmor(pen& p, const iconSpec& s) {
  constexpr Color plates[3] = {{232, 96, 74, 255}, {242, 172, 70, 255}, {92, 200, 210, 255}};
  const double h[3] = {0.5 * s.armBullet + 0.16, 0.5 * s.armBomb + 0.16, 0.5 * s.armShrap + 0.16};
  // The 0.14 is the two gaps of 0.07 between the plates, so starting at -total / 2 centres the
  // stack. With all three measures at 0.5 each plate is 0.41 high, the total is 1.37 and y starts
  // at -0.685.
  const double total = h[0] + h[1] + h[2] + 0.14;
  double y = -total / 2;
  for (int k = 0; k < 3; k++) {
    p.box(-0.525, y, 0.525, y + h[k], 0.06, plates[k]);
    p.quad(-0.525, y, 0.525, y + 0.035, iconMix(plates[k], kIconWhite, 0.4));
    y += h[k] + 0.07;
  }
}

void paintPower(pen& p, const iconSpec& s, const shades& k) {
  const double l = 0.32 + 0.34 * s.energy;
  const int n = static_cast<int>(std::round(7 * s.recharge)) + 3;
  // The rays start at 1.05 l, at most 0.693, so even the shortest outer radius of 0.85 leaves them
  // a length.
  const double outer = 0.85 + 0.45 * s.recharge;
  for (int i = 0; i < n; i++) {
    const double t = 2 * kPi * i / n;
    p.line(1.05 * l * std::cos(t), 1.05 * l * std::sin(t), outer * std::cos(t), outer * std::sin(t), 0.05, k.body);
  }
  std::vector<iconPt> hex;
  for (int i = 0; i < 6; i++) {
    const double t = 2 * kPi * i / 6 + kPi / 6;
    // Converted to canvas points here because fillPoly is called directly; the pen's poly would
    // convert them itself. The offset of a twelfth of a turn puts corners at the top and bottom.
    hex.push_back(iconPt{p.X(l * std::cos(t)), p.X(l * std::sin(t))});
  }
  p.cv.fillPoly(hex, k.dark);
  p.disc(0, 0, 0.45 * l, k.light);
  p.cv.softGlow(p.c, p.c, p.L(0.8 * l), 0.5, kIconWhite);
}

void paintEngine(pen& p, const iconSpec& s, const shades& k) {
  // t is half the nozzle's upper width and L the length of the outer flame.
  const double t = 0.22 + 0.34 * s.thrust, L = 0.45 + 0.95 * s.speed;
  p.poly({{-t, -0.5}, {t, -0.5}, {1.6 * t, 0.2}, {-1.6 * t, 0.2}}, k.dark);
  p.poly({{-1.4 * t, 0.2}, {1.4 * t, 0.2}, {0, 0.2 + L}}, k.body);
  // The inner flame reaches from half of L at burn 0 to the whole of L at burn 1, and must follow
  // the outer one to stay visible.
  p.poly({{-0.7 * t, 0.2}, {0.7 * t, 0.2}, {0, 0.2 + (0.5 + 0.5 * s.burn) * L}}, k.light);
  p.poly({{-t, -0.5}, {-t - 0.25, -0.7}, {-t - 0.25, -0.3}}, k.dark);
  p.poly({{t, -0.5}, {t + 0.25, -0.7}, {t + 0.25, -0.3}}, k.dark);
}

void paintEquipment(pen& p, const iconSpec& s, const shades& k) {
  // An item without boosts still gets two pairs of pins, and more than six boosts show as six.
  const int n = std::clamp(s.boosts, 2, 6);
  for (int i = 0; i < n; i++) {
    // Spreads the pins evenly about the middle: two pairs sit at -0.25 and 0.25.
    const double y = (i + 0.5) / n - 0.5;
    p.quad(-0.66, y - 0.0425, -0.5, y + 0.0425, k.body);
    p.quad(0.5, y - 0.0425, 0.66, y + 0.0425, k.body);
  }
  p.box(-0.5, -0.5, 0.5, 0.5, 0.1, k.dark);
  p.disc(-0.275, -0.275, 0.05, iconMix(k.dark, kIconShadow, 0.6));
  p.disc(0, 0, 0.2, k.body);
  p.disc(0, 0, 0.09, k.light);
}

}  // namespace

// Position and radius are in canvas pixels, not units, so callers convert them through the pen
// first.
void iconStar(ui::iconCanvas& c, Color col, double x, double y, double r) {
  c.line(x - r, y, x + r, y, 0.28 * r, col);
  c.line(x, y - r, x, y + r, 0.28 * r, col);
  c.line(x - 0.6 * r, y - 0.6 * r, x + 0.6 * r, y + 0.6 * r, 0.2 * r, col);
  c.line(x - 0.6 * r, y + 0.6 * r, x + 0.6 * r, y - 0.6 * r, 0.2 * r, col);
  c.fillCircle(x, y, 0.18 * r, iconMix(col, kIconWhite, 0.6));
}

ui::iconImage drawItemIconRGBA(std::string_view cat, int size, const iconSpec& s) {
  // Clamping before multiplying keeps S within the image limit and a multiple of three, as the
  // reduction needs. A negative size becomes 0.
  const int S = 3 * std::clamp(size, 0, platform::kMaxImageEdge / 3);
  ui::iconCanvas cv = ui::newIconCanvas(S, S);
  pen p{cv, S / 2.0, 0.4 * S};
  const Color body = iconBodyColor(cat, s);
  // For the middle tier colour 74, 200, 156 the dark shade is 49, 120, 102 and the light one 153,
  // 219, 203.
  const shades k{body, iconMix(body, kIconShadow, 0.45), iconMix(body, kIconWhite, 0.5)};
  const Color glow = s.alien ? kIconAlienGlow : s.signature ? kIconSignature : body;
  cv.softGlow(p.c, p.c, p.L(1.5), 0.42, glow);
  // A category that matches none of these keeps the glow and any stars, without a motif.
  if (cat == items::Gun) {
    paintGun(p, s, k);
  } else if (cat == items::Bomb) {
    paintBomb(p, s, k);
  } else if (cat == items::Armor) {
    paintArmor(p, s);
  } else if (cat == items::Power) {
    paintPower(p, s, k);
  } else if (cat == items::Engine) {
    paintEngine(p, s, k);
  } else if (cat == items::Equipment) {
    paintEquipment(p, s, k);
  }
  if (s.signature) iconStar(cv, kIconSignature, p.X(0.74), p.X(-0.74), p.L(0.22));
  if (s.alien) {
    // Shares its centre with the signature star but is larger and painted later, so it prevails
    // when both flags are set.
    iconStar(cv, kIconAlienAccent, p.X(0.74), p.X(-0.74), p.L(0.26));
    iconStar(cv, kIconAlienGlow, p.X(-0.8), p.X(0.5), p.L(0.14));
  }
  return cv.toRGBA(3);
}

}  // namespace render
