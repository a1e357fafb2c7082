// The pushed PCM queue of the mixer, driven with the "manual" driver so the
// mixed frames can be compared exactly.
#include <cstring>
#include <vector>

#include "pa.h"
#include "sound_util.h"

namespace {

class PcmQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    pa_SetDriver("manual");
    ASSERT_EQ(pa_Startup(), 0);
    out = pa_OpenOutput(2, 16, 44100);
    ASSERT_NE(out, nullptr);
  }
  void TearDown() override {
    pa_Shutdown();
    pa_SetDriver(nullptr);
  }
  // Stereo frames whose left and right values tell their index apart.
  static std::vector<int16_t> Ramp(int frames, int from = 0) {
    std::vector<int16_t> v((size_t)frames * 2);
    for (int i = 0; i < frames; i++) {
      v[2 * i] = (int16_t)((from + i) * 3 % 30000);
      v[2 * i + 1] = (int16_t)(-((from + i) * 5 % 30000));
    }
    return v;
  }
  pa_Output* out = nullptr;
};

// At the device's rate and full volume the queued frames come out unchanged,
// in order, across the wrap of the ring, and a dry queue is silent.
TEST_F(PcmQueue, FramesComeOutExactlyAcrossTheRingWrap) {
  pa_Sample* q = pa_OpenPcmQueue(out, 2, 44100, 100);  // 4410 frames of room
  ASSERT_NE(q, nullptr);
  int next = 0;    // next frame index to push
  int mixed = 0;   // next frame index expected out
  // Push and mix in uneven pieces so the ring wraps several times.
  const int pushes[] = {3000, 1000, 2500, 4410, 777, 4000};
  const int mixes[] = {2000, 1800, 3000, 4410, 100, 1677};
  for (size_t k = 0; k < sizeof pushes / sizeof pushes[0]; k++) {
    SCOPED_TRACE(k);
    std::vector<int16_t> in = Ramp(pushes[k], next);
    int room = 4410 - (next - mixed);
    int took = pa_QueuePcm(q, in.data(), pushes[k]);
    ASSERT_EQ(took, pushes[k] < room ? pushes[k] : room);
    next += took;
    int n = mixes[k];
    std::vector<int16_t> m = su_Mix(n);
    std::vector<int16_t> want = Ramp(n, mixed);
    int have = next - mixed < n ? next - mixed : n;
    for (int i = have; i < n; i++) want[2 * i] = want[2 * i + 1] = 0;  // ran dry
    ASSERT_EQ(m, want);
    mixed += have;
    EXPECT_EQ(pa_QueuePlayedFrames(q), mixed);
  }
  EXPECT_EQ(pa_SampleStatus(q), PA_PLAYING);  // still waiting for more
  // No pan: a queue plays both sides at its volume whatever the pan says.
  su_Mix(next - mixed);
  EXPECT_EQ(pa_QueuedMs(q), 0);
  pa_SetSamplePan(q, 0);
  std::vector<int16_t> dc(2 * 10, 9000);
  ASSERT_EQ(pa_QueuePcm(q, dc.data(), 10), 10);
  std::vector<int16_t> m = su_Mix(10);
  EXPECT_EQ(m, dc);
}

// The queued time counts down as the mixer takes frames; the capacity bounds
// what is taken.
TEST_F(PcmQueue, QueuedTimeAndCapacity) {
  pa_Sample* q = pa_OpenPcmQueue(out, 2, 44100, 1000);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(pa_QueuedMs(q), 0);
  std::vector<int16_t> half = Ramp(22050);
  EXPECT_EQ(pa_QueuePcm(q, half.data(), 22050), 22050);
  EXPECT_EQ(pa_QueuedMs(q), 500);
  EXPECT_EQ(pa_QueuePcm(q, half.data(), 22050), 22050);
  EXPECT_EQ(pa_QueuedMs(q), 1000);
  EXPECT_EQ(pa_QueuePcm(q, half.data(), 22050), 0);  // full
  su_Mix(4410);
  EXPECT_EQ(pa_QueuedMs(q), 900);
  EXPECT_EQ(pa_QueuePcm(q, half.data(), 22050), 4410);  // only the room that was freed
  EXPECT_EQ(pa_QueuePcm(q, nullptr, 10), 0);
  EXPECT_EQ(pa_QueuePcm(q, half.data(), 0), 0);
  EXPECT_EQ(pa_QueuePcm(q, half.data(), -5), 0);
}

// A queue at another rate or with one channel is converted like a sample:
// a mono queue at half the device rate lasts twice as many device frames,
// on both channels alike.
TEST_F(PcmQueue, OtherRatesAndMonoAreConverted) {
  pa_Sample* q = pa_OpenPcmQueue(out, 1, 22050, 1000);
  ASSERT_NE(q, nullptr);
  std::vector<int16_t> dc(2205, 8000);
  ASSERT_EQ(pa_QueuePcm(q, dc.data(), 2205), 2205);
  EXPECT_EQ(pa_QueuedMs(q), 100);
  std::vector<int16_t> m = su_Mix(4410 + 200);
  int loud = 0;
  for (int i = 0; i < 4410 + 200; i++) {
    EXPECT_EQ(m[2 * i], m[2 * i + 1]) << i;
    loud += m[2 * i] != 0;
  }
  EXPECT_NEAR(loud, 4410, 2);
  EXPECT_EQ(m[2 * 1000], 8000);
  EXPECT_EQ(pa_QueuedMs(q), 0);
  EXPECT_EQ(pa_QueuePlayedFrames(q), 2205);
}

