// mp3 file streams decode while they play. The reference for every check is
// the same file decoded whole as an in-memory sample and played through the
// same mixer: a stream must give the same signal from the start, after a
// seek, a pause and across loops, while holding only a small window of PCM.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pa.h"
#include "sound_util.h"

namespace {

constexpr int kDevRate = 44100;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// Mixes `frames` device frames in calls of `block` frames: odd block sizes
// make the stream's window refills fall anywhere within a mix call.
std::vector<int16_t> Play(int frames, int block) {
  std::vector<int16_t> out;
  out.reserve((size_t)frames * 2);
  for (int done = 0; done < frames; done += block) {
    std::vector<int16_t> m = su_Mix(std::min(block, frames - done));
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

// Largest and root-mean-square difference of `b` against `a` from device
// frame `a_at` on, over `frames` stereo frames.
struct Diff {
  int max;
  double rms;
};
Diff Compare(const std::vector<int16_t>& a, size_t a_at, const std::vector<int16_t>& b, size_t frames) {
  Diff d{0, 0};
  if ((a_at + frames) * 2 > a.size() || frames * 2 > b.size()) return Diff{1 << 20, 1e9};
  double sum = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    int e = (int)a[a_at * 2 + i] - (int)b[i];
    d.max = std::max(d.max, std::abs(e));
    sum += (double)e * e;
  }
  d.rms = std::sqrt(sum / (double)(frames * 2));
  return d;
}

std::vector<int16_t> Slice(const std::vector<int16_t>& v, size_t at, size_t frames) {
  at = std::min(at * 2, v.size());
  size_t end = std::min(at + frames * 2, v.size());
  return std::vector<int16_t>(v.begin() + (long)at, v.begin() + (long)end);
}

struct Track {
  const char* name;
  int rate;  // of the file
};
const Track kLong{"chord_long.mp3", 44100};
const Track kMono{"mono_half.mp3", 22050};

class Mp3Stream : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef PA_STREAM_DATA
    data = PA_STREAM_DATA;
#endif
    if (data.empty() || access((data + "/" + kLong.name).c_str(), R_OK) != 0)
      GTEST_SKIP() << "the stream test tracks were not built (lame missing)";
    pa_SetDriver("manual");
    ASSERT_EQ(pa_Startup(), 0);
    out = pa_OpenOutput(2, 16, kDevRate);
    ASSERT_NE(out, nullptr);
  }
  void TearDown() override {
    pa_Shutdown();
    for (const std::string& f : files) unlink(f.c_str());
    if (!tmp.empty()) rmdir(tmp.c_str());
  }

  std::string Path(const Track& t) const { return data + "/" + t.name; }
  std::string Temp(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (tmp.empty()) tmp = su_TempDir();
    std::string p = tmp + "/" + name;
    EXPECT_TRUE(WriteAll(p, bytes)) << p;
    files.push_back(p);
    return p;
  }

  // The whole file decoded as a sample and played from the start with
  // `loops`, `frames` device frames of it.
  std::vector<int16_t> Reference(const Track& t, int frames, int loops = 1, int block = 4096) {
    images.push_back(ReadAll(Path(t)));
    pa_Sample* s = pa_AllocSample(out);
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(pa_SetSampleFile(s, ".mp3", images.back().data(), images.back().size()), 1);
    pa_SetSampleLoopCount(s, loops);
    pa_StartSample(s);
    std::vector<int16_t> m = Play(frames, block);
    pa_ReleaseSample(s);
    return m;
  }
  static int DevFrames(const Track& t, int64_t file_frames) {
    return (int)(file_frames * kDevRate / t.rate);
  }

  std::string data, tmp;
  std::vector<std::string> files;
  std::vector<std::vector<uint8_t>> images;
  pa_Output* out = nullptr;
};

