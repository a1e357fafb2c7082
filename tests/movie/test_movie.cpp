#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "err.h"
#include "mov.h"
#include "movie_maker.h"
#include "pmv.h"
#include "pw.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

class MovieTest : public ::testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    setenv("ORVEK_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(pw_Init(), 1);
    char tmpl[] = "/tmp/movie_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    mov_Startup();
  }
  void TearDown() override {
    mov_Shutdown();
    if (pw_HasWindow()) pw_DestroyWindow();
    std::string cmd = "rm -rf '" + dir + "'";
    (void)system(cmd.c_str());
  }
  std::string Make(const char* name, int frames, int fps = 25, int w = 160, int h = 120) {
    std::string p = dir + "/" + name;
    EXPECT_EQ(movie_Make(p.c_str(), frames, fps, w, h), 1);
    return p;
  }
  std::string Write(const char* name, const std::vector<unsigned char>& bytes) {
    std::string p = dir + "/" + name;
    FILE* f = fopen(p.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    return p;
  }
  static std::vector<unsigned char> Read(const std::string& p) {
    std::vector<unsigned char> v;
    FILE* f = fopen(p.c_str(), "rb");
    if (!f) return v;
    int c;
    while ((c = fgetc(f)) != EOF) v.push_back((unsigned char)c);
    fclose(f);
    return v;
  }
};

// A movie in the player's own window plays every picture at its pace, then
// mov_Play returns 1 and the movie is closed.
TEST_F(MovieTest, PlaysToItsEndAtItsOwnPace) {
  std::string p = Make("intro.mpg", 12, 25);
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr) << pmv_Error();
  int w = 0, h = 0;
  pmv_Size(v, &w, &h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_EQ(pmv_Run(v, 0, 0, 0, 0, 0), PMV_ENDED);
  EXPECT_EQ(pmv_FramesDecoded(v), 12);
  // A second run starts again from the first picture.
  EXPECT_EQ(pmv_Run(v, 0, 0, 0, 0, 0), PMV_ENDED);
  EXPECT_EQ(pmv_FramesDecoded(v), 12);
  pmv_Close(v);

  int id = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, MOV_FULLSCREEN);
  ASSERT_EQ(id, 666) << err_LastMessage();
  EXPECT_EQ(mov_OpenCount(), 1);
  auto t0 = Clock::now();
  EXPECT_EQ(mov_Play(id), 1);
  // 12 pictures at 25 per second: the last is due 0.44 s after the first.
  EXPECT_GE(SecondsSince(t0), 0.40);
  EXPECT_EQ(mov_OpenCount(), 0);
  EXPECT_EQ(mov_Play(id), 0);
}

// A movie in the caller's window stays open after playing.
TEST_F(MovieTest, PlaysIntoTheMainWindow) {
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 320, 240), 1);
  std::string p = Make("win.mpg", 6, 25);
  int id = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, 0, 0, 0, 0, MOV_FILL);
  ASSERT_NE(id, 0) << err_LastMessage();
  EXPECT_EQ(mov_Play(id), 1);
  EXPECT_EQ(mov_OpenCount(), 1);  // the caller's window keeps its movie open
  EXPECT_EQ(mov_Close(id), 1);
  EXPECT_EQ(mov_Close(id), 0);
}

// Space or Escape injected while the movie plays stops it at once.
TEST_F(MovieTest, StopKeyEndsTheMovieEarly) {
  struct Key { SDL_Keycode key; SDL_Scancode sc; };
  const Key keys[] = {{SDLK_ESCAPE, SDL_SCANCODE_ESCAPE}, {SDLK_SPACE, SDL_SCANCODE_SPACE}};
  std::string p = Make("long.mpg", 250, 25);  // ten seconds
  for (const Key& k : keys) {
    SCOPED_TRACE(SDL_GetKeyName(k.key));
    pmv_Movie* v = pmv_Open(p.c_str());
    ASSERT_NE(v, nullptr) << pmv_Error();
    std::thread presser([k] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      movie_PushKey(k.key, k.sc);
    });
    auto t0 = Clock::now();
    int rc = pmv_Run(v, 0, 0, 0, 0, 0);
    double took = SecondsSince(t0);
    presser.join();
    EXPECT_EQ(rc, PMV_STOPPED);
    EXPECT_LT(took, 5.0);
    EXPECT_GT(pmv_FramesDecoded(v), 0);
    EXPECT_LT(pmv_FramesDecoded(v), 250);
    pmv_Close(v);
  }

  // Through the player: Escape in its own window, mov_Play returns 1, closed.
  int id = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
  ASSERT_NE(id, 0) << err_LastMessage();
  std::thread presser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    movie_PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  });
  auto t0 = Clock::now();
  EXPECT_EQ(mov_Play(id), 1);
  double took = SecondsSince(t0);
  presser.join();
  EXPECT_LT(took, 5.0);
  EXPECT_EQ(mov_OpenCount(), 0);
}

