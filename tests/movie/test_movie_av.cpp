// Picture and sound of movies: pictures reach the window through the display
// layer (with or without a display device), the last picture can be saved,
// and the sound track reaches the mixer's output (SDL's disk driver) and
// stops with the movie.
#include <gtest/gtest.h>

#include <SDL.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "err.h"
#include "mov.h"
#include "movie_maker.h"
#include "pa.h"
#include "pd.h"
#include "pmv.h"
#include "pw.h"

namespace {

using AvClock = std::chrono::steady_clock;

double AvSecondsSince(AvClock::time_point t0) { return std::chrono::duration<double>(AvClock::now() - t0).count(); }

struct Rgb {
  int r, g, b;
};

class MovieAv : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    setenv("ORVEK_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(pw_Init(), 1);
    char tmpl[] = "/tmp/movie_av_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // Sound goes nowhere unless a test asks for a file.
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    pa_SetDriver("disk");
    pmv_SetSound(1);
    mov_Startup();
  }
  void TearDown() override {
    mov_Shutdown();
    mov_SetLastFramePath(nullptr);
    pmv_SetSound(1);
    pa_Shutdown();
    pa_SetDriver(nullptr);
    pd_Close();
    if (pw_HasWindow()) pw_DestroyWindow();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)system(cmd.c_str());
  }
  std::string Make(const char* name, const movie_Desc& desc) {
    std::string p = dir + "/" + name;
    EXPECT_EQ(movie_Make(p.c_str(), desc), 1);
    return p;
  }
  static movie_Desc Solid(Rgb c, int frames = 6) {
    movie_Desc s;
    s.frames = frames;
    s.solid = 1;
    s.r = c.r;
    s.g = c.g;
    s.b = c.b;
    return s;
  }
  static movie_Desc Tone(double hz, int frames, int rate = 48000, int channels = 1) {
    movie_Desc s;
    s.frames = frames;
    s.tone_hz = hz;
    s.sound_rate = rate;
    s.sound_channels = channels;
    return s;
  }
};

// The colours of the cases: each channel apart, so swapped channels show.
const Rgb kColours[] = {{200, 40, 60}, {30, 190, 50}, {40, 70, 210}};

void ExpectColour(uint32_t argb, Rgb c) {
  EXPECT_NEAR((int)(argb >> 16 & 255), c.r, 8) << std::hex << argb;
  EXPECT_NEAR((int)(argb >> 8 & 255), c.g, 8) << std::hex << argb;
  EXPECT_NEAR((int)(argb & 255), c.b, 8) << std::hex << argb;
}

uint32_t PixelAt(int x, int y) {
  uint32_t p = 0;
  EXPECT_EQ(pd_ReadPixels(x, y, 1, 1, &p), 1) << pd_GetError();
  return p;
}

// Reads a PNG as 0xAARRGGBB words; empty when it cannot.
std::vector<uint32_t> ReadPng(const std::string& path, int* w, int* h) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> px;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return px;
  img.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: little-endian 0xAARRGGBB
  px.resize((size_t)img.width * img.height);
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&img);
    px.clear();
    return px;
  }
  *w = (int)img.width;
  *h = (int)img.height;
  return px;
}

// Samples written by the disk driver (interleaved 16-bit, device format).
std::vector<int16_t> ReadPcm(const std::string& path) {
  std::vector<int16_t> pcm;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return pcm;
  int16_t buf[4096];
  size_t n;
  while ((n = fread(buf, 2, 4096, f)) > 0) pcm.insert(pcm.end(), buf, buf + n);
  fclose(f);
  return pcm;
}

