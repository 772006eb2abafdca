#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio_testing.h"
#include "sound/sfx.h"
#include "sound/sfx_recipes.h"

namespace sound {
namespace {

int peak(const AudioBuffer& b) {
  int p = 0;
  for (int64_t i = 0; i < platform::AudioFrames(b); i++) p = std::max(p, std::abs(int{platform::AudioSample(*b, i, 0)}));
  return p;
}

// Frames from the effect table; ceilings worked out from each recipe's gains (sum of the
// amplitudes, after its knee or tanh), so a wrong gain or a missing limiter shows.
TEST(Sfx, EveryEffectHasItsLengthAndLevel) {
  struct Want {
    const char* name;
    int64_t frames;
    double ceiling;
  };
  const std::vector<Want> want = {
      {"engine", 22050, 0.46 * 1.16 * 1.07 + 0.05},
      {"afterburner", 17640, 0.48 * 1.12 * 1.23 + 0.18},
      {"shootLvl[1]", 4410, 0.36},
      {"shootLvl[2]", 12348, 0.16 * 2 * 2.08},
      {"shootLvl[3]", 6615, 0.78 * (0.55 + 0.12 * (0.28 + 0.52 * 0.9 + 0.18 * 0.22 - 0.55))},
      {"wall", 6174, 0.45 * 1.25},
      {"bombLaunch", 22050, 1},
      {"mineLay[1]", 13230, 0.2 + 0.42 + 0.3},
      {"mineLay[2]", 13230, 0.2 + 0.42 + 0.3},
      {"mineLay[3]", 13230, 0.2 + 0.42 + 0.3},
      {"ts", 2205, 0.5},
      {"warpIn", 11466, 0.18 * 1.15},
      {"menuExit", 14994, 0.24 * 1.2},
      {"menuClick", 11466, 0.2},
      {"purchase", 14994, 0.2 * 1.02 * 1.4},
      {"slowBump", 13230, std::tanh(0.5 + 0.18)},
      {"reset", 13230, 0.26},
      {"booms[0]", 35280, 0.9},
      {"booms[1]", 30869, 1},
      {"booms[2]", 33075, 0.9},
      {"booms[3]", 39690, 0.9},
  };
  const auto& effects = sfxEffects();
  ASSERT_EQ(effects.size(), want.size());
  int64_t total = 0;
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(want[i].name);
    EXPECT_STREQ(effects[i].name, want[i].name);
    AudioBuffer b = synth(effects[i].make(), effects[i].seconds);
    EXPECT_EQ(platform::AudioFrames(b), want[i].frames);
    EXPECT_EQ(b->size() % 4, 0u);
    total += platform::AudioFrames(b);
    int p = peak(b);
    EXPECT_LE(p, std::trunc(want[i].ceiling * 32767) + 1);
    EXPECT_GE(p, want[i].ceiling * 32767 / 2) << "far too quiet";
    for (int64_t f = 0; f < platform::AudioFrames(b); f++) {
      ASSERT_EQ(platform::AudioSample(*b, f, 0), platform::AudioSample(*b, f, 1)) << "frame " << f;
    }
  }
  EXPECT_EQ(total, 351476);
}

TEST(Sfx, SynthClampsAndTruncates) {
  struct Case {
    double value;
    int16_t want;
  };
  for (Case c : std::vector<Case>{{1.4, 32767}, {-3, -32767}, {0.5, 16383}, {-0.5, -16383}, {std::nan(""), 0}}) {
    AudioBuffer b = synth([&](double) { return c.value; }, 0.001);
    ASSERT_EQ(platform::AudioFrames(b), 44);
    EXPECT_EQ(platform::AudioSample(*b, 0, 0), c.want) << c.value;
    EXPECT_EQ(platform::AudioSample(*b, 43, 1), c.want) << c.value;
  }
  EXPECT_EQ(sfxFrames(0.7), 30869);  // 30,869.999... in double precision
  EXPECT_EQ(platform::AudioFrames(synth([](double) { return 1.0; }, 0)), 0);
}

TEST(Sfx, RecipesStartFromTheirFirstSample) {
  // Without noise every sine starts at 0.
  for (auto make : {genShootL1, genGunMaterialize, genMenuExit, genMenuClick, genPurchase}) {
    EXPECT_EQ(make()(0), 0);
  }
  // The level-3 shot opens with its crack alone: the generator's first draw.
  base::Rand r(11);
  double n = noise(r);
  EXPECT_DOUBLE_EQ(genShootL3(11)(0), 0.78 * 0.28 * n);
}

TEST(Sfx, SameSeedsGiveIdenticalBuffers) {
  sfx a, b;
  sfxLoops la = synthEffects(a), lb = synthEffects(b);
  EXPECT_EQ(*la.engine, *lb.engine);
  EXPECT_EQ(*la.afterburner, *lb.afterburner);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(*a.booms[i], *b.booms[i]);
    if (i > 0) {
      EXPECT_EQ(*a.shootLvl[i], *b.shootLvl[i]);
      EXPECT_EQ(*a.mineLay[i], *b.mineLay[i]);
    }
  }
  for (auto f : {&sfx::wall, &sfx::bombLaunch, &sfx::ts, &sfx::warpIn, &sfx::slowBump, &sfx::reset}) {
    EXPECT_EQ(*(a.*f), *(b.*f));
  }
  // The three mine levels differ in pitch and seed.
  EXPECT_NE(*a.mineLay[1], *a.mineLay[2]);
}

