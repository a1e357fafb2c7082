// The tutorial as a new player meets it: the program's own entry runs in
// this process on the demo data, headless, and a scripted player feeds the
// window's event queue frame by frame. From the main menu's Tutorial entry
// through the chapter choice (chapter 1 alone) into the tutorial town, where
// the player answers each step with what it asks for: Enter on the texts, N,
// the HUD's buttons, a hovered person's card, right clicks out of the
// panels and, on the town map that M opens, the market place. After the
// tutorial's outro the game ends by itself and the menu comes back.
// The player waits for what the game shows, never for the clock; every wait
// is bounded by frames.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "ft.h"
#include "gm.h"
#include "gm_records.h"
#include "he_bar.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "main.h"
#include "main_later.h"
#include "main_menu.h"
#include "ob_landkarte.h"
#include "os.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "test_util.h"
#include "tt.h"
#include "txt.h"

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------ the hand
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
void Button(int b, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = (Uint8)b;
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

std::string TagText(uint32_t t) {
  std::string s(4, ' ');
  for (int i = 0; i < 4; i++) s[i] = (char)(t >> (24 - 8 * i));
  return s;
}
std::string Tag() { return FTStateBlock.step ? TagText(FTStateBlock.step->tag) : "none"; }

// The visible, enabled button with the given text.
int FindButton(const char* label) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& ob = d2_Objects[o];
    if (ob.in_use && !ob.hidden && !ob.disabled && ob.kind == D2_KIND_BUTTON && label && !strcmp(ob.label, label))
      return o;
  }
  return -1;
}
int FindText(int id) { return FindButton(txt_Get(id)); }
bool FormOpen(const char* name) {
  for (int f = 1; f < D2_MAX_FORMS; f++)
    if (d2_Forms[f].in_use && !strcasecmp(d2_Forms[f].name, name)) return true;
  return false;
}
// The OK of the newest form, -1 none.
int OkButton() {
  for (int o = D2_MAX_OBJECTS - 1; o >= 0; o--) {
    const d2_Object& ob = d2_Objects[o];
    if (ob.in_use && !ob.hidden && !ob.disabled && ob.bank_entry == D2_ID_OK) return o;
  }
  return -1;
}