// Share of a channel's power at `hz` (Goertzel), 0..1.
double ToneShare(const std::vector<int16_t>& pcm, int channels, int channel, size_t from, size_t frames, double hz,
                 int rate) {
  double w = 2.0 * M_PI * hz / rate, coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0, energy = 0;
  for (size_t i = 0; i < frames; i++) {
    double x = pcm[(from + i) * channels + channel];
    energy += x * x;
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;  // |X(hz)|^2
  // A pure sine of amplitude A over N frames gives |X|^2 = (A N / 2)^2 and
  // energy A^2 N / 2: the share is |X|^2 * 2 / (N * energy).
  return energy > 0 ? power * 2.0 / ((double)frames * energy) : 0.0;
}

// First and last frame whose level passes `level` on any channel; -1 when none.
void LoudSpan(const std::vector<int16_t>& pcm, int channels, int level, long* first, long* last) {
  *first = *last = -1;
  for (size_t i = 0; i < pcm.size(); i++) {
    if (std::abs((int)pcm[i]) < level) continue;
    long f = (long)(i / channels);
    if (*first < 0) *first = f;
    *last = f;
  }
}

// With a display device on the main window (as the game has it), the movie
// is presented through it: its own size, centred, the rest black; the device
// stays open with its current target, and the game's frame can draw again.
TEST_F(MovieAv, PicturesGoThroughTheOpenDisplayDevice) {
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 320, 240), 1);
  ASSERT_EQ(pd_AttachWindow(pw_NativeWindow()), 1) << pd_GetError();
  for (const Rgb& c : kColours) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    pd_Clear(PD_CLEAR_COLOR, 0xFFFFFFFFu, 1.0f, 0, 0, 0, 320, 240);  // the game's last frame
    std::string p = Make("solid.mpg", Solid(c));
    int id = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(id, 0) << err_LastMessage();
    int l, t, r, b;
    ASSERT_EQ(mov_GetPlacement(id, &l, &t, &r, &b), 1);
    ASSERT_EQ(r - l, 160);
    ASSERT_EQ(b - t, 120);
    EXPECT_EQ(mov_Play(id), 1);
    mov_Close(id);
    ASSERT_EQ(pd_IsOpen(), 1);
    EXPECT_EQ(pd_GetTarget(), 0);
    ExpectColour(PixelAt(160, 120), c);
    ExpectColour(PixelAt(l + 4, t + 4), c);
    ExpectColour(PixelAt(r - 5, b - 5), c);
    ExpectColour(PixelAt(5, 5), Rgb{0, 0, 0});            // outside the picture: black
    ExpectColour(PixelAt(l - 4, (t + b) / 2), Rgb{0, 0, 0});
  }
  // The device still draws afterwards.
  pd_Clear(PD_CLEAR_COLOR, 0xFF102030u, 1.0f, 0, 0, 0, 320, 240);
  ExpectColour(PixelAt(160, 120), Rgb{0x10, 0x20, 0x30});
}

// A picture scaled to fill the client area covers it, corners included.
TEST_F(MovieAv, FilledPictureCoversTheClientArea) {
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 400, 300), 1);
  ASSERT_EQ(pd_AttachWindow(pw_NativeWindow()), 1) << pd_GetError();
  const Rgb c = kColours[1];
  std::string p = Make("fill.mpg", Solid(c));
  int id = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, 0, 0, 0, 0, MOV_FILL);
  ASSERT_NE(id, 0) << err_LastMessage();
  EXPECT_EQ(mov_Play(id), 1);
  const int pts[][2] = {{200, 150}, {2, 2}, {397, 2}, {2, 297}, {397, 297}};
  for (const auto& xy : pts) {
    SCOPED_TRACE(testing::Message() << xy[0] << "," << xy[1]);
    ExpectColour(PixelAt(xy[0], xy[1]), c);
  }
}

