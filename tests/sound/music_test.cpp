// The music player over the hand-driven mixer: stream positions advance
// only as audio is mixed, so each step sees exactly the mixed time. The
// worker thread runs its own steps meanwhile; they see the same positions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "err.h"
#include "mem.h"
#include "music.h"
#include "pa.h"
#include "sfx.h"
#include "sound_util.h"
#include "tb.h"

namespace {

// Plays generated WAV files, and one demo mp3, through the player and checks fades, queueing,
// resuming and record reuse. The fixture builds the sound layers and a temporary directory of
// tracks for each test and takes them down in reverse. Time moves in two separate ways: mixing
// audio advances stream positions, while tb_Ticks drives the fades, so Step moves both before it
// runs the player. Tests read the track records directly, and several write a track's position to
// choose how its next play begins.
class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory layer opens first and closes last, so TearDown can count the blocks still held
    // after everything above it has shut down. The manual driver must be chosen before sfx_Startup
    // for the mixer to be driven by hand.
    ASSERT_EQ(m_Open(4096), 1);
    pa_SetDriver("manual");
    ASSERT_EQ(sfx_Startup(), 0);
    dir = su_TempDir();
    for (const char* n : {"a.wav", "b.wav", "c.wav"}) WriteTrack(n, 20000);
    WriteTrack("short.wav", 500);
    tb_Ticks = 100;
    ASSERT_EQ(music_Open(2, 16, 44100), 0);
    music_SetDirectory((dir + "/").c_str());
    music_SetFadeTime(1000);
  }
  void TearDown() override {
    music_Close();
    sfx_Shutdown();
    // Read after both shutdowns and before m_Close: a block still counted here was left behind by
    // the player or the layer below it.
    m_Stats t;
    m_GetTotals(&t);
    EXPECT_EQ(t.cur_blocks, 0);
    m_Close();
    for (const auto& f : files) unlink(f.c_str());
    // rmdir removes only an empty directory, so each file a test adds must be listed in files and
    // unlinked first.
    rmdir(dir.c_str());
  }
  // Writes ms milliseconds of mono sound at 22050 Hz: 20000 ms gives 441000 frames and 500 ms
  // gives 11025. The product 22050 * ms is an int, which holds up to about 97 seconds.
  void WriteTrack(const std::string& name, int ms) {
    std::vector<uint8_t> w = su_DcWav(8000, 22050 * ms / 1000, 22050, 1);
    std::string p = dir + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(w.data(), 1, w.size(), f);
    fclose(f);
    files.push_back(p);
  }
  // 50 ms of audio and time, then a step.
  void Step() {
    // 2205 frames are 50 ms at 44100 Hz. One tick is 13 ms, so fade time runs 2 ms per step ahead
    // of the audio, which the tolerances in the tests absorb.
    su_Mix(2205);
    tb_Ticks = tb_Ticks + 4;  // 52 ms
    music_Step();
  }
  // A track without a stream gives -1, which keeps it distinct from one that is playing at volume
  // 0.
  static int Volume(music_Track* t) { return t->stream ? pa_SampleVolume(t->stream) : -1; }

  std::string dir;
  std::vector<std::string> files;
};

TEST_F(Music, NewTrackWaitsUntilTheOldOneHasFadedOut) {
  music_Track* a = music_PlayTrack("a.wav", 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->length, 20000);
  EXPECT_EQ(Volume(a), 127);
  for (int i = 0; i < 10; ++i) Step();
  music_Track* b = music_PlayTrack("b.wav", 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->queued, 1);
  EXPECT_EQ(b->active, 0);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(a->fade_state, MUSIC_FADE_OUT);
  int steps = 0, last = 127;
  // The limit of 100 steps makes a fade that never ends fail the test instead of hanging it.
  while (a->active && steps < 100) {
    ASSERT_EQ(sfx_StreamStatus(b->stream), SFX_STOPPED) << "b stays paused meanwhile";
    Step();
    steps++;
    // The step that ends the fade also closes the stream, so the volume is compared only while the
    // track is still active.
    if (a->active) {
      EXPECT_LE(Volume(a), last);
      last = Volume(a);
    }
  }
  // A fade over the full range lasts the fade time (1000 ms here).
  EXPECT_NEAR(steps * 50, 1000, 100);
  EXPECT_EQ(a->stream, nullptr);
  EXPECT_EQ(b->active, 1);
  EXPECT_EQ(b->queued, 0);
  EXPECT_EQ(sfx_StreamStatus(b->stream), SFX_PLAYING);
  EXPECT_EQ(Volume(b), 127) << "a track from its beginning starts at its target volume";
  EXPECT_EQ(music_FindCurrentTrack(), b);
}

