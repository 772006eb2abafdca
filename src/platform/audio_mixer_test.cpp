#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdlib>

#include "platform/audio_context.h"
#include "platform/audio_testing.h"

namespace platform {
namespace {

// A buffer of n frames whose left sample is value(i) and right sample -value(i).
template <class F>
AudioBuffer makeBuffer(int64_t n, F value) {
  auto b = std::make_shared<AudioBytes>(static_cast<size_t>(n) * kAudioBytesPerFrame);
  for (int64_t i = 0; i < n; i++) {
    PutAudioSample(b->data() + i * 4, static_cast<int16_t>(value(i)));
    PutAudioSample(b->data() + i * 4 + 2, static_cast<int16_t>(-value(i)));
  }
  return b;
}

std::vector<int16_t> mix(AudioMixer& m, int frames) {
  AudioBytes out(static_cast<size_t>(frames) * kAudioBytesPerFrame);
  m.Mix(out.data(), frames);
  std::vector<int16_t> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; i++) {
    s[2 * i] = AudioSample(out, i, 0);
    s[2 * i + 1] = AudioSample(out, i, 1);
  }
  return s;
}

std::shared_ptr<AudioPlayer> player(const std::shared_ptr<AudioMixer>& m, AudioBuffer b, bool loop,
                                    int64_t loopStart = 0, int64_t loopEnd = 0) {
  auto v = std::make_shared<AudioVoice>();
  v->frames = AudioFrames(b);
  v->buf = std::move(b);
  v->loop = loop;
  v->loopStart = loopStart;
  v->loopEnd = loop ? loopEnd : v->frames;
  return std::make_shared<AudioPlayer>(m, std::move(v));
}

TEST(AudioMixer, OneShotsOverlapAndEnd) {
  auto m = std::make_shared<AudioMixer>();
  auto a = player(m, makeBuffer(100, [](int64_t) { return 1000; }), false);
  auto b = player(m, makeBuffer(30, [](int64_t) { return 20000; }), false);
  a->SetVolume(0.5);
  a->Play();
  b->Play();
  b.reset();  // a one-shot plays to its end without its handle
  auto s = mix(*m, 50);
  EXPECT_EQ(s[0], 500 + 20000);
  EXPECT_EQ(s[1], -500 - 20000);
  EXPECT_EQ(s[2 * 29], 20500);
  EXPECT_EQ(s[2 * 30], 500);  // b ended after its 30 frames
  EXPECT_EQ(m->Voices(), 1u);
  EXPECT_NEAR(a->Position(), 50.0 / kAudioSampleRate, 1e-12);
  s = mix(*m, 100);
  EXPECT_EQ(s[2 * 49], 500);
  EXPECT_EQ(s[2 * 50], 0);
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_EQ(m->Voices(), 0u);
  a->Play();  // an ended one-shot stays silent
  EXPECT_EQ(mix(*m, 10)[0], 0);
  EXPECT_EQ(m->FramesMixed(), 160);
}

TEST(AudioMixer, SumClipsToSixteenBits) {
  auto m = std::make_shared<AudioMixer>();
  auto buf = makeBuffer(10, [](int64_t) { return 30000; });
  std::vector<std::shared_ptr<AudioPlayer>> ps;
  for (int i = 0; i < 3; i++) {
    ps.push_back(player(m, buf, false));
    ps.back()->Play();
  }
  auto s = mix(*m, 10);
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32768);
}

TEST(AudioMixer, LoopRepeatsWithoutGapAndPositionWraps) {
  auto m = std::make_shared<AudioMixer>();
  auto p = player(m, makeBuffer(7, [](int64_t i) { return static_cast<int>(i + 1); }), true, 0, 7);
  p->Play();
  // Odd sizes across several mixer chunks: the loop point falls anywhere in a buffer.
  auto s = mix(*m, 3000);
  for (int i = 0; i < 3000; i++) ASSERT_EQ(s[2 * i], i % 7 + 1) << "frame " << i;
  EXPECT_NEAR(p->Position(), (3000 % 7) / double(kAudioSampleRate), 1e-12);
  p->Pause();
  EXPECT_EQ(mix(*m, 5)[0], 0);
  p->Play();  // resumes where it paused
  EXPECT_EQ(mix(*m, 1)[0], 3000 % 7 + 1);
  p.reset();  // a loop stops with its last handle
  EXPECT_EQ(m->Voices(), 0u);
}