// Without a device the player presents in the main window itself for the
// movie's length and leaves the window free again; the last picture can be
// written as a PNG.
TEST_F(MovieAv, WithoutADeviceTheMainWindowIsUsedAndReleased) {
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 320, 240), 1);
  ASSERT_EQ(pd_IsOpen(), 0);
  const Rgb c = kColours[2];
  std::string p = Make("own.mpg", Solid(c, 8));
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  EXPECT_EQ(pmv_Run(v, 1, 0, 0, 0, 0), PMV_ENDED);
  EXPECT_EQ(pmv_FramesDecoded(v), 8);
  EXPECT_GT(pmv_FramesShown(v), 0);
  EXPECT_LE(pmv_FramesShown(v), 8);
  EXPECT_EQ(pd_IsOpen(), 0);
  pmv_Close(v);

  std::string png = dir + "/last.png";
  mov_SetLastFramePath(png.c_str());
  int id = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, MOV_FULLSCREEN);
  ASSERT_NE(id, 0) << err_LastMessage();
  EXPECT_EQ(mov_Play(id), 1);
  int w = 0, h = 0;
  std::vector<uint32_t> px = ReadPng(png, &w, &h);
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 120);
  ExpectColour(px[(size_t)60 * w + 80], c);
  // A device made afterwards takes the window as usual.
  EXPECT_EQ(pd_AttachWindow(pw_NativeWindow()), 1) << pd_GetError();
}

// Headless with no window at all: decoded at the movie's pace, nothing shown,
// and the last picture is the one saved (the gradient moves, so the first
// picture would differ).
TEST_F(MovieAv, NoWindowStillDecodesAtPaceAndSavesTheLastPicture) {
  ASSERT_EQ(pw_HasWindow(), 0);
  movie_Desc s;
  s.frames = 15;
  s.fps = 25;
  std::string p = Make("grad.mpg", s);
  std::string three = Make("three.mpg", [] { movie_Desc t; t.frames = 3; return t; }());
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  std::string none = dir + "/none.png";
  EXPECT_EQ(pmv_SaveLastFrame(v, none.c_str()), 0);  // nothing decoded yet
  EXPECT_EQ(access(none.c_str(), F_OK), -1);
  auto t0 = AvClock::now();
  EXPECT_EQ(pmv_Run(v, 1, 0, 0, 0, 0), PMV_ENDED);
  EXPECT_GE(AvSecondsSince(t0), 14 / 25.0 - 0.04);
  EXPECT_EQ(pmv_FramesDecoded(v), 15);
  EXPECT_EQ(pmv_FramesShown(v), 0);
  std::string a = dir + "/a.png", b = dir + "/b.png";
  ASSERT_EQ(pmv_SaveLastFrame(v, a.c_str()), 1) << pmv_Error();
  EXPECT_EQ(pmv_SaveLastFrame(v, (dir + "/no/such/folder/x.png").c_str()), 0);
  pmv_Close(v);
  pmv_Movie* v3 = pmv_Open(three.c_str());
  ASSERT_NE(v3, nullptr);
  EXPECT_EQ(pmv_Run(v3, 0, 0, 0, 0, 0), PMV_ENDED);
  ASSERT_EQ(pmv_SaveLastFrame(v3, b.c_str()), 1) << pmv_Error();
  pmv_Close(v3);
  int wa = 0, ha = 0, wb = 0, hb = 0;
  std::vector<uint32_t> pa_ = ReadPng(a, &wa, &ha), pb = ReadPng(b, &wb, &hb);
  ASSERT_EQ(wa, 160);
  ASSERT_EQ(ha, 120);
  ASSERT_EQ(wb, 160);
  // Picture 14 and picture 2 of the same gradient differ clearly in the centre.
  uint32_t ca = pa_[(size_t)60 * 160 + 80], cb = pb[(size_t)60 * 160 + 80];
  int diff = std::abs((int)(ca >> 16 & 255) - (int)(cb >> 16 & 255)) +
             std::abs((int)(ca >> 8 & 255) - (int)(cb >> 8 & 255)) + std::abs((int)(ca & 255) - (int)(cb & 255));
  EXPECT_GT(diff, 30) << std::hex << ca << " " << cb;
}