TEST(Sfx, LevelGettersAndRandomBoom) {
  sfx bank;
  synthEffects(bank);
  for (int level : {0, -1, 4, 99}) {
    EXPECT_EQ(bank.shootBuf(level), nullptr) << level;
    EXPECT_EQ(bank.mineBuf(level), nullptr) << level;
  }
  for (int level = 1; level <= 3; level++) {
    EXPECT_EQ(bank.shootBuf(level), bank.shootLvl[level]);
    EXPECT_EQ(bank.mineBuf(level), bank.mineLay[level]);
    EXPECT_NE(bank.shootBuf(level), nullptr);
  }
  base::Rand r(5), check(5);
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(bank.randomBoom(r), bank.booms[check.Intn(4)]);
  }
}

// The bank over SDL's disk driver: its loops run silent until turned up, a played effect is
// heard at no more than full volume, and plays that should do nothing add no player.
TEST(Sfx, BankPlaysThroughTheOutput) {
  platform::AudioDiskCapture disk("sfx");
  int64_t quietUntil = 0, wallEnd = 0;
  int wallPeak = 0;
  {
    auto bank = newSFX(platform::AudioContext::Open());
    bank->wait();
    ASSERT_TRUE(bank->ready());
    auto& ctx = *bank->ctx;
    ASSERT_FALSE(ctx.Silent()) << ctx.Reason();
    ASSERT_NE(bank->engine, nullptr);
    ASSERT_NE(bank->afterburner, nullptr);
    EXPECT_TRUE(bank->engine->IsPlaying());
    EXPECT_EQ(bank->music, nullptr);
    EXPECT_EQ(ctx.Voices(), 2u);

    bank->play(bank->wall, 0);
    bank->play(bank->wall, -1);
    bank->play(nullptr, 1);
    bank->play(bank->shootBuf(0), 1);
    EXPECT_EQ(ctx.Voices(), 2u);

    ASSERT_TRUE(platform::AudioWaitFor([&] { return ctx.FramesMixed() > 4096; }));
    quietUntil = ctx.FramesMixed();
    wallPeak = peak(bank->wall);
    bank->play(bank->wall, 1.3);
    // Unpaced, the mixer may finish the whole wall sound before we look: no count check here.
    ASSERT_TRUE(platform::AudioWaitFor([&] { return ctx.Voices() == 2; }));
    wallEnd = ctx.FramesMixed();

    for (auto [set, want] : std::vector<std::pair<double, double>>{{2, 1}, {-0.5, 0}, {0.3, 0.3}}) {
      bank->setEngineVol(set);
      bank->setAfterburnerVol(set);
      EXPECT_FLOAT_EQ(bank->engine->Volume(), want);
      EXPECT_FLOAT_EQ(bank->afterburner->Volume(), want);
    }
    ASSERT_TRUE(platform::AudioWaitFor([&] { return ctx.FramesMixed() > wallEnd + 8192; }));
  }
  platform::AudioBytes out = disk.Read();
  const int64_t frames = static_cast<int64_t>(out.size()) / 4;
  auto loudest = [&](int64_t from, int64_t to) {
    int p = 0;
    for (int64_t i = from; i < std::min(to, frames); i++) p = std::max(p, std::abs(int{platform::AudioSample(out, i, 0)}));
    return p;
  };
  // SDL writes silence of its own before the first callback: find the wall by its first sound.
  int64_t first = 0;
  while (first < frames && platform::AudioSample(out, first, 0) == 0) first++;
  EXPECT_GE(first, quietUntil);                          // the loops at volume 0 made no sound
  EXPECT_EQ(loudest(first, first + 6174), wallPeak);     // volume 1.3 plays at 1
  EXPECT_GT(loudest(first + 6174, frames), 1000);        // the loops, turned up
  EXPECT_GT(frames, wallEnd + 8192);
}

}  // namespace
}  // namespace sound