TEST_F(Mp3Stream, PlaysTheSameSignalAsTheWholeDecode) {
  struct Case {
    Track track;
    int block;
  } cases[] = {{kLong, 1024}, {kLong, 777}, {kMono, 1024}, {kMono, 333}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.track.name) + " in blocks of " + std::to_string(c.block));
    pa_Sample* st = pa_OpenStream(out, Path(c.track).c_str());
    ASSERT_NE(st, nullptr);
    int len_ms = pa_StreamLength(st);
    int total = (int)((int64_t)(len_ms + 300) * kDevRate / 1000);
    std::vector<int16_t> ref = Reference(c.track, total, 1, c.block);
    ASSERT_GT(su_Rms(ref, 2, 0), 1000.0) << "the reference is not silence";
    pa_StartSample(st);
    std::vector<int16_t> got = Play(total, c.block);
    EXPECT_EQ(pa_SampleStatus(st), PA_DONE) << "the end of the data ends the stream";
    Diff d = Compare(ref, 0, got, (size_t)total);
    EXPECT_LE(d.max, 1) << "rms " << d.rms;
    // Both end at the same frame: the stream's length is the decoded length.
    size_t last_ref = ref.size(), last_got = got.size();
    while (last_ref > 0 && ref[last_ref - 1] == 0) last_ref--;
    while (last_got > 0 && got[last_got - 1] == 0) last_got--;
    EXPECT_EQ(last_got, last_ref);
    EXPECT_NEAR((double)last_ref / 2, (double)len_ms * kDevRate / 1000, kDevRate / 100.0);
    pa_CloseStream(st);
  }
}

TEST_F(Mp3Stream, SeekGivesThatPositionAndThatSignal) {
  // Forwards, backwards, within the decoded window and to the very end.
  struct Case {
    Track track;
    std::vector<int> ms;
  } cases[] = {{kLong, {10000, 2000, 2050, 29000, 0, 15321}}, {kMono, {3000, 500, 510, 5000, 0}}};
  const int kWindow = 4410;  // device frames compared after each seek
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track.name);
    pa_Sample* st = pa_OpenStream(out, Path(c.track).c_str());
    ASSERT_NE(st, nullptr);
    int len_ms = pa_StreamLength(st);
    std::vector<int16_t> ref = Reference(c.track, (int)((int64_t)(len_ms + 200) * kDevRate / 1000));
    pa_StartSample(st);
    su_Mix(1000);
    for (int ms : c.ms) {
      SCOPED_TRACE("seek to " + std::to_string(ms) + " ms");
      pa_SetStreamPosition(st, ms);
      int64_t frame = (int64_t)ms * c.track.rate / 1000;
      EXPECT_EQ(pa_StreamPosition(st), (int)(frame * 1000 / c.track.rate));
      std::vector<int16_t> got = su_Mix(kWindow);
      size_t at = (size_t)DevFrames(c.track, frame);
      size_t n = std::min((size_t)kWindow, ref.size() / 2 - at);
      Diff d = Compare(ref, at, got, n);
      EXPECT_LE(d.rms, 8.0) << "max " << d.max;
      EXPECT_GT(su_Rms(Slice(got, 0, n), 2, 0), 500.0) << "sound, not silence";
      EXPECT_NEAR(pa_StreamPosition(st), ms + kWindow * 1000 / kDevRate, 2);
    }
    // A position past the end stands at the end: the stream ends at once.
    pa_SetStreamPosition(st, len_ms + 5000);
    EXPECT_EQ(pa_StreamPosition(st), len_ms);
    su_Mix(64);
    EXPECT_EQ(pa_SampleStatus(st), PA_DONE);
    pa_CloseStream(st);
  }
}

