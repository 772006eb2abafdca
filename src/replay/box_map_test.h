// The map the replay tests record on: a walled box small enough that everyone meets, with spawn
// points and an asteroid, written in the text map format.
#pragma once

#include <string>

namespace replay::testmap {

inline std::string boxMap() {
  std::string m = "name: box\n\n";
  for (int y = 0; y < 40; y++) {
    std::string row(48, '.');
    row.front() = row.back() = '#';
    if (y == 0 || y == 39) row.assign(48, '#');
    if (y == 8) row[8] = row[40] = 'P';
    if (y == 30) row[10] = row[38] = 'P';
    if (y == 20) row[24] = 'O';
    m += row + "\n";
  }
  return m;
}

}  // namespace replay::testmap