TEST(AudioMixer, VolumeIsClampedAndRampsWithinOneBuffer) {
  auto m = std::make_shared<AudioMixer>();
  auto p = player(m, makeBuffer(1, [](int64_t) { return 10000; }), true, 0, 1);
  for (auto [set, want] : std::vector<std::pair<double, double>>{
           {2, 1}, {-0.5, 0}, {0.25, 0.25}, {std::nan(""), 0}}) {
    p->SetVolume(set);
    EXPECT_DOUBLE_EQ(p->Volume(), want) << set;
  }
  p->SetVolume(0);
  p->Play();
  EXPECT_EQ(mix(*m, 4)[6], 0);
  p->SetVolume(1);
  auto s = mix(*m, 100);
  EXPECT_GT(s[0], 0);
  EXPECT_LT(s[0], 1000);  // no jump: the change is spread over the buffer
  EXPECT_EQ(s[2 * 99], 10000);
  EXPECT_EQ(mix(*m, 1)[0], 10000);
}

// A flood of one-shots: the mix holds kMaxVoices at most, the loudest of them; a loop is never
// pushed out and takes a one-shot's place when it starts.
TEST(AudioMixer, VoiceCapKeepsTheLoudestAndTheLoops) {
  auto m = std::make_shared<AudioMixer>();
  auto buf = makeBuffer(5000, [](int64_t) { return 10; });
  auto shot = [&](double vol) {
    auto p = player(m, buf, false);
    p->SetVolume(vol);
    p->Play();
    return p;
  };
  auto hum = player(m, buf, true, 0, 5000);
  hum->SetVolume(0.01);  // quieter than any one-shot below
  hum->Play();
  // Ascending volumes, 0.1 the quietest and oldest.
  std::vector<std::shared_ptr<AudioPlayer>> shots;
  for (size_t i = 0; i + 1 < kMaxVoices; i++) shots.push_back(shot(0.1 + 0.01 * static_cast<double>(i)));
  ASSERT_EQ(m->Voices(), kMaxVoices);
  for (auto& p : shots) ASSERT_TRUE(p->IsPlaying());

  auto faint = shot(0.05);  // quieter than every one-shot: never heard, even when started again
  EXPECT_FALSE(faint->IsPlaying());
  faint->Play();
  EXPECT_FALSE(faint->IsPlaying());
  EXPECT_EQ(m->Voices(), kMaxVoices);

  auto loud = shot(1);  // takes the quietest one-shot's place, not the quieter loop's
  EXPECT_TRUE(loud->IsPlaying());
  EXPECT_FALSE(shots[0]->IsPlaying());
  EXPECT_TRUE(hum->IsPlaying());
  shots[0]->Play();  // pushed out is ended
  EXPECT_FALSE(shots[0]->IsPlaying());

  auto same = shot(0.11);  // as quiet as the quietest left: the older of the two goes
  EXPECT_TRUE(same->IsPlaying());
  EXPECT_FALSE(shots[1]->IsPlaying());
  EXPECT_EQ(m->Voices(), kMaxVoices);

  auto music = player(m, buf, true, 0, 5000);
  music->SetVolume(0);
  music->Play();  // a loop pushes out the quietest one-shot, however quiet the loop
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_FALSE(same->IsPlaying());
  EXPECT_TRUE(shots[2]->IsPlaying());
  EXPECT_EQ(m->Voices(), kMaxVoices);

  // A thousand more: never over the cap, and what plays is what was loudest.
  std::vector<std::shared_ptr<AudioPlayer>> flood;
  for (int i = 0; i < 1000; i++) {
    flood.push_back(shot(0.2 + 0.0005 * (i % 997)));
    ASSERT_LE(m->Voices(), kMaxVoices);
  }
  EXPECT_TRUE(hum->IsPlaying());
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_TRUE(loud->IsPlaying());
  size_t heard = 0;
  for (auto& p : flood) {
    if (p->IsPlaying()) {
      heard++;
      EXPECT_GE(p->Volume(), 0.2 + 0.0005 * 960) << "a quiet one kept its place";
    }
  }
  EXPECT_EQ(heard, kMaxVoices - 3);
  // The mix is the sum of what plays: two loops and the rest one-shots, all at their volumes.
  double want = 0;
  for (auto* p : {&hum, &music, &loud}) want += (*p)->Volume() * 10;
  for (auto& p : flood) want += p->IsPlaying() ? p->Volume() * 10 : 0;
  EXPECT_NEAR(mix(*m, 1)[0], want, 1.0);
}

