/*
 * Fills the sound bank in two stages. newSFX starts synthAll on a worker, which returns its
 * buffers without touching the bank; poll later moves them into their slots and starts the loops
 * on the thread that calls it. The slots therefore need no lock as long as poll and the getters
 * share a thread. Buffers and slots are matched only by their position in the sfxEffects table.
 */
#include "sound/sfx.h"

#include <algorithm>
#include <chrono>

#include "sound/sfx_recipes.h"

namespace sound {

std::vector<AudioBuffer> synthAll() {
  std::vector<AudioBuffer> out;
  for (const sfxEffect& e : sfxEffects()) out.push_back(synth(e.make(), e.seconds));
  return out;
}

sfxLoops placeEffects(sfx& bank, const std::vector<AudioBuffer>& bufs) {
  sfxLoops loops;
  const auto& effects = sfxEffects();
  // Buffer i belongs to table entry i; if bufs is shorter than the table, the remaining slots keep
  // what they had.
  for (size_t i = 0; i < effects.size() && i < bufs.size(); i++) {
    const sfxEffect& e = effects[i];
    const AudioBuffer& buf = bufs[i];
    switch (e.slot) {
      case sfxSlot::engine: loops.engine = buf; break;
      case sfxSlot::afterburner: loops.afterburner = buf; break;
      // The four-slot arrays rely on the table to keep index between 0 and 3.
      case sfxSlot::shootLvl: bank.shootLvl[e.index] = buf; break;
      case sfxSlot::wall: bank.wall = buf; break;
      case sfxSlot::bombLaunch: bank.bombLaunch = buf; break;
      case sfxSlot::mineLay: bank.mineLay[e.index] = buf; break;
      case sfxSlot::ts: bank.ts = buf; break;
      case sfxSlot::warpIn: bank.warpIn = buf; break;
      case sfxSlot::menuExit: bank.menuExit = buf; break;
      case sfxSlot::menuClick: bank.menuClick = buf; break;
      case sfxSlot::purchase: bank.purchase = buf; break;
      case sfxSlot::slowBump: bank.slowBump = buf; break;
      case sfxSlot::reset: bank.reset = buf; break;
      case sfxSlot::booms: bank.booms[e.index] = buf; break;
    }
  }
  return loops;
}

sfxLoops synthEffects(sfx& bank) { return placeEffects(bank, synthAll()); }

namespace {

// A silent endless loop over the whole buffer, or none when the output cannot make it.
std::shared_ptr<platform::AudioPlayer> startLoop(platform::AudioContext& ctx, const AudioBuffer& buf) {
  // The volume goes to 0 before Play, so the loop runs unheard until one of the volume setters
  // raises it.
  auto p = ctx.NewLoopPlayer(buf, 0, platform::AudioFrames(buf));
  if (!p.ok()) return nullptr;
  (*p)->SetVolume(0);
  (*p)->Play();
  return *p;
}

}  // namespace

std::unique_ptr<sfx> newSFX() { return newSFX(platform::AudioContext::Current()); }

// The bank owns the future from std::async, whose destructor waits for the worker, so dropping the
// bank early blocks until synthesis ends.
std::unique_ptr<sfx> newSFX(std::shared_ptr<platform::AudioContext> ctx) {
  auto bank = std::make_unique<sfx>();
  bank->ctx = std::move(ctx);
  // The effects take tens of milliseconds: far more than one update may spend.
  bank->effectsJob = std::async(std::launch::async, synthAll);
  return bank;
}

void sfx::poll() {
  // valid must be tested first, because an empty future may not be waited on. get then empties the
  // future, so this block runs once per job and ready turns true.
  if (effectsJob.valid() && effectsJob.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    sfxLoops loops = placeEffects(*this, effectsJob.get());
    if (ctx) {
      engine = startLoop(*ctx, loops.engine);
      afterburner = startLoop(*ctx, loops.afterburner);
    }
  }
  if (!trackJobs.empty() || musicWant >= 0) takeTracks();
}

void sfx::wait() {
  // Only waits, leaving the results in their futures for poll to take in as usual.
  if (effectsJob.valid()) effectsJob.wait();
  for (auto& [i, job] : trackJobs) job.wait();
  poll();
}

void sfx::play(const AudioBuffer& buf, double volume) const {
  // The form !(volume > 0) also turns away NaN, which volume <= 0 would let through.
  if (!buf || buf->empty() || !(volume > 0)) return;
  // Tested before ctx, so a listener receives sounds even in a bank without a context.
  if (listener) {
    listener(buf, std::min(volume, 1.0));
    return;
  }
  if (!ctx) return;
  auto p = ctx->NewPlayer(buf);
  if (!p.ok()) return;  // not heard, and nothing to report
  (*p)->SetVolume(std::min(volume, 1.0));
  (*p)->Play();  // the mixer keeps it until its end
}

void sfx::setEngineVol(double volume) const {
  if (engine) engine->SetVolume(volume);
}

void sfx::setAfterburnerVol(double volume) const {
  if (afterburner) afterburner->SetVolume(volume);
}

AudioBuffer sfx::shootBuf(int level) const {
  if (level < 0 || level > 3) return nullptr;
  return shootLvl[level];
}

AudioBuffer sfx::mineBuf(int level) const {
  if (level < 0 || level > 3) return nullptr;
  return mineLay[level];
}

AudioBuffer sfx::randomBoom(base::Rand& r) const {
  int64_t i = r.Intn(4);
  return booms[static_cast<size_t>(i)];
}

}  // namespace sound