// The tone of the movie's sound track is what the device plays: resampled
// from 48000 Hz mono to the device's 44100 Hz stereo, for the movie's length,
// both channels; the player starts the mixer for it and stops it afterwards.
TEST_F(MovieAv, ToneOfTheSoundTrackReachesTheDevice) {
  std::string raw = dir + "/out.raw";
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  std::string p = Make("tone.mpg", Tone(1000, 25));  // one second
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  ASSERT_EQ(pmv_HasSound(v), 1);
  pmv_Close(v);
  ASSERT_EQ(pa_IsStarted(), 0);
  int id = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
  ASSERT_NE(id, 0) << err_LastMessage();
  auto t0 = AvClock::now();
  EXPECT_EQ(mov_Play(id), 1);
  double took = AvSecondsSince(t0);
  EXPECT_EQ(pa_IsStarted(), 0);  // started for the movie and stopped again
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 4.0);

  std::vector<int16_t> pcm = ReadPcm(raw);
  const int rate = 44100, ch = 2;
  long first, last;
  LoudSpan(pcm, ch, 3000, &first, &last);
  ASSERT_GE(first, 0) << "no sound reached the device";
  double seconds = (double)(last - first) / rate;
  EXPECT_NEAR(seconds, 1.0, 0.1);
  // The middle half second: the tone, at the level it was made (0.5 of full
  // scale), on both channels.
  size_t mid = (size_t)(first + last) / 2, n = rate / 2;
  ASSERT_LT((mid + n / 2) * ch, pcm.size());
  for (int c = 0; c < ch; c++) {
    SCOPED_TRACE(c);
    EXPECT_GT(ToneShare(pcm, ch, c, mid - n / 2, n, 1000, rate), 0.9);
    EXPECT_LT(ToneShare(pcm, ch, c, mid - n / 2, n, 1500, rate), 0.02);
    double sum = 0;
    for (size_t i = mid - n / 2; i < mid + n / 2; i++) sum += (double)pcm[i * ch + c] * pcm[i * ch + c];
    EXPECT_NEAR(std::sqrt(sum / n), 0.5 * 32767 / std::sqrt(2.0), 1500);
  }
}