TEST_F(Mp3Stream, LoopsWrapToTheStartLikeTheWholeDecode) {
  // The long file wraps from far beyond its first window back to frame 0.
  struct Case {
    Track track;
    int loops;
  } cases[] = {{kMono, 3}, {kMono, 0}, {kLong, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.track.name) + " loops " + std::to_string(c.loops));
    pa_Sample* st = pa_OpenStream(out, Path(c.track).c_str());
    ASSERT_NE(st, nullptr);
    int len_ms = pa_StreamLength(st);
    int plays = c.loops ? c.loops : 4;
    int total = (int)((int64_t)(len_ms * plays + len_ms / 2) * kDevRate / 1000);
    std::vector<int16_t> ref = Reference(c.track, total, c.loops);
    pa_SetSampleLoopCount(st, c.loops);
    pa_StartSample(st);
    std::vector<int16_t> got = Play(total, 1000);
    Diff d = Compare(ref, 0, got, (size_t)total);
    EXPECT_LE(d.rms, 8.0) << "max " << d.max;
    EXPECT_EQ(pa_SampleStatus(st), c.loops ? PA_DONE : PA_PLAYING);
    if (!c.loops) {
      // Endless: half-way through its fifth play.
      EXPECT_NEAR(pa_StreamPosition(st), len_ms / 2, 2);
    }
    pa_CloseStream(st);
  }
}

TEST_F(Mp3Stream, PauseHoldsThePositionAndResumeGoesOn) {
  pa_Sample* st = pa_OpenStream(out, Path(kLong).c_str());
  ASSERT_NE(st, nullptr);
  std::vector<int16_t> ref = Reference(kLong, 3 * kDevRate);
  EXPECT_EQ(pa_SampleStatus(st), PA_STOPPED) << "a new stream waits for its start";
  pa_StartSample(st);
  std::vector<int16_t> first = su_Mix(kDevRate);
  pa_PauseStream(st, 1);
  EXPECT_EQ(su_Rms(su_Mix(20000), 2, -1), 0.0);
  EXPECT_EQ(pa_StreamPosition(st), 1000);
  pa_PauseStream(st, 0);
  std::vector<int16_t> second = su_Mix(kDevRate);
  EXPECT_LE(Compare(ref, 0, first, kDevRate).max, 1);
  EXPECT_LE(Compare(ref, kDevRate, second, kDevRate).max, 1) << "resumes where it stood";
  pa_CloseStream(st);
}