// A track waiting behind a fading one: it starts when that one is cut off,
// goes when another track takes its place, and leaves when it is stopped.
TEST_F(Music, WaitingTrackIsNeverLeftBehind) {
  music_Track* a = music_PlayTrack("a.wav", 0);
  ASSERT_NE(a, nullptr);
  music_Track* b = music_PlayTrack("b.wav", 0);
  ASSERT_EQ(b->queued, 1);
  music_StopTrack(a, 0);
  EXPECT_EQ(a->next, nullptr);
  EXPECT_EQ(b->active, 1) << "cut off: the waiting track runs at once";
  EXPECT_EQ(b->queued, 0);
  EXPECT_EQ(sfx_StreamStatus(b->stream), SFX_PLAYING);

  music_Track* c = music_PlayTrack("c.wav", 0);
  ASSERT_EQ(b->next, c);
  music_Track* e = music_PlayTrack("short.wav", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(b->next, e) << "the newest wish waits";
  EXPECT_EQ(c->queued, 0);
  EXPECT_EQ(c->stream, nullptr) << "the superseded track's stream is closed";
  // Although a fade is asked for, a track that is only waiting has nothing to fade and leaves the
  // queue at once. The running track b keeps fading out regardless.
  music_StopTrack(e, 1);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(e->queued, 0);
  EXPECT_EQ(e->stream, nullptr);
  // 40 steps are 2 s, twice the fade time, so b has finished and a wrongly kept successor would
  // have had time to start.
  for (int i = 0; i < 40 && b->active; ++i) Step();
  EXPECT_EQ(b->active, 0);
  EXPECT_EQ(c->active, 0);
  EXPECT_EQ(e->active, 0) << "a track taken out of the queue does not start later";
  int open = 0;
  for (int i = 0; i < MUSIC_TRACKS; ++i) open += music_GetTrack(i)->stream != nullptr;
  EXPECT_EQ(open, 0) << "no stream is left open";
}

TEST_F(Music, PlayingAgainDuringTheFadeOutTurnsItBack) {
  music_Track* a = music_PlayTrack("a.wav", 0);
  music_SetTrackVolume(a, 100);
  music_StopTrack(a, 1);
  for (int i = 0; i < 5; ++i) Step();
  // Five steps are about a quarter of the fade time, so the level has clearly dropped but is well
  // above silence.
  int reached = a->current;
  EXPECT_LT(reached, 100);
  EXPECT_GT(reached, 40);
  EXPECT_EQ(music_PlayTrack("a.wav", 0), a);
  EXPECT_EQ(a->fade_state, MUSIC_FADE_IN);
  Step();
  EXPECT_GE(a->current, reached) << "rises from where it was";
  // Another 20 steps cover a whole fade time, enough for any remaining rise. It must stop at the
  // track's own volume of 100, not at 127.
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(a->fade_state, MUSIC_FADE_NONE);
  EXPECT_EQ(Volume(a), 100);
  EXPECT_EQ(a->active, 1);
}

// A fade-out that begins while the track is still rising falls from the level
// it reached, in a time shortened in proportion to that level.
TEST_F(Music, FadeOutDuringFadeInFallsFromTheLevelReached) {
  enum How { kStopWithFade, kPlayAnother };
  for (How how : {kStopWithFade, kPlayAnother}) {
    music_Track* a = music_PlayTrack("a.wav", 0);
    ASSERT_NE(a, nullptr);
    // Stopping at 5000 ms makes the next play resume there, and a resumed track fades in. From the
    // beginning it would start at full volume and there would be no rise to interrupt.
    sfx_SetStreamPosition(a->stream, 5000);
    music_StopTrack(a, 0);
    ASSERT_EQ(music_PlayTrack("a.wav", 0), a);
    ASSERT_EQ(a->fade_state, MUSIC_FADE_IN);
    for (int i = 0; i < 5; ++i) Step();
    ASSERT_EQ(a->fade_state, MUSIC_FADE_IN);
    int reached = a->current;
    ASSERT_GT(reached, 10) << how;
    ASSERT_LT(reached, 100) << how;
    music_Track* b = nullptr;
    if (how == kStopWithFade) {
      music_StopTrack(a, 1);
    } else {
      b = music_PlayTrack("b.wav", 0);
      ASSERT_NE(b, nullptr);
    }
    ASSERT_EQ(a->fade_state, MUSIC_FADE_OUT) << how;
    int steps = 0, last = reached;
    while (a->active && steps < 100) {
      Step();
      steps++;
      if (a->active) {
        EXPECT_LE(Volume(a), last) << how << " step " << steps;
        last = Volume(a);
      }
    }
    EXPECT_EQ(a->active, 0) << how;
    // The full range of 127 takes 1000 ms, so a level of 32 should take 1000 * 32 / 127 = 251 ms,
    // about five steps.
    EXPECT_NEAR(steps * 50, 1000 * reached / 127, 100) << how;
    if (b) {
      EXPECT_EQ(b->active, 1);
      music_StopTrack(b, 0);
      b->position = 0;
    }
    // Clears the remembered position so that the second round opens the track from its beginning
    // like the first.
    a->position = 0;
  }
}

TEST_F(Music, StoppedTrackResumesUnlessLittleIsLeft) {
  struct Case {
    int stop_at_ms;
    // The track lasts 20000 ms. Stopped at 15000 it has 5000 ms left and starts over; stopped at
    // 5000 it has 15000 ms left and resumes.
    int resumes_at;  // 0: from the beginning
  } cases[] = {{15000, 0}, {5000, 5000}};
  for (const Case& c : cases) {
    music_Track* a = music_PlayTrack("a.wav", 0);
    ASSERT_NE(a, nullptr);
    sfx_SetStreamPosition(a->stream, c.stop_at_ms);
    music_StopTrack(a, 0);
    EXPECT_EQ(a->active, 0);
    EXPECT_EQ(a->stream, nullptr);
    EXPECT_EQ(a->position, c.stop_at_ms);
    ASSERT_EQ(music_PlayTrack("a.wav", 0), a);
    // Starts at -1 so that a position call that writes nothing cannot pass for the expected 0.
    int32_t pos = -1;
    sfx_StreamPosition(a->stream, &pos);
    EXPECT_EQ(pos, c.resumes_at) << c.stop_at_ms;
    EXPECT_EQ(a->fade_state, c.resumes_at ? MUSIC_FADE_IN : MUSIC_FADE_NONE) << c.stop_at_ms;
    // No step has run since the play call, so a resumed track is still at the very bottom of its
    // fade.
    EXPECT_EQ(Volume(a), c.resumes_at ? 0 : 127) << c.stop_at_ms;
    music_StopTrack(a, 0);
    a->position = 0;
  }
}

TEST_F(Music, MasterFadeFollowsTheTimeBase) {
  music_SetMasterVolume(127);
  music_FadeTo(1.5f, 1000);  // ignored
  EXPECT_FLOAT_EQ(music_Modifier(), 1.0f);
  music_FadeTo(0.4f, 2000);
  uint32_t start = tb_Ticks;
  tb_Ticks = start + 77;  // 1001 ms
  music_Step();
  // Half of the 2000 ms has passed: 1.0 - 0.6 * 1001 / 2000 is about 0.7. Nothing is mixed in this
  // test, so the fade depends on ticks alone.
  EXPECT_NEAR(music_Modifier(), 0.7f, 0.01f);
  EXPECT_NEAR(pa_GetMasterVolume(music_Output()->driver), 127 * 0.7, 1.5);
  // 160 ticks are 2080 ms, past the end of the fade, so the modifier must stop exactly at 0.4. The
  // driver then gets 50.8 cut down to 50.
  tb_Ticks = start + 160;
  music_Step();
  EXPECT_FLOAT_EQ(music_Modifier(), 0.4f);
  EXPECT_EQ(pa_GetMasterVolume(music_Output()->driver), (int)(127 * 0.4f));
  // A fade time of 0 takes effect inside the call, without waiting for a step.
  music_FadeTo(1.0f, 0);
  EXPECT_EQ(pa_GetMasterVolume(music_Output()->driver), 127);
}

TEST_F(Music, TenRecordsAndAtmosphereTracksKeepPlaying) {
  std::vector<music_Track*> atmo;
  for (int i = 0; i < MUSIC_TRACKS; ++i) {
    std::string n = "atmo" + std::to_string(i) + ".wav";
    WriteTrack(n, 500);
    atmo.push_back(music_PlayAtmo(n.c_str(), 90));
    ASSERT_NE(atmo.back(), nullptr) << i;
    EXPECT_EQ(atmo.back()->atmo, 1);
    EXPECT_EQ(Volume(atmo.back()), 90);
  }
  // Every record is held by an active track, and none of them is given up for a new name.
  EXPECT_EQ(music_PlayTrack("a.wav", 0), nullptr) << "an eleventh name finds no record";
  for (int i = 0; i < 40; ++i) Step();  // 2 s: each 500 ms track looped several times
  for (auto* t : atmo) {
    EXPECT_EQ(t->active, 1);
    EXPECT_EQ(sfx_StreamStatus(t->stream), SFX_PLAYING);
  }
  music_StopAtmo(atmo[3]);
  EXPECT_EQ(atmo[3]->active, 0);
  EXPECT_EQ(music_PlayTrack("a.wav", 0), atmo[3]) << "the stopped record is reused";
}

TEST_F(Music, MusicTrackEndsByItselfAndMissingFilesFail) {
  EXPECT_EQ(music_PlayTrack("nothing.mp3", 0), nullptr);
  music_Track* s = music_PlayTrack("short.wav", 0);
  ASSERT_NE(s, nullptr);
  // 15 steps are 750 ms, past the end of the 500 ms track. The looped play below gets 1500 ms,
  // about three passes.
  for (int i = 0; i < 15; ++i) Step();
  EXPECT_EQ(s->active, 0);
  EXPECT_EQ(s->stream, nullptr);
  music_Track* l = music_PlayTrack("short.wav", 1);
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_EQ(l->active, 1) << "a looped track goes on";
}

TEST_F(Music, CorruptTrackIsReportedAndTheNextOnePlays) {
  std::vector<uint8_t> wav = su_DcWav(8000, 22050, 22050, 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"noise.mp3", std::vector<uint8_t>(6000, 0x55)},
      {"empty.mp3", {}},
      {"cut.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 30)},
  };
  for (const Case& c : cases) {
    std::string p = dir + "/" + c.name;
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!c.bytes.empty()) fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    files.push_back(p);
    EXPECT_EQ(music_PlayTrack(c.name, 0), nullptr) << c.name;
    EXPECT_NE(std::string(err_LastMessage()).find(c.name), std::string::npos)
        << c.name << ": " << err_LastMessage();
  }
  music_Track* t = music_PlayTrack("a.wav", 0);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(t->active, 1);
  EXPECT_GT(Volume(t), 0);
}