// Other keys do not stop a movie (the player takes every key-down while it plays).
TEST_F(MovieTest, OtherKeysDoNotStop) {
  std::string p = Make("short.mpg", 8, 25);
  pmv_Movie* v = pmv_Open(p.c_str());
  ASSERT_NE(v, nullptr);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  movie_PushKey(SDLK_a, SDL_SCANCODE_A);
  movie_PushKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  EXPECT_EQ(pmv_Run(v, 0, 0, 0, 0, 0), PMV_ENDED);
  EXPECT_EQ(pmv_FramesDecoded(v), 8);
  pmv_Close(v);
}

// Files that are no movie give a clear error from mov_Open and leave nothing open.
TEST_F(MovieTest, BadFilesGiveAClearError) {
  std::string good = Make("good.mpg", 10, 25);
  std::vector<unsigned char> bytes = Read(good);
  ASSERT_GT(bytes.size(), 64u);
  std::vector<unsigned char> garbage(4096);
  for (size_t i = 0; i < garbage.size(); i++) garbage[i] = (unsigned char)(i * 2654435761u >> 13);
  struct Case { const char* name; std::vector<unsigned char> bytes; };
  const Case cases[] = {
      {"empty.mpg", {}},
      {"garbage.mpg", garbage},
      {"text.mpg", std::vector<unsigned char>{'n', 'o', ' ', 'm', 'o', 'v', 'i', 'e', '\n'}},
      {"head.mpg", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = Write(c.name, c.bytes);
    EXPECT_EQ(mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(strncmp(err_LastMessage(), "mov_Open", 8), 0) << err_LastMessage();
    EXPECT_NE(strstr(err_LastMessage(), c.name), nullptr) << err_LastMessage();
    EXPECT_EQ(mov_OpenCount(), 0);
  }
  std::string missing = dir + "/missing.mpg";
  EXPECT_EQ(mov_Open(missing.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_NE(strstr(err_LastMessage(), "missing.mpg"), nullptr) << err_LastMessage();
  EXPECT_EQ(mov_Play(0), 0);
  // The failures used no ids.
  EXPECT_EQ(mov_Open(good.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0), 666);
}

// Movie paths come as the data tree writes them: backslashes and any letter
// case find the file on disk; a name that matches nothing still fails.
TEST_F(MovieTest, PathsAreResolvedLikeTheDataTree) {
  std::string sub = dir + "/Movies";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  ASSERT_EQ(movie_Make((sub + "/Intro.mpg").c_str(), 3, 25, 160, 120), 1);
  struct Case {
    std::string path;
    int opens;
  };
  const Case cases[] = {
      {dir + "/Movies/Intro.mpg", 1},
      {dir + "\\Movies\\Intro.mpg", 1},
      {dir + "/MOVIES/intro.MPG", 1},
      {dir + "\\movies\\INTRO.mpg", 1},
      {dir + "\\movies\\outro.mpg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int id = mov_Open(c.path.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(id != 0, c.opens == 1) << err_LastMessage();
    if (id) {
      EXPECT_EQ(mov_Play(id), 1);
    }
    EXPECT_EQ(mov_OpenCount(), 0);
  }
}

// A movie damaged after its headers opens, and playing it returns without
// crashing or reading out of bounds; the pictures before the damage show.
TEST_F(MovieTest, DamagedOrTruncatedMovieReturns) {
  std::string good = Make("good.mpg", 40, 50);
  std::vector<unsigned char> bytes = Read(good);
  ASSERT_GT(bytes.size(), 4096u);
  std::vector<unsigned char> scrambled = bytes;
  for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; i++) scrambled[i] = (unsigned char)(i * 131 + 7);
  std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + bytes.size() / 2);
  const std::pair<const char*, std::vector<unsigned char>*> cases[] = {{"scrambled.mpg", &scrambled}, {"cut.mpg", &cut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string p = Write(c.first, *c.second);
    pmv_Movie* v = pmv_Open(p.c_str());
    ASSERT_NE(v, nullptr) << pmv_Error();
    int rc = pmv_Run(v, 0, 0, 0, 0, 0);
    EXPECT_EQ(rc, PMV_ENDED);
    EXPECT_GT(pmv_FramesDecoded(v), 0);
    EXPECT_LT(pmv_FramesDecoded(v), 40 + 1);
    pmv_Close(v);
  }
}

// Moves the time stamps of the `nth` video packet header that carries them
// `seconds` away (markers kept valid, as a damaged muxer would write them).
// 1 when such a header was found.
int ShiftVideoTimestamp(std::vector<unsigned char>& b, int nth, double seconds) {
  const int64_t shift = (int64_t)(seconds * 90000);
  for (size_t i = 0; i + 6 < b.size(); i++) {
    if (!(b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && b[i + 3] == 0xE0)) continue;
    size_t at = i + 6;
    while (at < b.size() && b[at] == 0xFF) at++;               // stuffing
    if (at < b.size() && (b[at] & 0xC0) == 0x40) at += 2;       // buffer size
    if (at + 5 > b.size() || (b[at] & 0xE0) != 0x20) continue;  // no time stamp
    if (nth-- > 0) continue;
    int stamps = (b[at] & 0x10) ? 2 : 1;                        // PTS, and DTS
    for (int k = 0; k < stamps && at + 5 <= b.size(); k++, at += 5) {
      int64_t v = (int64_t)((b[at] >> 1) & 7) << 30 | (int64_t)b[at + 1] << 22 | (int64_t)(b[at + 2] >> 1) << 15 |
                  (int64_t)b[at + 3] << 7 | (b[at + 4] >> 1);
      v = (v + shift) & ((1LL << 33) - 1);
      b[at] = (unsigned char)((b[at] & 0xF1) | ((v >> 29) & 0x0E));
      b[at + 1] = (unsigned char)(v >> 22);
      b[at + 2] = (unsigned char)(((v >> 14) & 0xFE) | 1);
      b[at + 3] = (unsigned char)(v >> 7);
      b[at + 4] = (unsigned char)(((v << 1) & 0xFE) | 1);
    }
    return 1;
  }
  return 0;
}

// A picture whose time stamp leaps far ahead (or back) is taken as the next
// picture: the movie neither freezes on it nor loses its pace.
TEST_F(MovieTest, LeapingTimestampDoesNotFreezeThePicture) {
  std::string good = Make("leap.mpg", 50, 25);  // two seconds
  const std::vector<unsigned char> bytes = Read(good);
  const double leaps[] = {100.0, 12.0, -60.0};
  for (double leap : leaps) {
    SCOPED_TRACE(leap);
    std::vector<unsigned char> b = bytes;
    ASSERT_EQ(ShiftVideoTimestamp(b, 10, leap), 1);  // half-way
    std::string p = Write("leapt.mpg", b);
    pmv_Movie* v = pmv_Open(p.c_str());
    ASSERT_NE(v, nullptr) << pmv_Error();
    auto t0 = Clock::now();
    EXPECT_EQ(pmv_Run(v, 0, 0, 0, 0, 0), PMV_ENDED);
    double took = SecondsSince(t0);
    EXPECT_GE(took, 1.6);
    EXPECT_LT(took, 3.5);
    EXPECT_GE(pmv_FramesDecoded(v), 48);
    pmv_Close(v);
  }
}

// Ids count up from 666 after mov_Startup, also past closed movies; unknown ids fail.
TEST_F(MovieTest, IdsCountUpFromStartup) {
  std::string p = Make("a.mpg", 3, 25);
  int a = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(a, 666);
  EXPECT_EQ(mov_Close(a), 1);
  int b = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
  int c = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(b, 667);
  EXPECT_EQ(c, 668);
  EXPECT_EQ(mov_OpenCount(), 2);
  EXPECT_EQ(mov_Close(a), 0);
  EXPECT_EQ(mov_Close(12345), 0);
  EXPECT_EQ(mov_Close(0), 0);
  // Closing the middle of the list keeps the others reachable.
  int d = mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(mov_Close(c), 1);
  EXPECT_EQ(mov_GetPlacement(b, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(mov_GetPlacement(d, nullptr, nullptr, nullptr, nullptr), 1);
  mov_Close();
  EXPECT_EQ(mov_OpenCount(), 0);
  mov_Startup();
  EXPECT_EQ(mov_Open(p.c_str(), nullptr, nullptr, 0, 0, 0, 0, 0), 666);
}

// Placement of a 160 x 120 picture in a 640 x 480 client area.
TEST_F(MovieTest, PlacementFollowsTheFlags) {
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 640, 480), 1);
  int cw = 0, ch = 0;
  pw_GetClientSize(&cw, &ch);
  ASSERT_EQ(cw, 640);
  ASSERT_EQ(ch, 480);
  std::string p = Make("p.mpg", 2, 25, 160, 120);
  struct Case { int x, y, w, h, flags, l, t, r, b; };
  const Case cases[] = {
      {10, 20, 320, 0, 0, 240, 180, 400, 300},                  // no height: own size, centred
      {0, 0, 0, 0, 0, 240, 180, 400, 300},                      // nothing given: the same
      {0, 0, 0, 0, MOV_FILL, 0, 0, 640, 480},                   // fill the client area
      {0, 0, 0, 0, MOV_FILL | MOV_ASPECT, 0, 0, 640, 480},      // 4:3 in 4:3
      {10, 20, 320, 100, 0, 10, 20, 330, 120},                  // as given
      {10, 20, 320, 100, MOV_ASPECT, 10, 20, 330, 260},         // height from width
      {10, 20, 320, 100, MOV_CENTER, 160, 190, 480, 290},       // centred
      {10, 20, 320, 100, MOV_CENTER | MOV_ASPECT, 160, 120, 480, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " flags " << c.flags);
    int id = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, c.x, c.y, c.w, c.h, c.flags);
    ASSERT_NE(id, 0) << err_LastMessage();
    int l, t, r, b;
    ASSERT_EQ(mov_GetPlacement(id, &l, &t, &r, &b), 1);
    EXPECT_EQ(l, c.l);
    EXPECT_EQ(t, c.t);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(b, c.b);
    mov_Close(id);
  }
  // A wide client area: fill with aspect centres the picture vertically.
  pw_SetClientSize(640, 600);
  int id = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, 0, 0, 0, 0, MOV_FILL | MOV_ASPECT);
  int l, t, r, b;
  ASSERT_EQ(mov_GetPlacement(id, &l, &t, &r, &b), 1);
  pw_GetClientSize(&cw, &ch);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, cw);
  EXPECT_EQ(b - t, cw * 120 / 160);
  EXPECT_EQ(t, (ch - cw * 120 / 160) / 2);
}

// A handle that is not the main window is refused.
TEST_F(MovieTest, BadWindowIsRefused) {
  std::string p = Make("w.mpg", 2, 25);
  int dummy = 0;
  EXPECT_EQ(mov_Open(p.c_str(), &dummy, nullptr, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(strncmp(err_LastMessage(), "mov_Open", 8), 0) << err_LastMessage();
  EXPECT_NE(strstr(err_LastMessage(), "w.mpg"), nullptr);
  EXPECT_EQ(mov_OpenCount(), 0);
}

// A movie in the caller's window with notification: the completion event is
// posted to the window, and the movie's window procedure closes the movie.
TEST_F(MovieTest, CompletionIsNotifiedToTheWindow) {
  ASSERT_EQ(pw_CreateWindow("movie", 1, 0, 0, 320, 240), 1);
  pw_SetWndProc(mov_WindowProc);
  std::string p = Make("n.mpg", 4, 25);
  int quiet = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, 0, 0, 0, 0, 0);
  int id = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, 0, 0, 0, 0, MOV_NOTIFY);
  ASSERT_NE(id, 0);
  EXPECT_EQ(mov_GetEvent(id, nullptr, nullptr), 0);
  EXPECT_EQ(mov_Play(quiet), 1);
  EXPECT_EQ(mov_GetEvent(quiet, nullptr, nullptr), MOV_EVENT_COMPLETE);
  EXPECT_EQ(mov_GetEvent(quiet, nullptr, nullptr), 0);  // taken
  EXPECT_EQ(mov_Play(id), 1);
  int seen = 0;
  pw_Msg m;
  while (pw_PeekMessage() && pw_GetMessage(&m)) {
    if (m.msg == MOV_MSG_EVENT) {
      EXPECT_EQ(m.lparam, id);
      seen++;
      pw_DispatchMessage(&m);
    }
  }
  EXPECT_EQ(seen, 1);  // only the movie that asked for it
  EXPECT_EQ(mov_Close(id), 0);  // closed by the window procedure
  EXPECT_EQ(mov_Close(quiet), 1);
  // Destroying the window closes every movie shown in it.
  int again = mov_Open(p.c_str(), pw_NativeWindow(), nullptr, 0, 0, 0, 0, 0);
  ASSERT_NE(again, 0);
  mov_WindowProc(PW_MSG_DESTROY, 0, 0);
  EXPECT_EQ(mov_OpenCount(), 0);
  pw_SetWndProc(nullptr);
}

}  // namespace