TEST_F(Mp3Stream, EachStreamHoldsOnlyASmallWindow) {
  // The whole decode of the long file as a sample: what a stream used to hold.
  std::vector<uint8_t> img = ReadAll(Path(kLong));
  pa_Sample* whole = pa_AllocSample(out);
  ASSERT_EQ(pa_SetSampleFile(whole, ".mp3", img.data(), img.size()), 1);
  int64_t decoded = pa_SampleMemory(whole);
  ASSERT_GE(decoded, (int64_t)29 * kDevRate * 4) << "29 s or more of stereo 16-bit PCM";
  std::vector<pa_Sample*> streams;
  int64_t held = 0;
  for (int i = 0; i < 10; ++i) {
    pa_Sample* st = pa_OpenStream(out, Path(kLong).c_str());
    ASSERT_NE(st, nullptr);
    pa_SetSampleVolume(st, 5);
    pa_SetStreamPosition(st, 2500 * i);
    pa_StartSample(st);
    streams.push_back(st);
    held += pa_SampleMemory(st);
  }
  // Playing and seeking keep it constant.
  su_Mix(3 * kDevRate);
  pa_SetStreamPosition(streams[3], 100);
  su_Mix(1000);
  int64_t after = 0;
  for (pa_Sample* st : streams) {
    EXPECT_EQ(pa_SampleStatus(st), PA_PLAYING);
    EXPECT_LE(pa_SampleMemory(st), 64 * 1024);
    after += pa_SampleMemory(st);
  }
  EXPECT_EQ(after, held);
  EXPECT_LT(held * 10, decoded) << "ten streams hold less than a tenth of one whole decode";
  // A WAVE stream still holds its file.
  std::vector<uint8_t> wav = su_DcWav(1000, 4410);
  pa_Sample* w = pa_OpenStream(out, Temp("dc.wav", wav).c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(pa_SampleMemory(w), (int64_t)wav.size());
  EXPECT_EQ(pa_SampleMemory(nullptr), -1);
}

TEST_F(Mp3Stream, BrokenFilesAreRefusedOrEndCleanly) {
  std::vector<uint8_t> good = ReadAll(Path(kLong));
  ASSERT_GT(good.size(), 100000u);
  std::vector<uint8_t> noise(50000);
  uint32_t x = 12345;
  for (uint8_t& b : noise) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = (uint8_t)x;
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool refused;  // else it must open and play to its end
  };
  std::vector<Case> cases;
  cases.push_back({"empty.mp3", {}, true});
  cases.push_back({"zeros.mp3", std::vector<uint8_t>(20000, 0), true});
  cases.push_back({"text.mp3", std::vector<uint8_t>(6000, 'U'), true});
  cases.push_back({"riff.mp3", std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, true});
  cases.push_back({"half.mp3", std::vector<uint8_t>(good.begin(), good.begin() + (long)good.size() / 2), false});
  cases.push_back({"cut_in_frame.mp3", std::vector<uint8_t>(good.begin(), good.begin() + 20011), false});
  auto damaged = good;
  std::copy(noise.begin(), noise.begin() + 30000, damaged.begin() + (long)good.size() / 3);
  cases.push_back({"damaged.mp3", damaged, false});
  auto tail = good;
  tail.insert(tail.end(), noise.begin(), noise.end());
  cases.push_back({"noise_tail.mp3", tail, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pa_Sample* st = pa_OpenStream(out, Temp(c.name, c.bytes).c_str());
    if (c.refused) {
      EXPECT_EQ(st, nullptr);
      continue;
    }
    ASSERT_NE(st, nullptr);
    int len_ms = pa_StreamLength(st);
    EXPECT_GT(len_ms, 0);
    EXPECT_LE(len_ms, 31000);
    pa_StartSample(st);
    std::vector<int16_t> m = Play((int)((int64_t)(len_ms + 1000) * kDevRate / 1000), 1024);
    EXPECT_EQ(pa_SampleStatus(st), PA_DONE);
    EXPECT_GT(su_Rms(m, 2, 0), 1000.0);
    // Played again from the start after it ended.
    pa_StartSample(st);
    EXPECT_GT(su_Rms(su_Mix(4410), 2, 0), 1000.0);
    pa_CloseStream(st);
  }
}

TEST_F(Mp3Stream, FileCutWhilePlayingEndsTheStreamWhereTheDataEnds) {
  std::string p = Temp("shrinks.mp3", ReadAll(Path(kLong)));
  pa_Sample* st = pa_OpenStream(out, p.c_str());
  ASSERT_NE(st, nullptr);
  int len_ms = pa_StreamLength(st);
  pa_SetSampleLoopCount(st, 0);  // endless: must still not spin on a file that has no more data
  pa_StartSample(st);
  su_Mix(kDevRate);
  struct stat sb {};
  ASSERT_EQ(stat(p.c_str(), &sb), 0);
  ASSERT_EQ(truncate(p.c_str(), sb.st_size / 3), 0);
  su_Mix(12 * kDevRate);
  int cut_ms = pa_StreamLength(st);
  EXPECT_LT(cut_ms, len_ms * 2 / 3) << "the length follows the data";
  EXPECT_GT(cut_ms, len_ms / 4);
  EXPECT_LE(pa_StreamPosition(st), cut_ms);
  // Looping goes on within what is left; a single play ends.
  EXPECT_EQ(pa_SampleStatus(st), PA_PLAYING);
  EXPECT_GT(su_Rms(su_Mix(4410), 2, 0), 1000.0);
  pa_SetSampleLoopCount(st, 1);
  su_Mix((int)((int64_t)cut_ms * kDevRate / 1000) + kDevRate);
  EXPECT_EQ(pa_SampleStatus(st), PA_DONE);
  pa_CloseStream(st);
}

}  // namespace