// Escape ends the movie and its sound at once; a mixer the game runs stays
// running, with the movie's share gone.
TEST_F(MovieAv, EscapeStopsTheSoundToo) {
  std::string raw = dir + "/out.raw";
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  ASSERT_EQ(pa_Startup(), 0);
  pa_Output* game = pa_OpenOutput(2, 16, 44100);  // the game's own output keeps the device open
  ASSERT_NE(game, nullptr);
  std::string p = Make("long.mpg", Tone(800, 125, 44100, 2));  // five seconds
  int id = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
  ASSERT_NE(id, 0) << err_LastMessage();
  std::thread presser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    movie_PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  });
  auto t0 = AvClock::now();
  EXPECT_EQ(mov_Play(id), 1);
  double took = AvSecondsSince(t0);
  presser.join();
  EXPECT_LT(took, 3.0);
  EXPECT_EQ(mov_OpenCount(), 0);
  EXPECT_EQ(pa_IsStarted(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pa_Shutdown();

  std::vector<int16_t> pcm = ReadPcm(raw);
  long first, last;
  LoudSpan(pcm, 2, 3000, &first, &last);
  ASSERT_GE(first, 0) << "the tone never played";
  EXPECT_LT((double)(last - first) / 44100, 2.5);     // far from the five seconds
  EXPECT_GT((long)(pcm.size() / 2) - last, 44100 / 5);  // silence after the stop
}

// Which runs hand sound to the mixer: a movie without a sound track, a movie
// with sound while sound is off, and one with sound on.
TEST_F(MovieAv, SoundTrackAndSoundSwitch) {
  movie_Desc silent;
  silent.frames = 10;
  struct Case {
    const char* what;
    movie_Desc desc;
    int sound_on;
    int has_sound;
    int ms;  // sound handed to the mixer
  };
  const Case cases[] = {
      {"no sound track", silent, 1, 0, 0},
      {"sound switched off", Tone(440, 10), 0, 1, 0},
      {"sound on", Tone(440, 10), 1, 1, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string p = Make("case.mpg", c.desc);
    pmv_SetSound(c.sound_on);
    pmv_Movie* v = pmv_Open(p.c_str());
    ASSERT_NE(v, nullptr) << pmv_Error();
    EXPECT_EQ(pmv_HasSound(v), c.has_sound);
    auto t0 = AvClock::now();
    EXPECT_EQ(pmv_Run(v, 0, 0, 0, 0, 0), PMV_ENDED) << pmv_Error();
    EXPECT_GE(AvSecondsSince(t0), 0.3);
    EXPECT_EQ(pmv_FramesDecoded(v), 10);
    if (c.ms == 0) EXPECT_EQ(pmv_SoundMsQueued(v), 0);
    else EXPECT_NEAR(pmv_SoundMsQueued(v), c.ms, 60);
    EXPECT_EQ(pa_IsStarted(), 0);
    pmv_Close(v);
  }
}

// A device that takes no sound (the mixer runs but nothing drains it) does not
// hold the pictures: they follow the wall clock.
TEST_F(MovieAv, StalledDeviceFallsBackToTheWallClock) {
  pa_Shutdown();
  pa_SetDriver("manual");
  ASSERT_EQ(pa_Startup(), 0);
  ASSERT_NE(pa_OpenOutput(2, 16, 44100), nullptr);
  std::string p = Make("stall.mpg", Tone(440, 25));
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  auto t0 = AvClock::now();
  EXPECT_EQ(pmv_Run(v, 0, 0, 0, 0, 0), PMV_ENDED);
  double took = AvSecondsSince(t0);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 3.0);
  EXPECT_EQ(pmv_FramesDecoded(v), 25);
  EXPECT_GT(pmv_SoundMsQueued(v), 500);
  pmv_Close(v);
}

// Pictures keep step with the sound the device has played: a device that
// takes sound at half speed makes the pictures run at half speed too, while
// without sound the same pictures keep the wall clock.
TEST_F(MovieAv, PicturesFollowTheSoundClock) {
  pa_Shutdown();
  pa_SetDriver("manual");
  ASSERT_EQ(pa_Startup(), 0);
  ASSERT_NE(pa_OpenOutput(2, 16, 44100), nullptr);
  std::string p = Make("sync.mpg", Tone(440, 25));  // one second
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  struct Case {
    const char* what;
    int sound;
    double min_s, max_s;
  };
  // The last picture is due at 0.96 s of movie time.
  const Case cases[] = {{"sound at half speed", 1, 1.75, 2.6}, {"no sound", 0, 0.9, 1.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pmv_SetSound(c.sound);
    std::atomic<bool> run{true};
    // The device takes half as much sound as wall time passes, by the clock
    // rather than by its sleeps, which a loaded machine stretches.
    std::thread device([&run] {
      std::vector<int16_t> buf(2 * 4410);
      const auto start = std::chrono::steady_clock::now();
      long long taken = 0;
      while (run) {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long long due = (long long)(wall * 44100 / 2);
        const int n = (int)std::min<long long>(due - taken, 4410);
        if (n > 0) {
          pa_Mix(buf.data(), n);
          taken += n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    int rc = pmv_Run(v, 0, 0, 0, 0, 0);
    run = false;
    device.join();
    EXPECT_EQ(rc, PMV_ENDED);
    EXPECT_EQ(pmv_FramesDecoded(v), 25);
    EXPECT_GE(pmv_LastPictureAt(v), c.min_s);
    EXPECT_LE(pmv_LastPictureAt(v), c.max_s);
  }
  pmv_Close(v);
}

// A sound track that begins later than the pictures (read ahead of its
// time) starts at its own time, and the pictures keep their pace: they
// neither wait for it nor run ahead of it. The device takes sound in real time.
TEST_F(MovieAv, LateSoundTrackStartsOnTimeAndPicturesKeepPace) {
  pa_Shutdown();
  pa_SetDriver("manual");
  ASSERT_EQ(pa_Startup(), 0);
  ASSERT_NE(pa_OpenOutput(2, 16, 44100), nullptr);
  struct Case {
    int start_ms;  // the sound's first packet in the file
  };
  const Case cases[] = {{0}, {1500}, {2500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sound from " << c.start_ms << " ms");
    movie_Desc d = Tone(440, 75, 44100, 2);  // three seconds of pictures
    d.sound_ms = 400;
    d.sound_start_ms = c.start_ms;
    std::string p = Make("late.mpg", d);
    pmv_Movie* v = pmv_Open(p.c_str());
    ASSERT_NE(v, nullptr) << pmv_Error();
    ASSERT_EQ(pmv_HasSound(v), 1);
    std::atomic<bool> run{true};
    std::atomic<long> onset{-1};  // device frame of the first loud sound
    // The onset is judged against the start of the run, not the device
    // thread's own start: on a loaded machine the thread may start a good
    // while before or after the run does.
    const AvClock::time_point t0 = AvClock::now();
    AvClock::time_point run_start;
    std::thread device([&run, &onset, t0] {
      long mixed = 0;
      std::vector<int16_t> buf;
      while (run) {
        long due = (long)(AvSecondsSince(t0) * 44100);
        if (due > mixed) {
          buf.assign((size_t)(due - mixed) * 2, 0);
          pa_Mix(buf.data(), (int)(due - mixed));
          for (size_t i = 0; onset < 0 && i < buf.size(); i++)
            if (std::abs((int)buf[i]) > 3000) onset = mixed + (long)(i / 2);
          mixed = due;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    run_start = AvClock::now();
    int rc = pmv_Run(v, 0, 0, 0, 0, 0);
    run = false;
    device.join();
    EXPECT_EQ(rc, PMV_ENDED);
    EXPECT_EQ(pmv_FramesDecoded(v), 75);
    // The last picture is due at 2.96 s of movie time. Never early; a
    // starved machine (a loaded sanitizer build) may show it a little late,
    // but far less late than waiting for a sound that starts at 1.5 or 2.5 s.
    EXPECT_GE(pmv_LastPictureAt(v), 2.96 - 0.15);
    EXPECT_LE(pmv_LastPictureAt(v), 2.96 + 0.6);
    ASSERT_GE(onset.load(), 0) << "the sound never played";
    const double run_offset = std::chrono::duration<double>(run_start - t0).count();
    EXPECT_NEAR(onset.load() / 44100.0 - run_offset, c.start_ms / 1000.0, 0.12);
    pmv_Close(v);
  }
}

// A movie with sound damaged after its headers, or cut short, plays what is
// left and returns.
TEST_F(MovieAv, DamagedMovieWithSoundReturns) {
  std::string good = Make("good.mpg", Tone(600, 40));
  std::vector<unsigned char> bytes;
  {
    FILE* f = fopen(good.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int ch;
    while ((ch = fgetc(f)) != EOF) bytes.push_back((unsigned char)ch);
    fclose(f);
  }
  ASSERT_GT(bytes.size(), 8192u);
  std::vector<unsigned char> scrambled = bytes;
  for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i++) scrambled[i] = (unsigned char)(i * 131 + 7);
  std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + (long)bytes.size() / 2);
  const std::pair<const char*, std::vector<unsigned char>*> cases[] = {{"scrambled.mpg", &scrambled},
                                                                       {"cut.mpg", &cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string p = dir + "/" + c.first;
    FILE* f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(c.second->data(), 1, c.second->size(), f);
    fclose(f);
    pmv_Movie* v = pmv_Open(p.c_str());
    ASSERT_NE(v, nullptr) << pmv_Error();
    EXPECT_EQ(pmv_Run(v, 0, 0, 0, 0, 0), PMV_ENDED);
    EXPECT_GT(pmv_FramesDecoded(v), 0);
    EXPECT_LE(pmv_FramesDecoded(v), 40);
    pmv_Close(v);
  }
}

}  // namespace

namespace {

// The display's picture call on its own: orientation, placement in client
// coordinates on a back buffer of another size, the border, the current
// target kept, and pictures it refuses.
TEST_F(MovieAv, PresentedPictureLandsUprightInItsRectangle) {
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 320, 240), 1);
  ASSERT_EQ(pd_AttachWindow(pw_NativeWindow()), 1) << pd_GetError();
  ASSERT_EQ(pd_SetMode(640, 480, 0), 1);  // back buffer twice the client size
  // 4 x 4: top half red, bottom half blue, the top-left texel green; rows
  // padded to 6 words.
  std::vector<uint32_t> img(6 * 4, 0xFFFFFFFFu);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) img[(size_t)y * 6 + x] = y < 2 ? 0xFFFF0000u : 0xFF0000FFu;
  img[0] = 0xFF00FF00u;
  // Client rectangle (40, 20) 160 x 120 = back buffer (80, 40) 320 x 240.
  ASSERT_EQ(pd_PresentImage(img.data(), 4, 4, 6 * 4, 40, 20, 160, 120, 0xFF000000u), 1) << pd_GetError();
  ExpectColour(PixelAt(80 + 160, 40 + 30), Rgb{255, 0, 0});     // upper half
  ExpectColour(PixelAt(80 + 160, 40 + 210), Rgb{0, 0, 255});    // lower half
  ExpectColour(PixelAt(80 + 10, 40 + 10), Rgb{0, 255, 0});      // the top-left texel
  ExpectColour(PixelAt(80 + 310, 40 + 230), Rgb{0, 0, 255});    // bottom right
  ExpectColour(PixelAt(40, 20), Rgb{0, 0, 0});                  // border
  ExpectColour(PixelAt(630, 470), Rgb{0, 0, 0});

  // A render target stays current; the picture still goes to the back buffer.
  int tex = pd_TexCreate(16, 16, 1);
  int target = pd_TargetCreate(tex, 16, 16);
  ASSERT_NE(target, 0) << pd_GetError();
  ASSERT_EQ(pd_SetTarget(target), 1);
  pd_Clear(PD_CLEAR_COLOR, 0xFF336699u, 1.0f, 0, 0, 0, 16, 16);
  ASSERT_EQ(pd_PresentImage(img.data(), 4, 4, 6 * 4, 0, 0, 0, 0, 0xFF000000u), 1);  // whole client area
  EXPECT_EQ(pd_GetTarget(), target);
  ExpectColour(PixelAt(8, 8), Rgb{0x33, 0x66, 0x99});  // the target is untouched
  pd_SetTarget(0);
  ExpectColour(PixelAt(320, 100), Rgb{255, 0, 0});
  ExpectColour(PixelAt(320, 400), Rgb{0, 0, 255});
  pd_TargetDestroy(target);
  pd_TexDestroy(tex);

  struct Bad {
    const char* what;
    const void* px;
    int w, h, pitch;
  };
  const Bad bad[] = {{"no pixels", nullptr, 4, 4, 16}, {"no width", img.data(), 0, 4, 16},
                     {"pitch too short", img.data(), 4, 4, 12}, {"pitch not whole words", img.data(), 4, 4, 18},
                     {"too large", img.data(), 9000, 4, 36000}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(pd_PresentImage(b.px, b.w, b.h, b.pitch, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(strncmp(pd_GetError(), "pd_PresentImage", 15), 0) << pd_GetError();
  }
  pd_Close();
  EXPECT_EQ(pd_PresentImage(img.data(), 4, 4, 24, 0, 0, 0, 0, 0), 0);  // no context
}

}  // namespace
