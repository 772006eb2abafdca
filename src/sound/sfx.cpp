#include "sound/sfx.h"

#include <algorithm>

#include "sound/sfx_recipes.h"

namespace sound {

sfxLoops synthEffects(sfx& bank) {
  sfxLoops loops;
  for (const sfxEffect& e : sfxEffects()) {
    AudioBuffer buf = synth(e.make(), e.seconds);
    switch (e.slot) {
      case sfxSlot::engine: loops.engine = buf; break;
      case sfxSlot::afterburner: loops.afterburner = buf; break;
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

namespace {

// A silent endless loop over the whole buffer, or none when the output cannot make it.
std::shared_ptr<platform::AudioPlayer> startLoop(platform::AudioContext& ctx, const AudioBuffer& buf) {
  auto p = ctx.NewLoopPlayer(buf, 0, platform::AudioFrames(buf));
  if (!p.ok()) return nullptr;
  (*p)->SetVolume(0);
  (*p)->Play();
  return *p;
}

}  // namespace

std::unique_ptr<sfx> newSFX() { return newSFX(platform::AudioContext::Current()); }

std::unique_ptr<sfx> newSFX(std::shared_ptr<platform::AudioContext> ctx) {
  auto bank = std::make_unique<sfx>();
  bank->ctx = std::move(ctx);
  sfxLoops loops = synthEffects(*bank);
  if (bank->ctx) {
    bank->engine = startLoop(*bank->ctx, loops.engine);
    bank->afterburner = startLoop(*bank->ctx, loops.afterburner);
  }
  return bank;
}

void sfx::play(const AudioBuffer& buf, double volume) const {
  if (!ctx || !buf || buf->empty() || !(volume > 0)) return;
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