TEST_F(Music, ClosedPlayerDoesNothing) {
  // TearDown closes the player again, so a second close has to be harmless too.
  music_Close();
  // A closed player hands out the dummy track rather than null, unlike a file that fails to open.
  EXPECT_EQ(music_PlayTrack("a.wav", 0), music_DummyTrack());
  EXPECT_EQ(music_PlayAtmo("a.wav", 10), music_DummyTrack());
  music_SetMasterVolume(10);
  music_Step();
  EXPECT_EQ(music_IsOpen(), 0);
}

// Uses the mixer directly, without the fixture, and is skipped where the demo data is absent.
TEST(MusicDemo, DemoMp3TracksDecode) {
  const char* data = getenv("ORVEK_DATA");
  if (!data) GTEST_SKIP() << "no demo data tree";
  std::string track = std::string(data) + "/msx/theme_day.mp3";
  if (access(track.c_str(), R_OK) != 0) GTEST_SKIP() << "demo music not built";
  pa_SetDriver("manual");
  ASSERT_EQ(pa_Startup(), 0);
  pa_Output* out = pa_OpenOutput(2, 16, 44100);
  pa_Sample* st = pa_OpenStream(out, track.c_str());
  ASSERT_NE(st, nullptr);
  EXPECT_NEAR(pa_StreamLength(st), 20000, 100);
  pa_StartSample(st);
  su_Mix(44100);
  std::vector<int16_t> m = su_Mix(4410);
  // Three equal tones with peaks adding up to A have an RMS of A / sqrt(6), here about 6689. The
  // second of audio mixed before this keeps the start of the track out of the measurement.
  EXPECT_NEAR(su_Rms(m, 2, 0), 0.5 * 32767 / std::sqrt(6.0), 2500) << "three tones at 0.5 in all";
  // The same file as an in-memory mp3 sample image.
  FILE* f = fopen(track.c_str(), "rb");
  // Reads at most 1 MiB, then shrinks the buffer to the bytes actually read so that the decoder
  // sees no padding.
  std::vector<uint8_t> img(1 << 20);
  img.resize(fread(img.data(), 1, img.size(), f));
  fclose(f);
  pa_Sample* s = pa_AllocSample(out);
  EXPECT_EQ(pa_SetSampleFile(s, ".mp3", img.data(), img.size()), 1);
  std::vector<uint8_t> junk(5000, 0x55);
  EXPECT_EQ(pa_SetSampleFile(s, ".mp3", junk.data(), junk.size()), 0);
  pa_Shutdown();
}

}  // namespace