TEST(AudioContext, DiskDriverWritesPlayedSoundAndPauseGoesQuiet) {
  AudioDiskCapture disk("audio");
  {
    auto ctx = AudioContext::Open();
    ASSERT_FALSE(ctx->Silent()) << ctx->Reason();
    EXPECT_EQ(ctx->Driver(), "disk");
    auto shot = ctx->NewPlayer(makeBuffer(4410, [](int64_t) { return 8000; }));
    ASSERT_TRUE(shot.ok());
    (*shot)->SetVolume(0.5);
    (*shot)->Play();
    ASSERT_TRUE(AudioWaitFor([&] { return !(*shot)->IsPlaying(); }));
    EXPECT_NEAR((*shot)->Position(), 0.1, 1e-9);

    auto hum = ctx->NewLoopPlayer(makeBuffer(100, [](int64_t) { return 1234; }), 0, 100);
    ASSERT_TRUE(hum.ok());
    (*hum)->Play();
    int64_t from = ctx->FramesMixed();
    ASSERT_TRUE(AudioWaitFor([&] { return ctx->FramesMixed() > from + 2048; }));
    (*hum)->Pause();
    int64_t pausedAt = ctx->FramesMixed();
    ASSERT_TRUE(AudioWaitFor([&] { return ctx->FramesMixed() > pausedAt + 4096; }));
  }
  AudioBytes out = disk.Read();
  std::vector<int16_t> left;
  for (int64_t i = 0; i < static_cast<int64_t>(out.size()) / 4; i++) left.push_back(AudioSample(out, i, 0));
  // SDL writes silence of its own before the first callback, so the file's frames are located
  // by their content rather than by the mixer's count.
  int shotFrames = 0, humFrames = 0;
  int64_t lastHum = -1;
  for (size_t i = 0; i < left.size(); i++) {
    shotFrames += left[i] == 4000;
    humFrames += left[i] == 1234;
    if (left[i] == 1234) lastHum = static_cast<int64_t>(i);
  }
  EXPECT_EQ(shotFrames, 4410);
  EXPECT_GT(humFrames, 2000);
  // Paused, the hum is gone for the 4,096 frames and more that the output went on writing.
  ASSERT_GT(static_cast<int64_t>(left.size()), lastHum + 4096);
  for (auto i = static_cast<size_t>(lastHum + 1); i < left.size(); i++) ASSERT_EQ(left[i], 0) << "frame " << i;
}

// Whatever the driver does (absent, present but with no card behind it as ALSA on a headless
// machine, or SDL's dummy), opening succeeds and a played sound runs to its end in real time.
TEST(AudioContext, AnyDriverPlaysOrFallsBackToSilence) {
  for (const char* driver : {"no-such-driver", "alsa", "dummy"}) {
    SCOPED_TRACE(driver);
    setenv("SDL_AUDIODRIVER", driver, 1);
    auto ctx = AudioContext::Open();
    if (std::string(driver) == "no-such-driver") {
      EXPECT_TRUE(ctx->Silent());
      EXPECT_NE(ctx->Reason(), "");
    }
    auto shot = ctx->NewPlayer(makeBuffer(441, [](int64_t) { return 100; }));
    ASSERT_TRUE(shot.ok());
    (*shot)->Play();
    EXPECT_TRUE(AudioWaitFor([&] { return !(*shot)->IsPlaying(); }));
    EXPECT_NEAR((*shot)->Position(), 0.01, 1e-9);
    EXPECT_FALSE(ctx->NewLoopPlayer(makeBuffer(10, [](int64_t) { return 0; }), 5, 6).ok());
    EXPECT_FALSE(ctx->NewLoopPlayer(nullptr, 0, 1).ok());
  }
}

TEST(AudioContext, LeavesInterruptSignalsAlone) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto ctx = AudioContext::Open();
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
}

}  // namespace
}  // namespace platform