// Volume and master volume scale the queue; a released output keeps its
// queue untouched until it is taken back.
TEST_F(PcmQueue, VolumeAndReleasedOutput) {
  pa_Sample* q = pa_OpenPcmQueue(out, 2, 44100, 1000);
  ASSERT_NE(q, nullptr);
  std::vector<int16_t> dc(2 * 4410, 12700);
  ASSERT_EQ(pa_QueuePcm(q, dc.data(), 4410), 4410);
  pa_SetSampleVolume(q, 64);
  std::vector<int16_t> m = su_Mix(100);
  EXPECT_NEAR(m[0], 12700 * 64 / 127, 2);
  pa_SetSampleVolume(q, 127);
  pa_SetMasterVolume(out, 0);
  m = su_Mix(100);
  EXPECT_EQ(m[0], 0);
  pa_SetMasterVolume(out, 127);

  ASSERT_EQ(pa_ReleaseOutput(out), 1);
  int before = pa_QueuedMs(q);
  int64_t played = pa_QueuePlayedFrames(q);
  EXPECT_EQ(pa_SampleStatus(q), PA_PLAYING_RELEASED);
  su_Mix(1000);
  EXPECT_EQ(pa_QueuedMs(q), before);
  EXPECT_EQ(pa_QueuePlayedFrames(q), played);
  ASSERT_EQ(pa_ReacquireOutput(out), 1);
  m = su_Mix(10);
  EXPECT_EQ(m[0], 12700);
  EXPECT_EQ(pa_QueuePlayedFrames(q), played + 10);
}

// Closing drops what is queued at once; the handle is then refused, and so
// are the calls of file samples on a queue.
TEST_F(PcmQueue, CloseSilencesAndInvalidates) {
  pa_Sample* q = pa_OpenPcmQueue(out, 2, 44100, 1000);
  ASSERT_NE(q, nullptr);
  std::vector<uint8_t> wav = su_DcWav(1000, 100);
  EXPECT_EQ(pa_SetSampleFile(q, ".wav", wav.data(), wav.size()), 0);
  std::vector<int16_t> dc(2 * 4410, 5000);
  ASSERT_EQ(pa_QueuePcm(q, dc.data(), 4410), 4410);
  EXPECT_GT(su_Rms(su_Mix(100), 2, -1), 4000);
  pa_ClosePcmQueue(q);
  EXPECT_EQ(su_Rms(su_Mix(1000), 2, -1), 0);
  EXPECT_EQ(pa_QueuePcm(q, dc.data(), 10), -1);
  EXPECT_EQ(pa_QueuedMs(q), -1);
  EXPECT_EQ(pa_QueuePlayedFrames(q), -1);
  pa_ClosePcmQueue(q);  // twice is harmless

  // A sample handle is not a queue.
  pa_Sample* s = pa_AllocSample(out);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pa_QueuePcm(s, dc.data(), 10), -1);
  EXPECT_EQ(pa_QueuedMs(s), -1);
  pa_ClosePcmQueue(s);  // not a queue: left alone
  EXPECT_EQ(pa_SetSampleFile(s, ".wav", wav.data(), wav.size()), 1);

  // Closing the output takes its queues with it.
  pa_Sample* q2 = pa_OpenPcmQueue(out, 2, 44100, 1000);
  ASSERT_NE(q2, nullptr);
  ASSERT_EQ(pa_QueuePcm(q2, dc.data(), 4410), 4410);
  pa_CloseOutput(out);
  EXPECT_EQ(pa_QueuedMs(q2), -1);
  out = nullptr;
}

TEST_F(PcmQueue, BadArgumentsAreRefused) {
  struct Case {
    const char* what;
    int channels, rate, capacity_ms;
  };
  const Case cases[] = {
      {"no channels", 0, 44100, 1000}, {"three channels", 3, 44100, 1000}, {"rate 0", 2, 0, 1000},
      {"rate too high", 2, 400000, 1000}, {"no capacity", 2, 44100, 0}, {"capacity too long", 2, 44100, 600000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pa_OpenPcmQueue(out, c.channels, c.rate, c.capacity_ms), nullptr);
  }
  EXPECT_EQ(pa_OpenPcmQueue(nullptr, 2, 44100, 1000), nullptr);
  alignas(16) unsigned char fake[256] = {};
  EXPECT_EQ(pa_OpenPcmQueue(reinterpret_cast<pa_Output*>(fake), 2, 44100, 1000), nullptr);
}

}  // namespace
