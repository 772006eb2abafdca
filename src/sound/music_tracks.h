// The built-in music: ten variations of one slow minor-key piece, as step-sequencer data.
#pragma once

#include <array>
#include <vector>

#include "sound/music_synth.h"

namespace sound {

// The table, built once on first use and never changed.
const std::vector<trackDef>& musicTracks();

// Pattern builders: one 16-step bar (four beats) per root or chord, rests unless set.
using chord = std::array<int, 4>;
std::vector<int> buildPad(const std::vector<int>& roots);        // step 0: the root
std::vector<int> padBars(const std::vector<int>& roots);         // the same rule
std::vector<int> bassBars(const std::vector<int>& roots);        // steps 0, 4, 8, 12: the root
std::vector<int> buildSparseArp(const std::vector<chord>& cs);   // steps 0, 4, 8, 12: notes 0-3
std::vector<int> arpBars(const std::vector<chord>& cs);          // every step k: note k mod 4
std::vector<int> leadBars(const std::vector<chord>& cs);         // 0: note 3 + 12; 8: note 2 + 12
// Every e-th step of the whole list (not per bar): note (j / e) mod 4 of its bar's chord.
std::vector<int> sparseBars(const std::vector<chord>& cs, int e);

}  // namespace sound
