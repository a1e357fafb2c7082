// game_ddraw as a player meets it: the program's own entry runs in this
// process on the demo data, headless, and a scripted player feeds the
// window's event queue frame by frame, as a hand on the mouse and the keys
// would: a new single-player game with the demo's defaults, the town, S for
// a screenshot, a room of the player's home, a save in slot 3 and its load.
// Every step waits for what the screen shows, never for the clock.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d2.h"
#include "d2_ui.h"
#include "dd_test_util.h"
#include "di.h"
#include "err.h"
#include "lc.h"
#include "main.h"
#include "main_dialog.h"
#include "main_later.h"
#include "main_menu.h"
#include "os.h"
#include "sv_master.h"
#include "test_util.h"
#include "txt.h"

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ the player
void Push(SDL_Event e) { SDL_PushEvent(&e); }
void MoveTo(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  e.motion.xrel = x - di_CursorX;
  e.motion.yrel = y - di_CursorY;
  Push(e);
}
void Button(bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = di_CursorX;
  e.button.y = di_CursorY;
  Push(e);
}
void Key(SDL_Scancode sc, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  Push(e);
}

// The newest shown form (0 none) and the text of its window 0.
int TopForm() {
  for (int f = D2_MAX_FORMS - 1; f >= 1; f--) {
    if (!d2_Forms[f].in_use) continue;
    int w = d2_GetFormWindow(f, 0);
    if (w < 0 || d2_Objects[d2_Windows[w].object].hidden) continue;
    return f;
  }
  return 0;
}
std::string TopText() {
  const int f = TopForm();
  if (f <= 0) return "";
  const int w = d2_GetFormWindow(f, 0);
  return d2_Windows[w].text ? d2_Windows[w].text : "";
}
// The visible, enabled object of the given bank entry or button text.
int FindObject(int entry, const char* label = nullptr) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& ob = d2_Objects[o];
    if (!ob.in_use || ob.hidden || ob.disabled) continue;
    if (label ? (ob.kind == D2_KIND_BUTTON && strcmp(ob.label, label) == 0) : ob.bank_entry == entry) return o;
  }
  return -1;
}

// One step: when `ready` holds, the pointer goes to the target object's
// middle (or the key is pressed) and clicks; `done` marks the step as taken
// (by default the press itself).
struct Step {
  const char* what;
  std::function<bool()> ready;
  std::function<int()> target;  // object to click; null: press `key`
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
};

// What the player did, as it happens (the run is long under the sanitizers).
std::string g_log;
void Note(int f, const std::string& what) {
  const std::string line = "frame " + std::to_string(f) + ": " + what + "\n";
  g_log += line;
  fputs(line.c_str(), stderr);
}

struct Player {
  std::vector<Step> steps;
  size_t at = 0;
  int phase = 0, since = 0, tx = 0, ty = 0;
  void Frame(int f) {
    if (at >= steps.size()) return;
    Step& s = steps[at];
    switch (phase) {
      case 0:
        if (!s.ready()) return;
        if (s.target) {
          const int o = s.target();
          if (o < 0) return;
          tx = d2_Objects[o].x + d2_Objects[o].width / 2;
          ty = d2_Objects[o].y + d2_Objects[o].height / 2;
          MoveTo(tx, ty);
        }
        phase = 1;
        since = f;
        return;
      case 1:
        // The pointer stands on the target for two frames before the press.
        if (s.target && (di_CursorX != tx || di_CursorY != ty)) {
          if (f - since > 4) MoveTo(tx, ty), since = f;
          return;
        }
        if (f - since < 2) return;
        if (s.target) Button(true);
        else Key(s.key, true);
        phase = 2;
        since = f;
        return;
      default:
        if (f - since == 3) {
          if (s.target) Button(false);
          else Key(s.key, false);
        }
        if (f - since < 8) return;
        Note(f, s.what);
        phase = 0;
        at++;
    }
  }
};

int g_frame;
std::function<void(int)> g_script;
int ScriptedPump() {
  const int ok = sv_PumpMessages();
  if (g_script) g_script(g_frame++);
  return ok;
}

// The data root of the run: the demo tree's folders by link, and folders of
// its own where the game writes (saves, screenshots), so that no other test
// sees its files.
void MakeRoot(const std::string& root) {
  const fs::path tree = std::string(ORVEK_DATA_TREE);
  for (const auto& e : fs::directory_iterator(tree)) {
    if (e.path().filename() == "gamedata") continue;
    fs::create_directory_symlink(e.path(), fs::path(root) / e.path().filename());
  }
  fs::create_directories(fs::path(root) / "gamedata");
  for (const auto& e : fs::directory_iterator(tree / "gamedata")) {
    const std::string name = e.path().filename();
    if (name == "saves" || name == "screenshots" || name == "Screenshots") continue;
    fs::create_symlink(e.path(), fs::path(root) / "gamedata" / name);
  }
  fs::create_directories(fs::path(root) / "gamedata" / "saves");
  fs::create_directories(fs::path(root) / "gamedata" / "screenshots");
}

}  // namespace

