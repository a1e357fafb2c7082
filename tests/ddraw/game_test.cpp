// game_ddraw as a player meets it: the program's own entry runs in this
// process on the demo data, headless, and a scripted player feeds the
// window's event queue frame by frame, as a hand on the mouse and the keys
// would: a new single-player game with the demo's defaults, the town, S for
// a screenshot, a room of the player's home, a save in slot 3 and its load.
// Every step waits for what the screen shows, never for the clock.
#include <SDL.h>

#include <algorithm>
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
#include "d3.h"
#include "d3_mirror6.h"
#include "dd_test_util.h"
#include "dd_vesa.h"
#include "gm_records.h"
#include "di.h"
#include "err.h"
#include "lc.h"
#include "ls.h"
#include "main.h"
#include "main_dialog.h"
#include "main_later.h"
#include "main_menu.h"
#include "mem.h"
#include "menu.h"
#include "os.h"
#include "rs.h"
#include "gm.h"
#include "sv_hover.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "tb.h"
#include "test_util.h"
#include "txt.h"
#include "ui_fio.h"
#include "vfs.h"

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
// Whether a window of the newest form holds the text's fixed part.
bool FormShows(int id) {
  const char* t = txt_Get(id);
  const int f = TopForm();
  if (!t || !*t || f <= 0) return false;
  const std::string fixed(t, strcspn(t, "%$"));
  for (int k = 0; k < 8; k++) {
    const int w = d2_GetFormWindow(f, k);
    if (w >= 0 && d2_Windows[w].text && std::string(d2_Windows[w].text).find(fixed) != std::string::npos) return true;
  }
  return false;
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

// The window object of slot n in the open slot menu (its list is window 1
// of the newest form); -1 none. Slot n stands 130 pixels times n below the
// list's top, scrolled with it; the auto and quick slots have no window
// while their files do not exist, so counting windows would miss them.
int SlotObject(int n) {
  const int form = TopForm();
  const int list = form > 0 ? d2_GetFormWindow(form, 1) : -1;
  if (list < 0) return -1;
  const d2_Window& lw = d2_Windows[list];
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& ob = d2_Objects[o];
    if (!ob.in_use || ob.kind != D2_KIND_WINDOW || ob.parent != list) continue;
    const int offset = ob.y - lw.y + lw.scroll_y;
    if (offset >= 0 && offset / 130 == n) return o;
  }
  return -1;
}
// Slot n's object when its middle shows in the list; else the wheel turns
// the list down a notch (the pointer over it) and -1.
int VisibleSlot(int n) {
  const int o = SlotObject(n);
  const int list = TopForm() > 0 ? d2_GetFormWindow(TopForm(), 1) : -1;
  if (o < 0 || list < 0) return -1;
  const d2_Window& lw = d2_Windows[list];
  const int mid = d2_Objects[o].y + d2_Objects[o].height / 2;
  if (lw.pending_y == 0 && mid > lw.y + 20 && mid < lw.y + lw.height - 20) return o;
  static int wait;
  if (lw.pending_y == 0 && ++wait % 10 == 0) {
    MoveTo(lw.x + lw.width / 2, lw.y + lw.height / 2);
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    SDL_PushEvent(&e);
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
  uint32_t hold_ticks = 0;      // raw ticks the key stays down at least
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
  uint32_t pressed_at = 0;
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
        pressed_at = tb_RealTicks;
        return;
      case 2:
        if (f - since < 3 || (uint32_t)(tb_RealTicks - pressed_at) < s.hold_ticks) return;
        if (s.target) Button(false);
        else Key(s.key, false);
        phase = 3;
        since = f;
        return;
      default:
        if (f - since < 5) return;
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

// The page forms of an open book: surface forms bound to textures.
int BoundPages() {
  int n = 0;
  for (int f = 1; f < D2_MAX_FORMS; f++) {
    const d2_Form& form = d2_Forms[f];
    n += form.in_use && form.surface_form && form.texture_name[0][0] && form.page_background[0];
  }
  return n;
}

// What one run saw.
struct GameRun {
  int code = -1, town_frame = -1, room_frame = -1, saved_frame = -1, loaded_frame = -1, shots = 0;
  int book_frame = -1, book_pages = 0, book_closed_frame = -1;
  uintmax_t shot_bytes = 0;
  int view_colours = 0;  // distinct colours in the 3D view of the shot (up to 200)
  int mirror_frames = 0;  // frames in the room whose view reflected in its wall mirror
  // The save's thumbnail against the room's screenshot brought to its size:
  // the mean difference per channel, the share of pixels within 24 in every
  // channel, and the thumbnail's distinct colours (-1: not read).
  double thumb_mean = -1, thumb_close = -1;
  int thumb_colours = -1;
};

// Reads the thumbnail from slot 3's header and compares it with the
// screenshot, sampled as the display samples its screen for a thumbnail:
// every 2.5th pixel of an 800 wide screen, then 2 x 2 averages.
void CompareThumbnail(const std::string& root, const std::string& shot, GameRun* run) {
  // The program closed its memory and its file tree when it ended.
  const bool opened = !m_IsOpen() && m_Open(1 << 20);
  const bool tree = vfs_init((root + "/").c_str(), 0) == 1;
  t_vfs_file* f = tree ? vfs_Tfopen("gamedata/saves/ORVEK_SAVEGAME_3.SAV", "rb", vfs_root) : nullptr;
  ls_HeaderRec h{};
  memset(menu_Thumbnail, 0, sizeof menu_Thumbnail);
  const bool read = f && ls_ReadHeader(f, &h) == 1;
  if (f) vfs_fclose(f);
  if (tree) vfs_Close(0);
  if (opened) m_Close();
  SDL_Surface* bmp = SDL_LoadBMP(shot.c_str());
  if (!read || !bmp || bmp->w != 800 || bmp->h != 600) {
    if (bmp) SDL_FreeSurface(bmp);
    return;
  }
  const uint8_t* px = static_cast<const uint8_t*>(bmp->pixels);
  auto sample = [&](int c, int r, int k) {   // BGR bytes of the point sample (c, r) of 320 x 240
    const int x = std::min((int)(c * 2.5f), 799), y = std::min((int)(r * 2.5f), 599);
    return (int)px[(size_t)y * bmp->pitch + 3 * x + k];
  };
  double sum = 0;
  int close = 0;
  std::vector<uint16_t> seen;
  for (int y = 0; y < 120; y++)
    for (int x = 0; x < 160; x++) {
      const uint16_t t = menu_Thumbnail[y][x];
      if (seen.size() < 200 && std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
      const int tr = (t >> 11) * 255 / 31, tg = (t >> 5 & 63) * 255 / 63, tb = (t & 31) * 255 / 31;
      const int mine[3] = {tb, tg, tr};
      bool near = true;
      for (int k = 0; k < 3; k++) {
        const int avg = (sample(2 * x, 2 * y, k) + sample(2 * x + 1, 2 * y, k) + sample(2 * x, 2 * y + 1, k) +
                         sample(2 * x + 1, 2 * y + 1, k) + 2) / 4;
        const int d = std::abs(avg - mine[k]);
        sum += d;
        near = near && d <= 24;
      }
      close += near;
    }
  SDL_FreeSurface(bmp);
  // Kept beside the test for a look.
  if (SDL_Surface* t = SDL_CreateRGBSurfaceWithFormatFrom(menu_Thumbnail, 160, 120, 16, 320, SDL_PIXELFORMAT_RGB565)) {
    SDL_SaveBMP(t, "dd_game_thumbnail.bmp");
    SDL_FreeSurface(t);
  }
  run->thumb_mean = sum / (160.0 * 120.0 * 3.0);
  run->thumb_close = close / (160.0 * 120.0);
  run->thumb_colours = (int)seen.size();
  fprintf(stderr, "thumbnail against the room's picture: mean difference %.2f, %.1f%% of pixels close, %d colours\n",
          run->thumb_mean, 100 * run->thumb_close, run->thumb_colours);
}

// The run; `with_save` goes on from the room to the save and the load;
// `book` plays an alchemist instead, goes into the workshop and opens its
// book.
GameRun PlayTheGame(bool with_save, bool book = false) {
  GameRun run;
  g_log.clear();
  TempDir dir;
  MakeRoot(dir.path);
  // The settings beside the program: the demo's, on this run's data root.
  const std::string ini = std::string(os_ProgramDir()) + "game.ini";
  {
    std::string text = ReadFile(std::string(DD_GAME_INI));
    const std::string tree = std::string(ORVEK_DATA_TREE) + "/";
    const std::string gfx = "GfxPath=" + tree;
    size_t at = text.find(gfx);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return run;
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
  if (book) p.steps.push_back({"the alchemists", shows(5904), [] { return FindObject(1349 + 2); }});
  else p.steps.push_back({"the traders", shows(5904), [] { return FindObject(1349 + 2); }});
  p.steps.push_back({"their OK", shows(5904), ok});

  bool left_town = false;
  int mirror_frames = 0;
  int town_frame = -1, room_frame = -1, saved_frame = -1, loaded_frame = -1, frame_limit = 6000, enter_frame = -1;
  bool asked_book = false;
  const fs::path save3 = fs::path(dir.path) / "gamedata" / "saves" / "ORVEK_SAVEGAME_3.SAV";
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
    static std::string last_message;
    if (last_message != err_LastMessage()) {
      last_message = err_LastMessage();
      Note(f, "message: " + last_message);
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
      // S stays down past the key repeat (15 raw ticks), as a slow frame
      // or a slow hand holds it: still one picture.
      p.steps.push_back({"S", [&, f] { return g_frame > f + 30; }, nullptr, SDL_SCANCODE_S, 3 * DI_REPEAT_DELAY});
      if (!book) p.steps.push_back({"F3", [&] { return shot_count() > 0; }, nullptr, SDL_SCANCODE_F3});
    }
    if (book && town_frame >= 0 && shot_count() > 0 && f > town_frame + 100 && enter_frame < 0) enter_frame = f;
    if (book && enter_frame >= 0 && room_frame < 0 && !lc_CurRaum) {
      // The town opens on the alchemist's workshop. As a player does, a
      // click selects the building under the pointer and a double click on
      // the selected building goes in; the clicks of the double click come
      // in consecutive frames, so that a slow frame keeps them within the
      // double-click window. Tried again every 20 frames until in.
      static bool double_click;
      const int k = (f - enter_frame) % 20;
      if (k == 0) MoveTo(400, 330);
      if (k == 6) double_click = sv_HoveredGebaeude && sv_FocusGebaeude == sv_HoveredGebaeude;
      if (k == 6 || (k == 8 && double_click)) Button(true);
      if (k == 7 || (k == 9 && double_click)) Button(false);
      if (k == 10 && double_click) Note(f, "the double click on the workshop");
      // A machine too loaded to keep the two clicks inside the window goes
      // in the way a message's "go there" does, into the workshop's main
      // room: the book, not the double click, is what this run is about.
      if (k == 19 && f >= enter_frame + 100 && sv_FocusGebaeude && !QuickJump.Active) {
        GebaeudeInst* g = sv_FocusGebaeude;
        const ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(g), 1, GM_OK_PROT, g->Hauptraum);
        if (room && sv_EnterGebaeude(g, room->ObjID, "")) Note(f, "the jump into the workshop");
      }
    }
    if (book && enter_frame >= 0) {
      // The book on the workshop's table; once it is open and the camera
      // has come over it, it is looked at and left with the right button.
      if (run.book_frame < 0) {
        if (BoundPages() >= 2) {
          run.book_frame = f;
          Note(f, "the book is open");
        } else if (enter_frame >= 0 && f > enter_frame + 24 && !QuickJump.Active && lc_CurRaum && !asked_book) {
          // The game's own jump to a contact (as a message's "go there"
          // does) clicks the book once the room lists it.
          for (const StatusTextSlot& slot : sv_StatusTexts)
            if (slot.object && strcmp(slot.name, "ob_PERSONALBUCH") == 0) {
              QuickJump.Gebaeude = lc_CurGebaeude ? lc_CurGebaeude : lc_CurObjektGebaeude;
              QuickJump.Raum = lc_CurRaum;
              snprintf(QuickJump.ContactName, sizeof QuickJump.ContactName, "%s", "ob_PERSONALBUCH");
              QuickJump.Active = 1;
              asked_book = true;
              Note(f, "the book clicked");
            }
        }
      } else if (f == run.book_frame + 120) {
        run.book_pages = BoundPages();
        if (dd_LockScreen()) {
          DdWritePng("dd_game_book.png", (const uint16_t*)dd_Screen, 800, 600, dd_PitchPixels, RS_FMT_565);
          dd_UnlockScreen();
        }
      } else if (f > run.book_frame + 120 && run.book_closed_frame < 0 && (f - run.book_frame) % 30 < 6 &&
                 (f - run.book_frame) % 3 == 0) {
        // The right button, again every 30 frames while the book waits
        // for the game to take input again.
        const bool down = (f - run.book_frame) % 30 == 0;
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_RIGHT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = di_CursorX;
        e.button.y = di_CursorY;
        Push(e);
      }
      if (run.book_frame >= 0 && f > run.book_frame + 120 && run.book_closed_frame < 0 && BoundPages() == 0) {
        run.book_closed_frame = f;
        Note(f, "the book is closed");
        main_TownIdleMs = 1;
      }
    }
    // The frame before drew the room's view: its mirror was this frame's.
    if (lc_CurRaum && room_frame >= 0 && d3mir_FrameMirror && strcmp(d3mir_FrameMirror->Name, "spiegel") == 0)
      mirror_frames++;
    // Without the save the run ends once the room's view showed its mirror
    // (or did not in a good while).
    if (!book && !with_save && room_frame >= 0 && (mirror_frames > 0 || f > room_frame + 60)) {
      main_TownIdleMs = 1;
      return;
    }
    if (lc_CurRaum && room_frame < 0) {
      room_frame = f;
      Note(f, "in a room");
      if (book || !with_save) return;
      // Escape opens the in-game menu; its save entry the slot menu, where
      // slot 3 takes an empty description with Enter. Then the same way
      // to the load entry, slot 3 and the question's OK.
      // First a picture of the room, which the save's thumbnail is held
      // against.
      p.steps.resize(p.at + (p.phase != 0 ? 1 : 0));
      p.steps.push_back({"S in the room", [&, f] { return g_frame > f + 10; }, nullptr, SDL_SCANCODE_S});
      p.steps.push_back({"Escape", [&] { return shot_count() >= 2; }, nullptr, SDL_SCANCODE_ESCAPE});
      p.steps.push_back({"save", any, label(6259)});
      p.steps.push_back({"slot 3", [] { return FormShows(6254); }, [] { return VisibleSlot(3); }});
      p.steps.push_back({"Enter", [] { return d2_FocusInput != 0; }, nullptr, SDL_SCANCODE_RETURN});
      p.steps.push_back({"Escape", [&] { return fs::exists(save3) && FindObject(-1, txt_Get(6259)) >= 0; }, nullptr,
                         SDL_SCANCODE_ESCAPE});
    }
    // The town keeps forms of its own (the event bar) on the screen: back in
    // the game is the in-game menu closed.
    if (saved_frame < 0 && fs::exists(save3) && FindObject(-1, txt_Get(6259)) < 0 && lc_TownPhase &&
        !sv_InGameMenuOpen) {
      saved_frame = f;
      Note(f, "saved, back in the game");
      p.steps.push_back({"Escape", [&, f] { return g_frame > f + 10; }, nullptr, SDL_SCANCODE_ESCAPE});
      p.steps.push_back({"load", any, label(6258)});
      p.steps.push_back({"slot 3", [] { return FormShows(6253); }, [] { return VisibleSlot(3); }});
      p.steps.push_back({"yes", [] { return TopForm() > 0 && !FormShows(6253); }, ok});
    }
    if (saved_frame >= 0 && !lc_TownPhase) left_town = true;
    if (left_town && loaded_frame < 0 && lc_TownPhase) {
      loaded_frame = f;
      Note(f, "the town phase of the loaded game runs");
    }
    p.Frame(f);
    if (p.at >= p.steps.size() && town_frame < 0 && f % 20 == 0) {
      // The dialogs on the way take their preselections: OK, else Enter.
      // Whatever comes after: OK, else Enter (the round's first screens).
      const int o = ok();
      if (o >= 0) p.steps.push_back({"OK", any, ok});
      else p.steps.push_back({"Enter", any, nullptr, SDL_SCANCODE_RETURN});
    }
    if (f >= frame_limit || (loaded_frame >= 0 && f > loaded_frame + 20)) {
      // Ends the run as a silent player would: the program's own idle stop.
      main_MenuIdleMs = 1;
      main_TownIdleMs = 1;
      // The screens at a round's end wait for their OK alone.
      if (f >= frame_limit && f % 20 == 0 && p.at >= p.steps.size())
        p.steps.push_back({"Enter", any, nullptr, SDL_SCANCODE_RETURN});
    }
  };
  sv_Duties.pump = ScriptedPump;
  const int code = WinMain(nullptr, nullptr, "", 1);
  sv_Duties = sv_DefaultDuties;
  Note(g_frame, std::string("the program ended: ") + main_StopReason + " (last message: " + err_LastMessage() + ")");
  g_script = nullptr;
  remove(ini.c_str());
  run.code = code;
  run.town_frame = town_frame;
  run.room_frame = room_frame;
  run.saved_frame = saved_frame;
  run.loaded_frame = loaded_frame;
  run.mirror_frames = mirror_frames;
  std::error_code ec;
  // The pictures in the order of their numbers: the town's, then (with the
  // save) the room's, taken just before the in-game menu.
  std::vector<fs::path> bmps;
  for (const auto& e : fs::directory_iterator(shots, ec))
    if (e.path().extension() == ".bmp") bmps.push_back(e.path());
  std::sort(bmps.begin(), bmps.end());
  run.shots = (int)bmps.size();
  if (!bmps.empty()) {
    run.shot_bytes = fs::file_size(bmps[0], ec);
    // Kept beside the test for a look.
    fs::copy_file(bmps[0], "dd_game_town.bmp", fs::copy_options::overwrite_existing, ec);
    if (SDL_Surface* bmp = SDL_LoadBMP(bmps[0].c_str())) {
      std::vector<uint32_t> seen;
      const uint8_t* px = static_cast<const uint8_t*>(bmp->pixels);
      for (int y = 60; y < bmp->h && y < 600 && seen.size() < 200; y += 3)
        for (int x = 0; x < 680 && x < bmp->w && seen.size() < 200; x += 3) {
          const uint8_t* q = px + (size_t)y * bmp->pitch + 3 * x;
          const uint32_t c = (uint32_t)(q[0] & 0xF0) | (uint32_t)(q[1] & 0xF0) << 8 | (uint32_t)(q[2] & 0xF0) << 16;
          if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
      run.view_colours = (int)seen.size();
      SDL_FreeSurface(bmp);
    }
  }
  if (with_save && bmps.size() >= 2 && fs::exists(save3)) {
    fs::copy_file(bmps.back(), "dd_game_room.bmp", fs::copy_options::overwrite_existing, ec);
    CompareThumbnail(dir.path, bmps.back().string(), &run);
  }
  return run;
}

}  // namespace

TEST(DdGame, ANewGameReachesTheTownTakesAShotAndEntersTheHome) {
  const GameRun r = PlayTheGame(false);
  EXPECT_EQ(r.code, 0);
  EXPECT_GE(r.town_frame, 0) << "stop reason: " << main_StopReason << "\n" << g_log;
  // S wrote one 24-bit picture of the 800 x 600 screen: 58 bytes of
  // headers and 600 rows of 2400 bytes; held past the key repeat, it wrote
  // no second.
  EXPECT_EQ(r.shots, 1) << g_log;
  EXPECT_EQ(r.shot_bytes, 1440058u) << g_log;
  EXPECT_GE(r.room_frame, 0) << g_log;
  // The home's living room has a wall mirror, and the room's view shows the
  // room in it.
  EXPECT_GT(r.mirror_frames, 0) << g_log;
}

// The rest of the path: the town's view, the save in slot 3 and its load,
// and nothing on the way that is not built yet.
TEST(DdGame, TheTownShowsAndTheHomeIsSavedInSlotThreeAndLoadedWithoutAPlaceholder) {
  const GameRun r = PlayTheGame(true);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.shots, 2) << "one in the town, one in the room\n" << g_log;
  EXPECT_GE(r.view_colours, 50) << "the view shows more than a plain fill";
  // The thumbnail in the save is the room's screen brought to 160 x 120:
  // the room's view, not a fill; a figure may have moved a little between
  // the picture and the menu.
  EXPECT_GE(r.thumb_colours, 50) << "the thumbnail shows more than a plain fill";
  EXPECT_GE(r.thumb_mean, 0) << "the save's thumbnail was read";
  EXPECT_LE(r.thumb_mean, 6.0);
  EXPECT_GE(r.thumb_close, 0.95);
  EXPECT_GE(r.room_frame, 0) << g_log;
  EXPECT_GE(r.saved_frame, 0) << g_log;
  EXPECT_GE(r.loaded_frame, 0) << g_log;
  EXPECT_EQ(g_log.find("not built yet"), std::string::npos) << g_log;
}

// An alchemist's workshop: its book opens over the table with the page forms on
// its sheets, drawn into the sheets' textures, and closes again.
TEST(DdGame, TheWorkshopsBookOpensWithItsPagesAndCloses) {
  const GameRun r = PlayTheGame(false, true);
  EXPECT_EQ(r.code, 0);
  ASSERT_GE(r.room_frame, 0) << g_log;
  ASSERT_GE(r.book_frame, 0) << g_log;
  EXPECT_GE(r.book_pages, 4) << "every page bound to its sheet's textures\n" << g_log;
  EXPECT_GE(r.book_closed_frame, 0) << g_log;
  EXPECT_EQ(g_log.find("not built yet"), std::string::npos) << g_log;
}
