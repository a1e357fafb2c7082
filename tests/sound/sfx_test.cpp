// The device layer's bookkeeping: every refusal is -1 and leaves the
// recorded state alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "mem.h"
#include "pa.h"
#include "sfx.h"
#include "sound_util.h"

namespace {

// The layer is not started here, since some tests check what it refuses before the start. TearDown
// shuts it down whatever the test did and ignores the result, which is -1 when the test has
// already done so.
class Sfx : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Open(4096), 1);
    pa_SetDriver("manual");
  }
  void TearDown() override {
    sfx_Shutdown();
    m_Stats t;
    m_GetTotals(&t);
    EXPECT_EQ(t.cur_blocks, 0) << "the layer frees everything it allocated";
    m_Close();
  }
};

TEST_F(Sfx, StartupAndShutdownAreNotRepeated) {
  EXPECT_EQ(sfx_Shutdown(), -1);
  // An arbitrary non-null value that is never dereferenced. It makes visible that the failed open
  // writes null, so a caller who ignores the result is not left with an old pointer.
  sfx_DigOutput* o = reinterpret_cast<sfx_DigOutput*>(1);
  EXPECT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), -1) << "nothing opens before the start-up";
  EXPECT_EQ(o, nullptr) << "the out pointer is cleared first";
  ASSERT_EQ(sfx_Startup(), 0);
  EXPECT_EQ(sfx_Startup(), -1);
  EXPECT_EQ(sfx_IsStarted(), 1);
  EXPECT_EQ(sfx_Shutdown(), 0);
  EXPECT_EQ(sfx_Shutdown(), -1);
}

TEST_F(Sfx, SixteenOutputsAtMostAndSlotsAreReused) {
  ASSERT_EQ(sfx_Startup(), 0);
  std::vector<sfx_DigOutput*> outs(SFX_MAX_OUTPUTS);
  for (auto& o : outs) ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
  EXPECT_EQ(outs[0]->format.format_tag, 1);
  // 2 bytes per value times 2 channels times 44100 frames give 176400 bytes per second, and one
  // frame takes the 4 bytes checked as block_align.
  EXPECT_EQ(outs[0]->format.avg_bytes_per_sec, 2u * 2 * 44100);
  EXPECT_EQ(outs[0]->format.block_align, 4);
  sfx_DigOutput* extra = nullptr;
  EXPECT_EQ(sfx_OpenDigOutput(&extra, 2, 16, 44100), -1);
  EXPECT_EQ(extra, nullptr);
  EXPECT_EQ(sfx_CloseDigOutput(outs[5]), 0);
  EXPECT_EQ(sfx_CloseDigOutput(outs[5]), -1) << "a closed output is not recorded any more";
  // All 16 places were taken and one was freed, so this open only succeeds if the freed place is
  // used again. The count is then back at the maximum.
  EXPECT_EQ(sfx_OpenDigOutput(&extra, 1, 16, 22050), 0);
  EXPECT_EQ(sfx_OpenOutputCount(), SFX_MAX_OUTPUTS);
  EXPECT_EQ(sfx_CloseAllDigOutputs(), 0);
  EXPECT_EQ(sfx_OpenOutputCount(), 0);
}

TEST_F(Sfx, MasterVolumeOutsideTheRangeIsRefused) {
  ASSERT_EQ(sfx_Startup(), 0);
  sfx_DigOutput* o = nullptr;
  ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
  EXPECT_EQ(sfx_SetMasterVolume(o, 100), 0);
  EXPECT_EQ(sfx_SetMasterVolume(o, 128), -1);
  EXPECT_EQ(sfx_SetMasterVolume(o, -1), -1);
  // The volume is read back from the driver: the refused 128 and -1 must not have replaced the
  // 100.
  EXPECT_EQ(pa_GetMasterVolume(o->driver), 100);
  // A zeroed output on the stack, with no driver behind it. The call has to look the pointer up
  // among the recorded outputs before it uses any field.
  sfx_DigOutput fake{};
  EXPECT_EQ(sfx_SetMasterVolume(&fake, 10), -1) << "an output it never opened";
}

