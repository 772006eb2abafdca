// A drawing board for the built-in maps: a grid of cell kinds with a few primitives, and the
// tuning pass that brings a layout to its intended counts of wall cells and wall rectangles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace mapgen {

// Cell kinds on the board.
inline constexpr char kEmpty = ' ';
inline constexpr char kWall = '#';
inline constexpr char kSafe = 'S';
inline constexpr char kRock = 'O';    // asteroid
inline constexpr char kDecor = 'd';   // drawn only
inline constexpr char kBeacon = 'b';  // drawn only: lane lights
inline constexpr char kKeep = '~';    // stays empty: room around zones

struct Board {
  int W = 0;
  int H = 0;
  std::vector<char> cells;

  Board(int w, int h) : W(w), H(h), cells(static_cast<size_t>(w) * h, kEmpty) {}
  bool in(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H; }
  char at(int x, int y) const { return in(x, y) ? cells[static_cast<size_t>(y) * W + x] : kWall; }
  void set(int x, int y, char k) {
    if (in(x, y)) cells[static_cast<size_t>(y) * W + x] = k;
  }
  // Only paints cells that are still empty (or kept, when over is set).
  void paint(int x, int y, char k, bool over = false) {
    const char c = at(x, y);
    if (in(x, y) && (c == kEmpty || over || (c == kKeep && k != kWall))) set(x, y, k);
  }
  int count(char k) const;
  std::string Dump() const;
};

// A point transform for drawing one half of a point-symmetric map twice.
struct Xform {
  bool rotate = false;
  int W = 0, H = 0;
  double x(double px, double py) const { return rotate ? W - 1 - px : px + 0 * py; }
  double y(double px, double py) const { return rotate ? H - 1 - py : py + 0 * px; }
};

void box(Board& b, const Xform& t, int x, int y, int w, int h, char k, bool over = false);
// Cells whose centres lie within half of thick of the segment (cell centres at integer points).
void line(Board& b, const Xform& t, double x0, double y0, double x1, double y1, double thick, char k);
// A rectangle with its corners cut in steps of one cell, k steps deep.
void octagon(Board& b, int x, int y, int w, int h, int k, char kind);
// Frame of thickness th around the whole board.
void frame(Board& b, int th);

// Rectangles of the greedy mesh of the board's walls.
int wallRects(const Board& b);

// Adds isolated wall pillars (each one rectangle of 1 to 9 cells) at the candidates, in
// order, until the board has exactly rects wall rectangles and walls wall cells. A candidate is
// used only when every cell within margin of the pillar is empty.
base::Status tune(Board& b, int rects, int walls, const std::vector<std::pair<int, int>>& candidates,
                  int margin);

// Paints k on the first n candidates that are empty; fails when there are too few.
base::Status sprinkle(Board& b, char k, int n, const std::vector<std::pair<int, int>>& candidates);

// Each point followed by its image under the half-turn of a w x h board, so that taking an even
// number of them keeps a point-symmetric map symmetric.
std::vector<std::pair<int, int>> halfTurnPairs(const std::vector<std::pair<int, int>>& pts, int w, int h);

// Every cell of a lattice (step, offset) inside the rectangle, in an order that spreads them.
std::vector<std::pair<int, int>> lattice(int x0, int y0, int x1, int y1, int step, uint64_t seed);

}  // namespace mapgen
