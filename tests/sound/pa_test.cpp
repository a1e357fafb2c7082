// The mixer driven directly ("manual" driver) for exact checks, and once
// through SDL's disk driver to see that the same signal reaches a device.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "pa.h"
#include "sound_util.h"

namespace {

// Each test gets its own start of the library and one stereo 16-bit output at 44100 Hz. With the
// manual driver audio is mixed when a test calls su_Mix, so frames can be counted exactly and no
// test has to wait. The images member is destroyed after TearDown, so the wave bytes outlive the
// shutdown.
class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    pa_SetDriver("manual");
    ASSERT_EQ(pa_Startup(), 0);
    out = pa_OpenOutput(2, 16, 44100);
    ASSERT_NE(out, nullptr);
  }
  void TearDown() override { pa_Shutdown(); }

  // A playing sample over a DC image kept by the fixture.
  pa_Sample* Dc(int16_t value, int frames, int rate = 44100, int ch = 2) {
    // The bytes must stay valid for as long as a sample may read them, so they live in the fixture
    // and not in this call. When the outer vector grows it moves the inner ones, which keep their
    // buffers, so pointers handed out earlier remain good.
    images.push_back(su_DcWav(value, frames, rate, ch));
    pa_Sample* s = pa_AllocSample(out);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(pa_SetSampleFile(s, ".wav", images.back().data(), images.back().size()), 1);
    return s;
  }
  static int NonZeroFrames(const std::vector<int16_t>& m) {
    int n = 0;
    // A frame counts when either side is non-zero, so a sample panned fully to one side is still
    // counted. The mix is interleaved left, right, which makes i the left value and i + 1 the
    // right one.
    for (size_t i = 0; i < m.size(); i += 2) n += m[i] != 0 || m[i + 1] != 0;
    return n;
  }

  pa_Output* out = nullptr;
  std::vector<std::vector<uint8_t>> images;
};

TEST_F(Mixer, RejectsBrokenWaveImages) {
  // Each damaged case below is a copy of this image with one thing changed, so a refusal can only
  // come from that change.
  std::vector<uint8_t> good = su_DcWav(1000, 100);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
  auto bad = good;
  memcpy(bad.data(), "RIFX", 4);
  cases.push_back({"not RIFF", bad});
  bad = good;
  bad[22] = 3;  // channels
  cases.push_back({"three channels", bad});
  bad = good;
  bad[34] = 24;  // bits
  cases.push_back({"24 bits", bad});
  bad = good;
  bad[20] = 3;  // format tag
  cases.push_back({"not PCM", bad});
  bad = good;
  // The length is stored low byte first, so these four bytes make 0x7FFFFFFF, the largest positive
  // int32. A parser that adds it to an offset without checking would overflow.
  bad[16] = 0xFF, bad[17] = 0xFF, bad[18] = 0xFF, bad[19] = 0x7F;  // fmt length
  cases.push_back({"fmt chunk past the end", bad});
  bad = good;
  memcpy(bad.data() + 12, "junk", 4);  // the fmt chunk becomes unknown: data comes first
  cases.push_back({"no format before data", bad});
  // One sample takes all the refused images and then the good one, which shows that a refusal does
  // not leave the sample unusable.
  pa_Sample* s = pa_AllocSample(out);
  for (const Case& c : cases) {
    EXPECT_EQ(pa_SetSampleFile(s, ".wav", c.bytes.data(), c.bytes.size()), 0) << c.what;
  }
  EXPECT_EQ(pa_SetSampleFile(s, ".mp3", good.data(), good.size()), 0) << "mp3 is not understood";
  EXPECT_EQ(pa_SetSampleFile(s, ".wav", good.data(), good.size()), 1);
  // A data chunk that claims more than the image holds plays what is there.
  bad = good;
  // These are the low two bytes of the data length. They raise it to 65535, far more than 100
  // frames need, and unlike the broken headers above this is accepted.
  bad[40] = 0xFF, bad[41] = 0xFF;
  EXPECT_EQ(pa_SetSampleFile(s, ".wav", bad.data(), bad.size()), 1);
}