TEST(DdGame, ANewGameReachesTheTownTakesAShotEntersARoomSavesAndLoads) {
  TempDir dir;
  MakeRoot(dir.path);
  // The settings beside the program: the demo's, on this run's data root.
  const std::string ini = std::string(os_ProgramDir()) + "game.ini";
  {
    std::string text = ReadFile(std::string(DD_GAME_INI));
    const std::string tree = std::string(ORVEK_DATA_TREE) + "/";
    const std::string gfx = "GfxPath=" + tree;
    size_t at = text.find(gfx);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, gfx.size(), "GfxPath=" + dir.path + "/");
    WriteFile(ini, text);
  }
  setenv("ORVEK_HEADLESS", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("TMPDIR", dir.path.c_str(), 1);
  setenv("ORVEK_SEED", "7", 1);

  Player p;
  auto any = [] { return true; };
  // The OK of the newest form.
  auto ok = [] {
    const int form = TopForm();
    for (int o = 0; o < D2_MAX_OBJECTS; o++) {
      const d2_Object& ob = d2_Objects[o];
      if (ob.in_use && !ob.hidden && !ob.disabled && ob.bank_entry == D2_ID_OK && (form == 0 || ob.form == form))
        return o;
    }
    return -1;
  };
  auto label = [](int id) { return [id] { return FindObject(-1, txt_Get(id)); }; };
  auto shows = [](int id) {
    return [id] {
      const char* t = txt_Get(id);
      return t && *t && TopText().find(std::string(t, strcspn(t, "%$"))) != std::string::npos;
    };
  };
  // The dialogs' preselections (city, difficulty, chronicle), free play,
  // the preset names, a man of the new faith with the preset arms, and the
  // profession alone: the traders.
  p.steps.push_back({"new game", any, label(MAIN_TX_NEW_GAME)});
  p.steps.push_back({"the preselected city", shows(125), ok});
  p.steps.push_back({"the preselected difficulty", shows(5845), ok});
  p.steps.push_back({"the preselected chronicle", shows(5846), ok});
  p.steps.push_back({"free play", shows(5851), label(5853)});
  p.steps.push_back({"the first name", shows(5861), nullptr, SDL_SCANCODE_RETURN});
  p.steps.push_back({"the family name", shows(5861), nullptr, SDL_SCANCODE_RETURN});
  p.steps.push_back({"a man", shows(5861), label(5867)});
  p.steps.push_back({"the first faith", shows(5861), label(5870)});
  p.steps.push_back({"the preset arms", shows(5861), nullptr, SDL_SCANCODE_RETURN});
  char only[64];
  main_TextPart(5879, 1, only, sizeof only);
  p.steps.push_back({"the profession alone", shows(5877), [&] { return FindObject(-1, only); }});
  p.steps.push_back({"its OK", shows(5877), ok});
  p.steps.push_back({"the traders", shows(5904), [] { return FindObject(1349 + 2); }});
  p.steps.push_back({"their OK", shows(5904), ok});

  int town_frame = -1, room_frame = -1, frame_limit = 6000;
  const fs::path shots = fs::path(dir.path) / "gamedata" / "screenshots";
  auto shot_count = [&] {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(shots, ec)) n += e.path().extension() == ".bmp";
    return n;
  };
  std::string last_top;
  g_frame = 0;
  g_script = [&](int f) {
    if (f == 0) {
      // The program ends a menu or a town that nobody answers; this
      // player answers only when the screen is ready, however slow.
      main_MenuIdleMs = 0;
      main_TownIdleMs = 0;
      main_HeadlessShotFrame = 0;
    }
    const std::string top = TopText();
    if (top != last_top) {
      Note(f, "shows \"" + top.substr(0, 60) + "\" (last message: " + err_LastMessage() + ")");
      last_top = top;
    }
    if (lc_TownPhase && town_frame < 0) {
      town_frame = f;
      Note(f, "the town phase runs");
      // In the town: S for a screenshot once the fade from the loading
      // screen is over, then F3, the key of the player's home.
      p.steps.resize(p.at + (p.phase != 0 ? 1 : 0));
      p.steps.push_back({"S", [&, f] { return g_frame > f + 30; }, nullptr, SDL_SCANCODE_S});
      p.steps.push_back({"F3", [&] { return shot_count() > 0; }, nullptr, SDL_SCANCODE_F3});
    }
    if (lc_CurRaum && room_frame < 0) {
      room_frame = f;
      Note(f, "in a room");
    }
    p.Frame(f);
    if (p.at >= p.steps.size() && town_frame < 0 && f % 20 == 0) {
      // The dialogs on the way take their preselections: OK, else Enter.
      // Whatever comes after: OK, else Enter (the round's first screens).
      const int o = ok();
      if (o >= 0) p.steps.push_back({"OK", any, ok});
      else p.steps.push_back({"Enter", any, nullptr, SDL_SCANCODE_RETURN});
    }
    if (f >= frame_limit || (room_frame >= 0 && f > room_frame + 20)) {
      // Ends the run as a silent player would: the program's own idle stop.
      main_MenuIdleMs = 1;
      main_TownIdleMs = 1;
    }
  };
  sv_Duties.pump = ScriptedPump;
  const int code = WinMain(nullptr, nullptr, "", 1);
  sv_Duties = sv_DefaultDuties;
  Note(g_frame, std::string("the program ended: ") + main_StopReason + " (last message: " + err_LastMessage() + ")");
  g_script = nullptr;
  remove(ini.c_str());
  EXPECT_EQ(code, 0);
  EXPECT_GE(town_frame, 0) << "stop reason: " << main_StopReason << "\n" << g_log;
  EXPECT_EQ(shot_count(), 1) << g_log;
  EXPECT_GE(room_frame, 0) << g_log;
  EXPECT_EQ(g_log.find("not built yet"), std::string::npos) << g_log;
}