TEST_F(Sfx, HandleCountIsSharedBySamplesAndStreams) {
  EXPECT_EQ(sfx_SetHandleCount(2), -1) << "not started";
  ASSERT_EQ(sfx_Startup(), 0);
  // Two places per output are few enough to fill an output completely with either kind of handle.
  // The count becomes the capacity of the outputs opened afterwards.
  ASSERT_EQ(sfx_SetHandleCount(2), 0);
  sfx_DigOutput* a = nullptr;
  sfx_DigOutput* b = nullptr;
  ASSERT_EQ(sfx_OpenDigOutput(&a, 2, 16, 44100), 0);
  EXPECT_EQ(a->capacity, 2) << "a count set before the first open stays";
  EXPECT_EQ(sfx_SetHandleCount(2), 0) << "allowed with one output open";
  ASSERT_EQ(sfx_OpenDigOutput(&b, 2, 16, 44100), 0);
  EXPECT_EQ(sfx_SetHandleCount(4), -1) << "refused with two outputs open";

  // Fill a with samples: a stream is refused; fill b with streams: a sample is refused.
  std::string dir = su_TempDir();
  std::string path = dir + "/s.wav";
  std::vector<uint8_t> wav = su_DcWav(100, 100);
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(wav.data(), 1, wav.size(), f);
  fclose(f);
  sfx_Sample s1, s2, s3;
  // Two samples use up both places of the first output. The next stream and the next sample must
  // both be refused, as the two kinds draw on the same count.
  ASSERT_EQ(sfx_AllocSample(a, &s1), 0);
  ASSERT_EQ(sfx_AllocSample(a, &s2), 0);
  EXPECT_EQ(a->handles_in_use, 2);
  sfx_Stream st;
  EXPECT_EQ(sfx_OpenStream(a, path.c_str(), &st), -1);
  EXPECT_EQ(sfx_AllocSample(a, &s3), -1);
  sfx_Stream t1, t2;
  ASSERT_EQ(sfx_OpenStream(b, path.c_str(), &t1), 0);
  ASSERT_EQ(sfx_OpenStream(b, path.c_str(), &t2), 0);
  EXPECT_EQ(sfx_AllocSample(b, &s3), -1);
  EXPECT_EQ(sfx_StreamStatus(t1), SFX_STOPPED);
  // Samples and streams have separate calls, and each accepts only its own kind, although both
  // take up a place in the same output.
  EXPECT_EQ(sfx_SampleStatus(t1), -1) << "a stream is not a sample handle";
  EXPECT_EQ(sfx_ReleaseSample(s1), 0);
  // The release gives the place back at once, which the stream opened next depends on.
  EXPECT_EQ(a->handles_in_use, 1);
  EXPECT_EQ(sfx_OpenStream(a, path.c_str(), &st), 0) << "the freed place takes a stream";
  EXPECT_EQ(sfx_OpenStream(a, (dir + "/missing.wav").c_str(), &st), -1);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST_F(Sfx, ReleasedHandlesAreRefusedEverywhere) {
  ASSERT_EQ(sfx_Startup(), 0);
  sfx_DigOutput* o = nullptr;
  ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
  std::vector<uint8_t> wav = su_DcWav(100, 100);
  sfx_Sample s;
  ASSERT_EQ(sfx_AllocSample(o, &s), 0);
  ASSERT_EQ(sfx_SetSampleFile(s, ".wav", wav.data(), (int32_t)wav.size()), 0);
  // The refusal must not disturb the image set before it: the start that follows still has to work
  // and the sample has to play.
  EXPECT_EQ(sfx_SetSampleFile(s, ".wav", wav.data(), 10), -1) << "a cut image";
  ASSERT_EQ(sfx_StartSample(s), 0);
  EXPECT_EQ(sfx_SampleStatus(s), SFX_PLAYING);
  // From here on s is an old handle value. Every call below has to find out that it is no longer
  // recorded before it touches anything behind it.
  ASSERT_EQ(sfx_ReleaseSample(s), 0);
  int32_t ms = 0;
  EXPECT_EQ(sfx_ReleaseSample(s), -1);
  EXPECT_EQ(sfx_InitSample(s), -1);
  EXPECT_EQ(sfx_StartSample(s), -1);
  EXPECT_EQ(sfx_EndSample(s), -1);
  EXPECT_EQ(sfx_ResumeSample(s), -1);
  EXPECT_EQ(sfx_SetSampleFile(s, ".wav", wav.data(), (int32_t)wav.size()), -1);
  EXPECT_EQ(sfx_SetSampleVolume(s, 1), -1);
  EXPECT_EQ(sfx_SetSamplePan(s, 1), -1);
  EXPECT_EQ(sfx_SetSampleLoopCount(s, 1), -1);
  EXPECT_EQ(sfx_SampleStatus(s), -1);
  EXPECT_EQ(sfx_CloseStream(s), -1);
  EXPECT_EQ(sfx_StartStream(s), -1);
  EXPECT_EQ(sfx_PauseStream(s, 1), -1);
  EXPECT_EQ(sfx_SetStreamVolume(s, 1), -1);
  EXPECT_EQ(sfx_SetStreamLoopCount(s, 1), -1);
  EXPECT_EQ(sfx_SetStreamPosition(s, 1), -1);
  EXPECT_EQ(sfx_StreamStatus(s), -1);
  EXPECT_EQ(sfx_StreamPosition(s, &ms), -1);
  EXPECT_EQ(sfx_StreamLength(s, &ms), -1);
  EXPECT_EQ(sfx_SampleStatus(nullptr), -1);
  // The second release was refused and must not have lowered the count again, which would have
  // made it -1.
  EXPECT_EQ(o->handles_in_use, 0);
}

TEST_F(Sfx, ReleaseAndReacquireAllOutputs) {
  ASSERT_EQ(sfx_Startup(), 0);
  sfx_DigOutput* o = nullptr;
  ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
  // 10000 frames are far more than the 512 mixed in this test, so the sample cannot end by itself
  // and hide the effect of the release.
  std::vector<uint8_t> wav = su_DcWav(4000, 10000);
  sfx_Sample s;
  ASSERT_EQ(sfx_AllocSample(o, &s), 0);
  ASSERT_EQ(sfx_SetSampleFile(s, ".wav", wav.data(), (int32_t)wav.size()), 0);
  sfx_StartSample(s);
  EXPECT_EQ(sfx_ReleaseAllDigOutputs(), 0);
  // The sample keeps the fact that it was playing while its output is released, which allows it to
  // go on without a new start.
  EXPECT_EQ(sfx_SampleStatus(s), SFX_PLAYING_RELEASED);
  EXPECT_EQ(su_Rms(su_Mix(256), 2, -1), 0.0);
  // A message below 1024 is ignored even though the output is valid and waiting to be taken back.
  sfx_ReacquireDigOutput(o, 100);  // not a program message: nothing happens
  EXPECT_EQ(sfx_SampleStatus(s), SFX_PLAYING_RELEASED);
  sfx_ReacquireAllDigOutputs(2023);
  EXPECT_EQ(sfx_SampleStatus(s), SFX_PLAYING);
  EXPECT_GT(su_Rms(su_Mix(256), 2, -1), 3000.0);
}

// Any private window message, from 1024 on, may carry the retry; below it
// the call does nothing.
TEST_F(Sfx, ReacquireTakesEveryPrivateMessageFrom1024) {
  ASSERT_EQ(sfx_Startup(), 0);
  sfx_DigOutput* o = nullptr;
  ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
  std::vector<uint8_t> wav = su_DcWav(4000, 10000);
  sfx_Sample s;
  ASSERT_EQ(sfx_AllocSample(o, &s), 0);
  ASSERT_EQ(sfx_SetSampleFile(s, ".wav", wav.data(), (int32_t)wav.size()), 0);
  sfx_StartSample(s);
  // 1024 is the lowest number accepted, and 1023, tried first in every round, lies just below it.
  // Nothing is mixed in this loop, so the sample stays playing however many rounds are run.
  for (int message : {1024, 1500, 2022, 2023}) {
    ASSERT_EQ(sfx_ReleaseAllDigOutputs(), 0);
    sfx_ReacquireDigOutput(o, 1023);
    EXPECT_EQ(sfx_SampleStatus(s), SFX_PLAYING_RELEASED) << "1023 is no private message";
    sfx_ReacquireDigOutput(o, message);
    EXPECT_EQ(sfx_SampleStatus(s), SFX_PLAYING) << message;
  }
}

// The music worker drives its streams while the main thread opens and closes
// the sample system's output: every handle lookup walks all outputs, so the
// tables must not change under it.
TEST_F(Sfx, StreamLookupsFromAnotherThreadWhileOutputsComeAndGo) {
  ASSERT_EQ(sfx_Startup(), 0);
  std::string dir = su_TempDir();
  std::string path = dir + "/s.wav";
  std::vector<uint8_t> wav = su_DcWav(100, 4410);
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(wav.data(), 1, wav.size(), f);
  fclose(f);
  // Outputs in the lower slots come and go; the stream's output sits above
  // them, so every lookup of it walks over their tables.
  std::vector<sfx_DigOutput*> low(4);
  for (auto& o : low) ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
  sfx_DigOutput* music = nullptr;
  ASSERT_EQ(sfx_OpenDigOutput(&music, 2, 16, 44100), 0);
  sfx_Stream st;
  ASSERT_EQ(sfx_OpenStream(music, path.c_str(), &st), 0);
  // Both are atomic because the worker and the main thread use them at the same time. Test macros
  // stay out of the worker, which only counts failures.
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread worker([&] {
    int32_t ms;
    while (!done) {
      // The stream is never started, so stopped is the only right answer. A lookup that misses the
      // handle gives -1 and is counted too.
      if (sfx_StreamStatus(st) != SFX_STOPPED) bad++;
      if (sfx_StreamPosition(st, &ms) != 0) bad++;
    }
  });
  // 300 rounds over four outputs give 1200 closes and opens while the worker is looking its stream
  // up.
  for (int round = 0; round < 300; ++round) {
    // The loop variable is a reference, so each reopened output replaces the closed one in the
    // vector and the next round closes the new one.
    for (auto& o : low) {
      ASSERT_EQ(sfx_CloseDigOutput(o), 0);
      sfx_Sample s;
      ASSERT_EQ(sfx_OpenDigOutput(&o, 2, 16, 44100), 0);
      // The sample gives the output a handle in use, so the worker's walk passes over a table with
      // something in it. The next close happens without a release, and the block count in TearDown
      // shows whether the sample was freed as well.
      ASSERT_EQ(sfx_AllocSample(o, &s), 0);
    }
  }
  // The flag has to be set before the join, as the worker loops until it sees it.
  done = true;
  worker.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(music->handles_in_use, 1);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

}  // namespace