TEST_F(Mixer, VolumePanAndMasterScaleTheSignal) {
  struct Case {
    int volume, pan, master;
    // The table follows left = min(1, 2 * (127 - pan) / 127) and right = min(1, 2 * pan / 127),
    // each times volume / 127 and master / 127. Pan 64 gives 126 / 127 = 0.99 on the left and a
    // full right side; pan 32 gives 64 / 127 = 0.504 on the right.
    double left, right;  // expected fraction of the input value
  } cases[] = {
      {127, 0, 127, 1.0, 0.0},   {127, 127, 127, 0.0, 1.0}, {127, 64, 127, 0.99, 1.0},
      {64, 0, 127, 0.504, 0.0},  {127, 0, 64, 0.504, 0.0},  {0, 64, 127, 0.0, 0.0},
      {127, 32, 127, 1.0, 0.504}, {127, 64, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    pa_Sample* s = Dc(20000, 4000);
    pa_SetSampleVolume(s, c.volume);
    pa_SetSamplePan(s, c.pan);
    pa_SetMasterVolume(out, c.master);
    pa_StartSample(s);
    std::vector<int16_t> m = su_Mix(256);
    // Index 200 is the left value of frame 100 and 201 its right value. The tolerance is 200
    // steps, which covers the rounding of the fractions in the table.
    EXPECT_NEAR(m[200], 20000 * c.left, 20000 * 0.01) << c.volume << "/" << c.pan << "/" << c.master;
    EXPECT_NEAR(m[201], 20000 * c.right, 20000 * 0.01) << c.volume << "/" << c.pan << "/" << c.master;
    // Only 256 of the 4000 frames have been mixed, so without the release this sample would go on
    // playing and add to the next case.
    pa_ReleaseSample(s);
  }
}

TEST_F(Mixer, LoopCountGivesNumberOfPlaysAndZeroIsEndless) {
  for (int loops : {1, 3, 0}) {
    pa_Sample* s = Dc(10000, 1000);
    pa_SetSampleLoopCount(s, loops);
    pa_StartSample(s);
    std::vector<int16_t> m = su_Mix(5000);
    // Three plays of 1000 frames fill 3000 of the 5000 mixed and the rest is silent. The count is
    // exact, so a gap or an extra frame between two plays would show.
    int expect = loops == 0 ? 5000 : 1000 * loops;
    EXPECT_EQ(NonZeroFrames(m), expect) << "loops " << loops;
    EXPECT_EQ(pa_SampleStatus(s), loops == 0 ? PA_PLAYING : PA_DONE) << "loops " << loops;
    pa_ReleaseSample(s);
  }
}

TEST_F(Mixer, SamplesAddUpAndClip) {
  pa_Sample* a = Dc(12000, 2000);
  pa_Sample* b = Dc(9000, 2000);
  // Pan 0 sends the full value to the left side, so the sums can be read straight from an even
  // index.
  pa_SetSamplePan(a, 0);
  pa_SetSamplePan(b, 0);
  pa_StartSample(a);
  pa_StartSample(b);
  EXPECT_NEAR(su_Mix(64)[10], 21000, 50);
  pa_Sample* c = Dc(30000, 2000);
  pa_SetSamplePan(c, 0);
  pa_StartSample(c);
  // Both earlier samples are still within their 2000 frames, so the sum is 12000 + 9000 + 30000 =
  // 51000, above the int16 maximum. Wrapping would give a negative value here.
  EXPECT_EQ(su_Mix(64)[10], 32767) << "the sum is clipped, not wrapped";
}

TEST_F(Mixer, EndSilencesAtOnceAndResumeContinues) {
  pa_Sample* s = Dc(10000, 3000);
  pa_StartSample(s);
  EXPECT_EQ(NonZeroFrames(su_Mix(1000)), 1000);
  pa_EndSample(s);
  EXPECT_EQ(pa_SampleStatus(s), PA_STOPPED);
  EXPECT_EQ(NonZeroFrames(su_Mix(1000)), 0);
  pa_ResumeSample(s);
  // The 1000 frames mixed while the sample was stopped must not use up any of it. Of its 3000
  // frames 1000 were played before the stop, so 2000 are left, and the last 1000 of this mix are
  // silent.
  EXPECT_EQ(NonZeroFrames(su_Mix(3000)), 2000) << "the remaining 2000 frames play";
}

TEST_F(Mixer, ResamplesToTheDeviceRate) {
  // 1000 frames at 22050 Hz last twice as many device frames; mono goes to both sides.
  pa_Sample* s = Dc(8000, 1000, 22050, 1);
  pa_StartSample(s);
  std::vector<int16_t> m = su_Mix(4000);
  EXPECT_NEAR(NonZeroFrames(m), 2000, 2);
  // No pan is set here, so the expected values are those of a centred sample: 0.99 on the left and
  // full on the right, as for pan 64.
  EXPECT_NEAR(m[100], 8000 * 0.99, 100);
  EXPECT_NEAR(m[101], 8000, 100);
}

TEST_F(Mixer, ReleasedOutputIsSilentUntilReacquired) {
  pa_Sample* s = Dc(10000, 1000);
  // An endless sample cannot run out, so silence after the release can only come from the release
  // itself.
  pa_SetSampleLoopCount(s, 0);
  pa_StartSample(s);
  ASSERT_EQ(pa_ReleaseOutput(out), 1);
  EXPECT_EQ(pa_SampleStatus(s), PA_PLAYING_RELEASED);
  EXPECT_EQ(NonZeroFrames(su_Mix(500)), 0);
  ASSERT_EQ(pa_ReacquireOutput(out), 1);
  EXPECT_EQ(pa_SampleStatus(s), PA_PLAYING);
  EXPECT_EQ(NonZeroFrames(su_Mix(500)), 500);
}

TEST_F(Mixer, StreamsReportLengthPositionAndPause) {
  std::string dir = su_TempDir();
  // The file name differs in case from the name opened below, so on a case-sensitive file system
  // the open only works if the directory is searched without regard to case.
  std::string path = dir + "/Track.WAV";
  std::vector<uint8_t> wav = su_DcWav(5000, 44100);  // one second
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(wav.data(), 1, wav.size(), f);
  fclose(f);
  EXPECT_EQ(pa_OpenStream(out, (dir + "/missing.wav").c_str()), nullptr);
  pa_Sample* st = pa_OpenStream(out, (dir + "/track.wav").c_str());  // case-insensitive
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(pa_StreamLength(st), 1000);
  EXPECT_EQ(pa_SampleStatus(st), PA_STOPPED);
  EXPECT_EQ(NonZeroFrames(su_Mix(441)), 0) << "a stream waits for its start";
  pa_StartSample(st);
  su_Mix(4410);
  // 4410 frames at 44100 Hz are 100 ms. The 441 frames mixed before the start do not count towards
  // the position.
  EXPECT_EQ(pa_StreamPosition(st), 100);
  pa_PauseStream(st, 1);
  EXPECT_EQ(NonZeroFrames(su_Mix(441)), 0);
  pa_PauseStream(st, 0);
  pa_SetStreamPosition(st, 900);
  // From 900 ms of a 1000 ms stream 100 ms remain, which is 4410 frames. The mix is a full second
  // long, so the stream reaches its end and its status becomes done.
  EXPECT_NEAR(NonZeroFrames(su_Mix(44100)), 4410, 1);
  EXPECT_EQ(pa_SampleStatus(st), PA_DONE);
  pa_CloseStream(st);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

// The same mixer behind SDL's disk driver: a tone is written to the file
// while it plays, silence after it stops.
TEST(DiskDriver, OutputHoldsTheToneAndSilenceAfterStop) {
  std::string dir = su_TempDir();
  std::string file = dir + "/out.raw";
  // SDL's disk driver takes its output file from this variable, so it has to be set before the
  // library starts and opens the device.
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  pa_SetDriver("disk");
  if (pa_Startup() != 0) GTEST_SKIP() << "SDL's disk audio driver is not available";
  pa_Output* out = pa_OpenOutput(2, 16, 44100);
  ASSERT_NE(out, nullptr);
  std::vector<uint8_t> img = sbf_Wav(sbf_Tone(440, 1000, 44100, 2, 0.5), 2, 44100);
  pa_Sample* s = pa_AllocSample(out);
  ASSERT_EQ(pa_SetSampleFile(s, ".wav", img.data(), img.size()), 1);
  pa_SetSampleLoopCount(s, 0);
  pa_StartSample(s);
  // The device runs on its own here, so the test has to let real time pass. At the device rate 400
  // ms are 17640 frames, about twice the 8192 examined below.
  usleep(400 * 1000);
  EXPECT_EQ(pa_SampleStatus(s), PA_PLAYING);
  pa_EndSample(s);
  usleep(400 * 1000);
  // The shutdown comes before the file is read, so that nothing more is written to it while it is
  // examined.
  pa_Shutdown();
  pa_SetDriver(nullptr);

  FILE* f = fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<int16_t> pcm;
  int16_t buf[4096];
  size_t n;
  while ((n = fread(buf, 2, 4096, f)) > 0) pcm.insert(pcm.end(), buf, buf + n);
  fclose(f);
  unlink(file.c_str());
  rmdir(dir.c_str());

  size_t first = 0;
  while (first < pcm.size() && pcm[first] == 0) first++;
  ASSERT_LT(first + 2 * 8192, pcm.size()) << "the tone reached the file";
  std::vector<int16_t> tone(pcm.begin() + (long)first, pcm.begin() + (long)first + 2 * 8192);
  // The RMS of a sine is its peak divided by the square root of 2: half of 32767 gives about
  // 11585.
  EXPECT_NEAR(su_Rms(tone, 2, 1), 0.5 * 32767 / std::sqrt(2.0), 600);
  int crossings = 0;
  // Each right-side value is compared with the one a frame earlier, two places back, and a change
  // of sign counts. A sine crosses zero twice per period, so 440 Hz over 8192 frames gives about
  // 163 crossings.
  for (size_t i = 3; i < tone.size(); i += 2) crossings += (tone[i] >= 0) != (tone[i - 2] >= 0);
  EXPECT_NEAR(crossings, 2.0 * 440 * 8192 / 44100, 4) << "a 440 Hz tone";
  // The last 100 ms were written after the stop.
  ASSERT_GT(pcm.size(), 2u * 4410);
  // The check above keeps this iterator inside the buffer. 4410 stereo frames are 2 * 4410 values,
  // and they must be exactly zero, not merely quiet.
  std::vector<int16_t> tail(pcm.end() - 2 * 4410, pcm.end());
  EXPECT_EQ(su_Rms(tail, 2, -1), 0.0);
}

}  // namespace