// What the player does next: each act runs once a frame until it says it
// is done. A frame budget bounds the whole run, not a single act.
using Act = std::function<bool(int frame)>;
struct Hand {
  std::vector<Act> acts;
  size_t at = 0;
  int since = -1;
  bool Busy() const { return at < acts.size(); }
  void Frame(int f) {
    if (!Busy()) return;
    if (since < 0) since = f;
    if (acts[at](f - since)) {
      at++;
      since = -1;
    }
  }
  void Wait(int frames) {
    acts.push_back([frames](int n) { return n >= frames; });
  }
  // The pointer to a point found when the act starts, again and again while
  // it is not there (the game scales a motion by the mouse speed).
  // The target is waited for while it is not there.
  void PointAt(std::function<bool(int*, int*)> where) {
    struct Target {
      int x = -1, y = -1, since = -1;
    };
    auto t = std::make_shared<Target>();
    acts.push_back([where, t](int n) {
      if (t->since < 0) {
        if (!where(&t->x, &t->y)) return n > 3000;
        t->since = n;
        MoveTo(t->x, t->y);
        return false;
      }
      if (di_CursorX == t->x && di_CursorY == t->y) return true;
      if ((n - t->since) % 4 == 0) MoveTo(t->x, t->y);
      return n - t->since > 200;
    });
  }
  void PointAtObject(std::function<int()> object) {
    PointAt([object](int* x, int* y) {
      const int o = object();
      if (o < 0) return false;
      *x = d2_Objects[o].x + d2_Objects[o].width / 2;
      *y = d2_Objects[o].y + d2_Objects[o].height / 2;
      return true;
    });
  }
  void Press(int button) {
    acts.push_back([button](int n) {
      if (n == 0) Button(button, true);
      if (n == 3) Button(button, false);
      return n >= 12;  // past the double click
    });
  }
  void Click(std::function<int()> object, int button = SDL_BUTTON_LEFT) {
    PointAtObject(object);
    Wait(2);
    Press(button);
  }
  void Tap(SDL_Scancode sc) {
    acts.push_back([sc](int n) {
      if (n == 0) Key(sc, true);
      if (n == 3) Key(sc, false);
      return n >= 8;
    });
  }
  // The right button held until `until` holds (or a bound), then let go.
  void HoldRight(std::function<bool()> until) {
    acts.push_back([until](int n) {
      if (n == 0) Button(SDL_BUTTON_RIGHT, true);
      if (n >= 3 && (until() || n > 400)) {
        Button(SDL_BUTTON_RIGHT, false);
        return true;
      }
      return false;
    });
    Wait(12);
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
// its own where the game writes, so that no other test sees its files.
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

std::string g_log;
void Note(int f, const std::string& what) {
  const std::string line = "frame " + std::to_string(f) + ": " + what + "\n";
  g_log += line;
  fputs(line.c_str(), stderr);
}

constexpr int TXT_CHANGE_PROFESSION = 6462;  // the privilege's line
constexpr int TXT_FIRST_CHAPTER = 7356, TXT_CHOICE_OK = 7361;
constexpr int MARKET_TYPE = 10, MAP_ICON_BASE = 1082, COMPUTER_MASTER = 5;

// A step's deed: the HUD button that opens its panel (none: the key) and
// the partial goal the hint asks for inside it.
struct Deed {
  const char* tag;
  int* hud_button;
  SDL_Scancode key;
  int partial;          // 7: a person's card held under the right button; 9: the privilege's line
  const char* form;     // the panel's form
};

struct TutorialRun {
  int code = -1;
  int town_frame = -1, ended_frame = -1, menu_again_frame = -1;
  std::vector<std::string> tags, panels, forms;
  std::vector<bool> hints;      // whether a hint's card or line was there
  bool profession_dialog = false, map_opened = false, market_clicked = false;
  int chosen_type = -1;         // the type of the building the map's click chose
  std::string chapters;         // the chapters chosen, one digit each
  bool placeholder = false;     // a step of the way was not built yet
};

TutorialRun PlayTheTutorial() {
  TutorialRun run;
  g_log.clear();
  TempDir dir;
  MakeRoot(dir.path);
  const std::string ini = std::string(os_ProgramDir()) + "game.ini";
  {
    std::string text = ReadFile(std::string(GAME_INI));
    const std::string gfx = "GfxPath=" + std::string(ORVEK_DATA_TREE) + "/";
    const size_t at = text.find(gfx);
    EXPECT_NE(at, std::string::npos) << text;
    if (at == std::string::npos) return run;
    text.replace(at, gfx.size(), "GfxPath=" + dir.path + "/");
    WriteFile(ini, text);
  }
  setenv("ORVEK_HEADLESS", "1", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("TMPDIR", dir.path.c_str(), 1);
  setenv("ORVEK_SEED", "11", 1);

  Hand hand;
  // The menu's Tutorial entry, then the chapter choice: every chapter but
  // the first unticked, and its OK.
  hand.Click([] { return FindText(MAIN_TX_TUTORIAL); });
  for (int id = TXT_FIRST_CHAPTER + 1; id < TXT_FIRST_CHAPTER + FT_CHAPTERS; id++)
    hand.Click([id] { return FormOpen("special\\CHOOSE_MISSION") ? FindText(id) : -1; });
  hand.Click([] { return FindText(TXT_CHOICE_OK); });
  bool choice_done = false;

  Deed deeds[] = {
      {"c1sA", nullptr, SDL_SCANCODE_N, 0, nullptr},
      {"c1sC", &sv_Hud.wappen, SDL_SCANCODE_UNKNOWN, 7, "Special\\Stammbaum"},
      {"c1sD", &sv_Hud.name, SDL_SCANCODE_UNKNOWN, 9, "panel\\privilegien"},
      {"c1sE", &sv_Hud.compare, SDL_SCANCODE_UNKNOWN, 7, "panel\\pcompare4plus6"},
      {"c1sG", &sv_Hud.crest, SDL_SCANCODE_UNKNOWN, 0, "panel\\statistik_stadt"},
      {"c1sH", &sv_Hud.stats, SDL_SCANCODE_UNKNOWN, 0, "Panel\\player_stats"},
      {"c1sI", &sv_Hud.inventory, SDL_SCANCODE_UNKNOWN, 0, "panel\\inventory_2"},
      {"c1sJ", nullptr, SDL_SCANCODE_M, 0, "Misc\\Landkarte2"},
  };
  std::string opened, hinted, last_message, last_tag;
  int base_depth = -1;   // the town loop's depth on the master stack
  int scrolls = 0;       // the map's scroll steps
  const int frame_limit = 20000;
  g_frame = 0;
  g_script = [&](int f) {
    if (f == 0) {
      // The program ends a menu or a town that nobody answers; this player
      // answers only when the screen is ready, however slow.
      main_MenuIdleMs = 0;
      main_TownIdleMs = 0;
      main_HeadlessShotFrame = 0;
    }
    if (last_message != err_LastMessage()) {
      last_message = err_LastMessage();
      Note(f, "message: " + last_message);
    }
    if (strstr(last_message.c_str(), "not built yet")) run.placeholder = true;
    if (run.market_clicked && run.chosen_type < 0 && !FormOpen("Misc\\Landkarte2")) {
      // The chooser has closed with the building it hands back.
      run.chosen_type = ob_LandkarteChoice.building ? gm_GebTyp(ob_LandkarteChoice.building) : 0;
      Note(f, "the map chose a building of type " + std::to_string(run.chosen_type));
    }
    if (FTStateBlock.step && Tag() != last_tag) {
      last_tag = Tag();
      run.tags.push_back(last_tag);
      Note(f, "step " + last_tag);
    }
    if (!choice_done && hand.at >= hand.acts.size()) {
      choice_done = true;
      for (int32_t c : FTChapterFlags) run.chapters += std::to_string(c);
      Note(f, "the chapter choice is done: chapters " + run.chapters);
    }
    if (lc_TownPhase && run.town_frame < 0) {
      run.town_frame = f;
      Note(f, "the town phase runs");
    }
    if (run.town_frame >= 0 && run.ended_frame < 0 && !lc_TownPhase) {
      run.ended_frame = f;
      Note(f, "the town phase ended at step " + Tag() + " (running " + std::to_string(FTRunning) + ")");
    }
    if (run.ended_frame >= 0 && run.menu_again_frame < 0 && FindText(MAIN_TX_TUTORIAL) >= 0) {
      run.menu_again_frame = f;
      Note(f, "the main menu is back");
      main_MenuIdleMs = 1;  // the program's own idle stop ends it
    }
    if (f >= frame_limit) {
      main_MenuIdleMs = 1;
      main_TownIdleMs = 1;
    }
    hand.Frame(f);
    if (hand.Busy() || run.ended_frame >= 0) return;
    if (!lc_TownPhase) {
      // The screens before the town take their preselections.
      if (choice_done && f % 20 == 0) {
        if (OkButton() >= 0) hand.Click(OkButton);
        else hand.Tap(SDL_SCANCODE_RETURN);
      }
      return;
    }
    if (base_depth < 0) base_depth = sv_MasterDepth;
    const TutorialStep* st = FTStateBlock.step;
    if (!st) return;
    const std::string tag = Tag();
    const int ex = FTStateBlock.exec_state, goal = FTStateBlock.goal_state;
    const bool in_panel = sv_MasterDepth > base_depth;
    if (f % 200 == 0)
      Note(f, "at " + tag + ": exec " + std::to_string(ex) + ", goal " + std::to_string(goal) + ", depth " +
                  std::to_string(sv_MasterDepth) + " over " + std::to_string(base_depth) + ", entry selected " +
                  std::to_string(he_BarSelected != nullptr) + ", forms" + [] {
                    std::string names;
                    for (int k = 1; k < D2_MAX_FORMS; k++)
                      if (d2_Forms[k].in_use) names += std::string(" ") + d2_Forms[k].name;
                    return names;
                  }());
    if (ex == FTViewing || ex == FTReviewing) return hand.Tap(SDL_SCANCODE_RETURN);
    const int cont = FTStateBlock.continue_button;
    if (cont >= 0 && d2_Objects[cont].in_use && !d2_Objects[cont].hidden)
      return hand.Click([cont] { return cont; });
    if (FormOpen("Misc\\Landkarte2")) {
      run.map_opened = true;
      if (run.market_clicked) return hand.Wait(1);
      // The market place's icon on the plan: scrolled into the map's view
      // with the arrow keys, then clicked.
      GebaeudeInst* market = gm_FindFirstGebaeude(1, GM_GK_TYPE, MARKET_TYPE);
      if (!market) {
        Note(f, "no market place in the town");
        return hand.Tap(SDL_SCANCODE_M);
      }
      int icon = -1;
      for (int o = 0; o < D2_MAX_OBJECTS && icon < 0; o++)
        if (d2_Objects[o].in_use && d2_Objects[o].button && d2_Objects[o].bank_entry == MAP_ICON_BASE + market->Prot)
          icon = o;
      if (icon < 0) {
        Note(f, "the market place has no icon that takes a click");
        return hand.Tap(SDL_SCANCODE_M);
      }
      const d2_Object& o = d2_Objects[icon];
      const d2_Window* w =
          o.parent >= 0 && o.parent < D2_MAX_WINDOWS && d2_Windows[o.parent].in_use ? &d2_Windows[o.parent] : nullptr;
      const int cx = o.x + o.width / 2, cy = o.y + o.height / 2;
      if (w && scrolls++ < 400) {
        SDL_Scancode sc = SDL_SCANCODE_UNKNOWN;
        if (cy < w->y + 16) sc = SDL_SCANCODE_UP;
        else if (cy > w->y + w->height - 16) sc = SDL_SCANCODE_DOWN;
        else if (cx < w->x + 16) sc = SDL_SCANCODE_LEFT;
        else if (cx > w->x + w->width - 16) sc = SDL_SCANCODE_RIGHT;
        if (sc != SDL_SCANCODE_UNKNOWN) {
          hand.acts.push_back([sc](int n) {
            if (n == 0) Key(sc, true);
            if (n == 6) Key(sc, false);
            return n >= 8;
          });
          return;
        }
      }
      run.market_clicked = true;
      Note(f, "the market place on the map");
      return hand.Click([icon] { return icon; });
    }
    if (in_panel) {
      if (FormOpen("privillegien\\berufwechseln")) run.profession_dialog = true;
      if (run.forms.size() < run.panels.size()) {
        std::string found = "none";
        for (const Deed& d : deeds)
          if (tag == d.tag && d.form && FormOpen(d.form)) found = d.form;
        run.forms.push_back(found);
      }
      if (goal == FTBeginScript || goal == FTIdleScript || goal == FTEndScript) return hand.Wait(1);
      for (const Deed& d : deeds) {
        if (tag != d.tag || !d.partial || hinted == tag) continue;
        hinted = tag;
        if (d.partial == 9) {
          // The privilege's line opens the profession dialog; right clicks
          // close it and then the panel.
          char label[512];
          io_TextToBuffer(label, TXT_CHANGE_PROFESSION);
          const int line = FindButton(label);
          run.hints.push_back(line >= 0);
          if (line >= 0) hand.Click([line] { return line; });
          return;
        }
        // The person's card under the pointer, held with the right button
        // until its tooltip has told the tutorial.
        // The family tree's step wants the player's own card, the
        // comparison's the arms of a computer master.
        const bool own = tag == "c1sC";
        int card = -1;
        for (int o = 0; o < D2_MAX_OBJECTS && card < 0 && tt_ObjectRecord; o++) {
          if (!d2_Objects[o].in_use || d2_Objects[o].hidden) continue;
          const PlayerRecord* rec = static_cast<const PlayerRecord*>(tt_ObjectRecord(o));
          if (!rec) continue;
          if (own ? rec == he_CurrentPlayer() : rec->Kind == COMPUTER_MASTER) card = o;
        }
        run.hints.push_back(card >= 0);
        if (card < 0) return;
        const int events = FTStateBlock.events;
        const int goal_before = FTStateBlock.goal_state;
        hand.PointAtObject([card] { return card; });
        hand.Wait(2);
        hand.HoldRight([events, goal_before] {
          return FTStateBlock.events != events || FTStateBlock.goal_state != goal_before;
        });
        return;
      }
      hand.Press(SDL_BUTTON_RIGHT);
      return;
    }
    if (ex != FTIdle || opened == tag) return;
    for (const Deed& d : deeds) {
      if (tag != d.tag) continue;
      opened = tag;
      Note(f, std::string("the deed of ") + d.tag);
      if (!d.hud_button) return hand.Tap(d.key);
      run.panels.push_back(tag);
      const int* b = d.hud_button;
      return hand.Click([b] { return *b; });
    }
  };
  sv_Duties.pump = ScriptedPump;
  run.code = WinMain(nullptr, nullptr, "", 1);
  sv_Duties = sv_DefaultDuties;
  Note(g_frame, std::string("the program ended: ") + main_StopReason + " (last message: " + err_LastMessage() + ")");
  g_script = nullptr;
  remove(ini.c_str());
  return run;
}

}  // namespace

TEST(TutorialGame, FromTheMainMenuChapterOneRunsToItsOutroAndTheGameEnds) {
  const TutorialRun r = PlayTheTutorial();
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.chapters, "10000") << "chapter 1 alone";
  ASSERT_GE(r.town_frame, 0) << "stop reason: " << main_StopReason << "\n" << g_log;
  const std::vector<std::string> want = {"INTR", "ntr1", "c1sA", "c1sC", "c1sD", "c1sE", "c1sF",
                                         "c1sG", "c1sH", "c1sI", "c1sJ", "utr1", "OUTR"};
  EXPECT_EQ(r.tags, want) << g_log;
  const std::vector<std::string> want_panels = {"c1sC", "c1sD", "c1sE", "c1sG", "c1sH", "c1sI"};
  EXPECT_EQ(r.panels, want_panels) << g_log;
  const std::vector<std::string> want_forms = {"Special\\Stammbaum",     "panel\\privilegien",
                                               "panel\\pcompare4plus6", "panel\\statistik_stadt",
                                               "Panel\\player_stats",   "panel\\inventory_2"};
  EXPECT_EQ(r.forms, want_forms) << "the HUD's buttons opened their panels\n" << g_log;
  EXPECT_EQ(r.hints, (std::vector<bool>{true, true, true}))
      << "the player's card in the tree, the privilege's line, the other person's arms\n" << g_log;
  EXPECT_TRUE(r.profession_dialog) << "the line opened the profession dialog";
  EXPECT_TRUE(r.map_opened) << "M opened the town map";
  EXPECT_TRUE(r.market_clicked) << "the market place was clicked on the map";
  EXPECT_EQ(r.chosen_type, MARKET_TYPE) << "the map handed the market place back";
  EXPECT_FALSE(r.placeholder) << g_log;
  EXPECT_GE(r.ended_frame, 0) << "the game ended by itself\n" << g_log;
  EXPECT_GE(r.menu_again_frame, 0) << "the main menu came back after the game\n" << g_log;
  EXPECT_EQ(FTRunning, 0) << "the tutorial stopped with its game";
}
