// The save and load menus on the frame step, driven by input events: a save
// into slot 3 with a typed description, the slot list that shows its
// picture and summary, the load that takes it back, and the saves that
// refuse to overwrite or cannot be written.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "cm.h"
#include "d2.h"
#include "d2_internal.h"
#include "di.h"
#include "err.h"
#include "auf_internal.h"
#include "auf_need_pop.h"
#include "auf.h"
#include "sv_view.h"
#include "frame_test_util.h"
#include "gm.h"
#include "io.h"
#include "ls.h"
#include "lc.h"
#include "ls_world.h"
#include "main.h"
#include "main_later.h"
#include "main_menu.h"
#include "main_session.h"
#include "menu.h"
#include "menu_options.h"
#include "dd.h"
#include "menu_slots.h"
#include "os.h"
#include "sv_hud.h"
#include "sv_master.h"
#include "sv_session.h"
#include "tb.h"
#include "tt.h"
#include "txt.h"
#include "ui_fio.h"
#include "ui_test_util.h"

namespace {

// The shown object whose text is `text`, -1 none.
int FindText(const std::string& text) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& ob = d2_Objects[o];
    if (ob.in_use && !ob.hidden && ob.kind == D2_KIND_TEXT && text == d2_ObjectText(o)) return o;
  }
  return -1;
}

bool BoxOpen() {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && strstr(f.name, "Messagebox")) return true;
  return false;
}

std::string SlotName(int n) {
  char name[64];
  io_TextToBufferN(name, sizeof name, 6366, n);
  return name;
}

// A scripted player: each step waits until its target exists, points at
// it and clicks, or types its keys.
struct Script {
  struct Step {
    std::function<int()> target;  // object to click; null: type `keys`
    std::vector<SDL_Scancode> keys;  // SDL_SCANCODE_UNKNOWN: a right click
    std::function<bool()> ready = nullptr;  // keys wait for it
  };
  std::vector<Step> steps;
  size_t at = 0;
  int phase = 0, since = 0;
  size_t key = 0;
  bool releasing = false;  // a click was pressed; its release and a pause follow
  void Frame(int f) {
    if (releasing) {
      if (f - since == 6) Button(SDL_BUTTON_LEFT, false);
      if (f - since >= 9) releasing = false, phase = 0;
      return;
    }
    if (at >= steps.size()) return;
    Step& s = steps[at];
    if (!s.target) {
      // One key per four frames: press, then release.
      if (phase == 0) {
        if (key == 0 && s.ready && !s.ready()) return;
        if (s.keys[key] == SDL_SCANCODE_UNKNOWN) Button(SDL_BUTTON_RIGHT, true);
        else Key(s.keys[key], true);
        phase = 1;
        since = f;
      } else if (f - since == 2) {
        if (s.keys[key] == SDL_SCANCODE_UNKNOWN) Button(SDL_BUTTON_RIGHT, false);
        else Key(s.keys[key], false);
      } else if (f - since >= 4) {
        phase = 0;
        if (++key == s.keys.size()) {
          key = 0;
          ++at;
        }
      }
      return;
    }
    if (phase == 0) {
      const int o = s.target();
      if (o < 0) return;
      const d2_Object& ob = d2_Objects[o];
      const int x = ob.kind == D2_KIND_BUTTON ? ob.x + ob.width / 2 : ob.x + 20;
      Motion(x - di_CursorX, ob.y + ob.height / 2 - di_CursorY);
      phase = 1;
      since = f;
    } else if (f - since == 3) {
      // The press is the click: the step counts now, as a dialog that it
      // closes may run no further frame of this loop.
      Button(SDL_BUTTON_LEFT, true);
      ++at;
      releasing = true;
    }
  }
};

class SlotMenuTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    std::filesystem::copy(DataRoot() + "forms", dir.path + "/forms", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(dir.path + "/gamedata/saves");
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    UseDemoForms();
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    Rescan();
    ASSERT_TRUE(OpenTestMouse(SW, SH));
    for (int i = 0; i < 100; i++) tb_TimerTick();
    d2_ClickSound = nullptr;
    InstallDuties(3000, false);
    sv_ResetMasterStack();
    sv_MasterFlags = MF_SET_MENU;
    g_frame = 0;
    g_script = nullptr;
    main_QuitProgram = 0;
    main_EndSession = 0;
    GameModeFlags = 0;
    cm_Reset();
    ls_ResetSections();
    lsw::InstallStandIns();
    world = lsw::BuildWorld();
    ls_Session = {world.owner_slot, 0, 0, {}, 0};
    // A picture to find again: a gradient, red across and blue down.
    for (int y = 0; y < MENU_THUMB_H; ++y)
      for (int x = 0; x < MENU_THUMB_W; ++x)
        thumb[y][x] = static_cast<uint16_t>(((x * 31 / 159) << 11) | (((x + y) * 63 / 278) << 5) | (y * 31 / 119));
  }
  void TearDown() override {
    g_script = nullptr;
    sv_Duties = sv_DefaultDuties;
    di_Shutdown();
    txt_CloseText();
    ls_ResetSections();
    gm_FreeTables();
    UiFixture::TearDown();
  }
  // Saves into the slot through the menu, typing the description.
  void SaveThroughMenu(int slot, const std::vector<SDL_Scancode>& typed) {
    Script s;
    const std::string name = SlotName(slot);
    s.steps.push_back({[name] { return FindText(name); }, {}});
    std::vector<SDL_Scancode> keys = typed;
    keys.push_back(SDL_SCANCODE_RETURN);
    s.steps.push_back({nullptr, keys});
    g_script = [&](int f) { s.Frame(f); };
    EXPECT_EQ(menu_SaveGame(&thumb[0][0]), 0);
    g_script = nullptr;
    EXPECT_EQ(sv_MasterDepth, 0);
  }
  std::string SavePath(int slot) { return dir.path + "/gamedata/saves/ORVEK_SAVEGAME_" + std::to_string(slot) + ".SAV"; }
  lsw::World world;
  uint16_t thumb[MENU_THUMB_H][MENU_THUMB_W];
};

const std::vector<SDL_Scancode> kAtTheFord = {SDL_SCANCODE_F, SDL_SCANCODE_O, SDL_SCANCODE_R, SDL_SCANCODE_D};

TEST_F(SlotMenuTest, ASaveIntoSlot3IsListedWithItsPictureAndLoadsBack) {
  // The built world once through a savegame, so that its derived fields
  // are as a load leaves them.
  memcpy(menu_Thumbnail, thumb, sizeof thumb);
  ASSERT_EQ(ls_SaveGame("gamedata/scratch.SAV", "scratch", LS_FLAG_FULL), 1) << err_LastMessage();
  Rescan();
  ASSERT_EQ(ls_LoadGame("gamedata/scratch.SAV", 1), 1) << err_LastMessage();
  const uint64_t at_saving = lsw::ModelHash();
  SaveThroughMenu(3, kAtTheFord);
  ASSERT_TRUE(std::filesystem::exists(SavePath(3))) << err_LastMessage();
  EXPECT_FALSE(std::filesystem::exists(SavePath(3) + ".part"));
  Rescan();

  // The header holds the slot, the typed description and the picture.
  t_vfs_file* f = vfs_Tfopen("gamedata/saves/ORVEK_SAVEGAME_3.SAV", "rb", vfs_root);
  ASSERT_NE(f, nullptr);
  ls_HeaderRec h{};
  memset(menu_Thumbnail, 0, sizeof menu_Thumbnail);
  ASSERT_EQ(ls_ReadHeader(f, &h), 1);
  vfs_fclose(f);
  EXPECT_EQ(h.slot, 3);
  EXPECT_STREQ(h.description, "ford");
  EXPECT_EQ(memcmp(menu_Thumbnail, thumb, sizeof thumb), 0) << "565 pixels survive the 24-bit header form";

  // The load menu: the slot shows the picture in a black frame and the
  // summary; a click on it chooses the file.
  gm_Now = {9, 1, 1, 1};
  bool pictured = false;
  Script s;
  s.steps.push_back({[&]() -> int {
                       const int o = FindText("ford");
                       if (o < 0 || g_frame < 60) return -1;
                       if (!pictured) {
                         d2_CursorHidden = 1;
                         d2_DrawAll(1);
                         ExpectGolden("slot_menu_load.png");
                         pictured = true;
                         d2_CursorHidden = 0;
                       }
                       return o;
                     },
                     {}});
  g_script = [&](int fr) { s.Frame(fr); };
  ASSERT_EQ(menu_LoadGame(), 1);
  g_script = nullptr;
  EXPECT_TRUE(pictured);
  EXPECT_STREQ(main_LoadPath, "Gamedata\\Saves\\ORVEK_SAVEGAME_3.SAV");
  EXPECT_EQ(GameModeFlags, static_cast<uint32_t>(MAIN_MODE_LOAD | MAIN_MODE_SINGLE));
  ASSERT_EQ(ls_LoadGame(main_LoadPath, 1), 1) << err_LastMessage();
  EXPECT_EQ(lsw::ModelHash(), at_saving) << "the loaded game is the saved one";
}

TEST_F(SlotMenuTest, OverwritingAsksFirstAndASaveThatCannotBeWrittenKeepsTheOldFile) {
  SaveThroughMenu(2, kAtTheFord);
  ASSERT_TRUE(std::filesystem::exists(SavePath(2)));
  const auto first = std::filesystem::last_write_time(SavePath(2));
  const std::string old_bytes = ReadFile(SavePath(2));
  Rescan();
  // The slot's text is now its description; "no" to the question saves nothing.
  Script s;
  s.steps.push_back({[] { return FindText("ford"); }, {}});
  s.steps.push_back({nullptr, {SDL_SCANCODE_A, SDL_SCANCODE_RETURN}});
  s.steps.push_back({nullptr, {SDL_SCANCODE_UNKNOWN}, [] { return BoxOpen(); }});  // no to the question
  s.steps.push_back({nullptr, {SDL_SCANCODE_ESCAPE}, [] { return !BoxOpen(); }});  // and out of the menu
  g_script = [&](int f) { s.Frame(f); };
  menu_SaveGame(&thumb[0][0]);
  EXPECT_LT(g_frame, 2000) << "the menu was left by Escape; script step " << s.at;
  g_script = nullptr;
  EXPECT_EQ(ReadFile(SavePath(2)), old_bytes) << "no answer keeps the old savegame";

  // A folder that cannot be written: the save fails, says so, and the old
  // file is kept whole.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  chmod((dir.path + "/gamedata/saves").c_str(), 0555);
  err_Message("");
  Rescan();
  ls_Session.save_slot = 2;
  memcpy(menu_Thumbnail, thumb, sizeof thumb);
  EXPECT_EQ(ls_SaveGame("Gamedata/saves/ORVEK_SAVEGAME_2.SAV", "again", LS_FLAG_FULL), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("ls_SaveGame()"), std::string::npos) << err_LastMessage();
  chmod((dir.path + "/gamedata/saves").c_str(), 0755);
  EXPECT_EQ(ReadFile(SavePath(2)), old_bytes);
  EXPECT_EQ(std::filesystem::last_write_time(SavePath(2)), first);
}

TEST_F(SlotMenuTest, TheSlotListFollowsTheSlotRules) {
  // Files whose headers name slots: two claim slot 5, one claims slot 0
  // under another name, a world file is never listed.
  auto write = [&](const char* file, int slot, int flags, const char* desc) {
    ls_Session.save_slot = static_cast<uint8_t>(slot);
    snprintf(ls_Description, sizeof ls_Description, "%s", desc);
    t_vfs_file* f = vfs_Tfopen((std::string("gamedata/saves/") + file).c_str(), "wb", vfs_root);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ls_WriteHeader(f, flags), 1);
    vfs_fclose(f);
  };
  write("ORVEK_SAVEGAME_5.SAV", 5, LS_FLAG_FULL, "fifth");
  write("other.SAV", 0, LS_FLAG_FULL, "claims the autosave");
  write("world.SAV", 6, LS_FLAG_WORLD, "a world");
  write("QUICKSAVE.SAV", 9, LS_FLAG_FULL, "quick");
  write("notes", 7, LS_FLAG_FULL, "no point");
  Rescan();
  const int form = d2_LoadForm(0, 0, "menu\\loadgame_new");
  ASSERT_GT(form, 0);
  SaveSlot slots[MENU_SLOTS];
  FileListEntry files[MENU_LIST_MAX];
  menu_FillSaveSlots(form, d2_GetFormWindow(form, 1), slots, files, "gamedata/saves");
  struct Case {
    int slot;
    int used;
    bool has_window;
    const char* text;
  } cases[] = {
      {0, 0, false, nullptr},  {1, 1, true, "quick"},  {2, 0, true, "Slot 2"}, {5, 1, true, "fifth"},
      {6, 0, true, "Slot 6"},  {7, 0, true, "Slot 7"}, {15, 0, true, "Slot 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(slots[c.slot].used, c.used);
    EXPECT_EQ(slots[c.slot].window > 0, c.has_window);
    if (c.text) {
      EXPECT_STREQ(d2_ObjectText(slots[c.slot].text), c.text);
    }
  }
  EXPECT_EQ(FindText("claims the autosave"), -1);
  EXPECT_EQ(FindText("a world"), -1);
  d2_CloseForm(form);
}

}  // namespace

namespace {

TEST_F(SlotMenuTest, ANetworkSaveRefusesWhatNoMenuCouldHaveAsked) {
  GameModeFlags = MAIN_MODE_NETWORK | MAIN_MODE_HOST;
  const std::string long_text(MENU_DESC, 'x');
  struct Case {
    const char* key;
    int slot;
    const char* description;
  } cases[] = {
      {"ORVEK_SAVEGAME_16", 16, "fine"}, {"ORVEK_SAVEGAME_3", -1, "fine"},
      {"ORVEK_SAVEGAME_3", 3, long_text.c_str()}, {"../ORVEK_SAVEGAME_3", 3, "fine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    sv_PendingSaveSlot = c.slot;
    cm_NetSaveChecks[0][0] = 77;
    err_Message("");
    EXPECT_EQ(menu_NetworkSave(c.key, c.description), 0);
    EXPECT_NE(std::string(err_LastMessage()).find("menu_NetworkSave()"), std::string::npos);
    EXPECT_EQ(cm_NetSaveChecks[0][0], -1) << "the checks of a network save start empty";
  }
  Rescan();
  EXPECT_EQ(vfs_FindDir("gamedata/network", vfs_root), nullptr) << "nothing was written";
  GameModeFlags = 0;
}

}  // namespace

namespace {

int FindButton(const std::string& label) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& ob = d2_Objects[o];
    if (ob.in_use && !ob.hidden && !ob.disabled && ob.kind == D2_KIND_BUTTON && label == ob.label) return o;
  }
  return -1;
}
// The new game's mission dialogs: Escape backs out of the first dialog,
// its first button is free play.
TEST_F(SlotMenuTest, TheNewGameMissionDialogsOfferFreePlayAndBackingOut) {
  cm_HumanPlayers = 1;
  g_frame = 0;
  Script back;
  back.steps.push_back({nullptr, {SDL_SCANCODE_ESCAPE}, [] { return FindButton(txt_Get(5853)) >= 0; }});
  g_script = [&](int f) { back.Frame(f); };
  EXPECT_EQ(auf_ChooseHistorie(), 255);

  g_frame = 0;
  Script free_play;
  free_play.steps.push_back({[] { return FindButton(txt_Get(5853)); }, {}});
  g_script = [&](int f) { free_play.Frame(f); };
  EXPECT_EQ(auf_ChooseHistorie(), 0) << "script step " << free_play.at;
  EXPECT_EQ(auf_GetModus(), 255);
  g_script = nullptr;
}

// A group, a mission of it and OK on its description: the dialogs end with
// that mission and the group as the mode; cancel on the description goes
// back to the group's list, which a right click leaves.
TEST_F(SlotMenuTest, AMissionChosenByClicksIsConfirmedOnItsDescription) {
  cm_HumanPlayers = 1;
  const AuftragDef* first = auf_NextAuftragInGruppe(1, nullptr);
  ASSERT_NE(first, nullptr);
  const std::string title = txt_Get(first->text);
  g_frame = 0;
  Script pick;
  pick.steps.push_back({[] { return FindButton(txt_Get(5855)); }, {}});
  pick.steps.push_back({[title] { return FindButton(title); }, {}});
  pick.steps.push_back({[] { return FindButton(txt_Get(6328)); }, {}});
  g_script = [&](int f) { pick.Frame(f); };
  EXPECT_EQ(auf_ChooseHistorie(), first->id) << "script step " << pick.at;
  EXPECT_EQ(pick.at, pick.steps.size());
  EXPECT_EQ(auf_GetModus(), 1);

  g_frame = 0;
  Script cancel;
  cancel.steps.push_back({[title] { return FindButton(title); }, {}});
  cancel.steps.push_back({[] { return FindButton(txt_Get(6329)); }, {}});
  cancel.steps.push_back({nullptr, {SDL_SCANCODE_UNKNOWN}, [title] { return FindButton(title) >= 0; }});
  g_script = [&](int f) { cancel.Frame(f); };
  EXPECT_EQ(auf_ChooseAuftrag(1), 255) << "script step " << cancel.at;
  EXPECT_EQ(cancel.at, cancel.steps.size());
  g_script = nullptr;
}

}  // namespace

namespace {

// A button of that label, shown, enabled or not; -1 none.
int FindAnyButton(const std::string& label) {
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& ob = d2_Objects[o];
    if (ob.in_use && !ob.hidden && ob.kind == D2_KIND_BUTTON && label == ob.label) return o;
  }
  return -1;
}

// A reached mission in single play: the success sequence (three narrator
// steps and the success text, each skipped by OK), then how to go on. The
// groups up to the finished one are offered no more; the answer to the
// win (system message 10) clears the claim.
TEST_F(SlotMenuTest, AReachedMissionRunsItsSuccessAndAnswersTheWin) {
  struct Case {
    int mission;          // reached
    int pick;             // text of the button clicked in the choice
    int next_mission;     // clicked in the group's list, 0 none
    int enabled_groups;   // bits of the groups 0..4 offered
    int mode;             // afterwards
    int end_session;
  } cases[] = {
      {1, 5853, 0, 0x1e, 255, 0},    // group 0 done, free play
      {21, 5858, 30, 0x10, 4, 0},    // group 3 done: only group 4, its first mission
      {30, 6064, 0, 0x00, 255, 1},   // group 4 done: no group, the end
  };
  PlayerRecord& me = gm_Players[world.owner_slot];
  main_CurPlayer = world.owner_slot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mission);
    auf_InitAuftraege();
    auf_SetModus(auf_GetAuftragDef(c.mission)->group);
    main_EndSession = 0;
    ASSERT_GE(auf_AssignAuftrag(&me, c.mission), 0);
    cm_LockHolder = me.PlayerID;
    int enabled = -1, free_play_selected = -1;
    g_frame = 0;
    Script s;
    for (int i = 0; i < 4; ++i) s.steps.push_back({[] { return FindButton(txt_Get(6328)); }, {}});
    s.steps.push_back({[&] {
      const int o = FindButton(txt_Get(c.pick));
      if (o < 0 || FindAnyButton(txt_Get(5854)) < 0) return -1;
      enabled = 0;
      for (int g = 0; g < 5; ++g) {
        const int b = FindAnyButton(txt_Get(5854 + g));
        if (b >= 0 && !d2_Objects[b].disabled) enabled |= 1 << g;
      }
      free_play_selected = d2_Objects[FindAnyButton(txt_Get(5853))].value != 0;
      return o;
    }, {}});
    if (c.next_mission) {
      const std::string title = txt_Get(auf_GetAuftragDef(c.next_mission)->text);
      s.steps.push_back({[title] { return FindButton(title); }, {}});
      s.steps.push_back({[] { return FindButton(txt_Get(6328)); }, {}});
    }
    g_script = [&](int f) { s.Frame(f); };
    auf_HandleAuftragEnde(0x65fff);
    g_script = nullptr;
    EXPECT_EQ(s.at, s.steps.size()) << err_LastMessage();
    EXPECT_EQ(enabled, c.enabled_groups);
    EXPECT_EQ(free_play_selected, c.enabled_groups == 0 ? 1 : 0);
    EXPECT_EQ(cm_LockHolder, -1) << "the answer ran: " << err_LastMessage();
    EXPECT_EQ(auf_GetModus(), c.mode);
    EXPECT_EQ(main_EndSession, c.end_session);
    const int entry = auf_FindAuftragOf(me.PlayerID);
    if (c.next_mission) {
      ASSERT_GE(entry, 0);
      EXPECT_EQ(auf_Aktive[entry].id, c.next_mission);
    } else {
      EXPECT_EQ(entry, -1) << "the reached mission's entry is free";
    }
  }
  main_EndSession = 0;
  main_CurPlayer = -1;
}

}  // namespace

namespace {

// The graphics, sound and game menus and the colour correction menu behind
// "Gamma", each as the player sees it; Escape leaves each without writing
// the settings file, OK writes it.
TEST_F(SlotMenuTest, TheOptionsMenusShowTheirSlidersAndOnlyOkWritesTheSettings) {
  const std::string ini = dir.path + "/menu_test.ini";
  menu_SettingsFile = ini.c_str();
  menu_GameOptions = menu_DefaultOptions;
  struct Menu {
    void (*open)();
    const char* golden;
    bool through_gamma;
  } menus[] = {
      {menu_OptionsGfx, "options_gfx.png", false},
      {menu_OptionsSfx, "options_sfx.png", false},
      {menu_OptionsGame, "options_game.png", false},
      {menu_OptionsGfx, "options_advance_gfx.png", true},
  };
  for (const Menu& m : menus) {
    SCOPED_TRACE(m.golden);
    g_frame = 0;
    bool pictured = false;
    auto picture = [&] {
      if (FindButton(txt_Get(6328)) < 0 || g_frame < 20) return false;
      if (!pictured) {
        d2_CursorHidden = 1;
        d2_DrawAll(1);
        ExpectGolden(m.golden);
        pictured = true;
        d2_CursorHidden = 0;
      }
      return true;
    };
    Script s;
    if (m.through_gamma) {
      s.steps.push_back({[] { return FindButton("Gamma"); }, {}});
      s.steps.push_back({nullptr, {SDL_SCANCODE_ESCAPE}, [&] { return FindButton("Gamma") < 0 && picture(); }});
      s.steps.push_back({nullptr, {SDL_SCANCODE_ESCAPE}, [] { return FindButton("Gamma") >= 0; }});
    } else {
      s.steps.push_back({nullptr, {SDL_SCANCODE_ESCAPE}, picture});
    }
    g_script = [&](int f) { s.Frame(f); };
    m.open();
    g_script = nullptr;
    // The menu closed on the press; the key comes up before the next one.
    Key(SDL_SCANCODE_ESCAPE, false);
    EXPECT_TRUE(pictured);
    EXPECT_LT(g_frame, g_frame_limit) << "Escape left the menu";
    EXPECT_EQ(sv_MasterDepth, 0);
    EXPECT_FALSE(std::filesystem::exists(ini)) << "Escape writes nothing";
  }
  // OK in the sound menu stores the sliders and writes every key.
  menu_GameOptions.msx_vol = 90;
  g_frame = 0;
  Script ok;
  ok.steps.push_back({[] { return FindButton(txt_Get(6328)); }, {}});
  g_script = [&](int f) { ok.Frame(f); };
  menu_OptionsSfx();
  g_script = nullptr;
  ASSERT_TRUE(std::filesystem::exists(ini));
  EXPECT_EQ(os_GetProfileInt("Sound", "msx_vol", -1, ini.c_str()), 90);
  EXPECT_EQ(os_GetProfileInt("Gfx", "gamma_a", -1, ini.c_str()), 100);
  menu_SettingsFile = nullptr;
}

// Dragging a colour slider previews its ramp at once; cancelling gives the
// ramp of the stored values back, OK stores the slider in hundredths.
TEST_F(SlotMenuTest, TheColourCorrectionPreviewsWhileDraggingAndCancelRestoresTheRamp) {
  const std::string ini = dir.path + "/menu_test.ini";
  menu_SettingsFile = ini.c_str();
  menu_GameOptions = menu_DefaultOptions;
  menu_ApplyGfxOptions();
  d8_GammaRamp stored, dragged{};
  dd_ComputeGammaRamp(&stored);
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "OK" : "Escape");
    g_frame = 0;
    int slider = -1, held_value = -1, since = -1, step = 0;
    g_script = [&](int f) {
      if (step == 0) {
        if (FindButton(txt_Get(6328)) < 0) return;
        // The first slider: red brightness, 0 of -50..50.
        for (int o = 0; o < D2_MAX_OBJECTS && slider < 0; o++)
          if (d2_Objects[o].in_use && !d2_Objects[o].hidden && d2_Objects[o].kind == D2_KIND_SLIDER) slider = o;
        if (slider < 0) return;
        const d2_Object& ob = d2_Objects[slider];
        Motion(ob.x + ob.width * 9 / 10 - di_CursorX, ob.y + ob.height / 2 - di_CursorY);
        since = f, step = 1;
      } else if (step == 1 && f - since == 3) {
        Button(SDL_BUTTON_LEFT, true);
        since = f, step = 2;
      } else if (step == 2 && f - since == 6) {
        held_value = static_cast<int>(d2_GetValue(slider));
        dd_ComputeGammaRamp(&dragged);
        Button(SDL_BUTTON_LEFT, false);
        since = f, step = 3;
      } else if (step == 3 && f - since == 4) {
        if (confirm) {
          const int b = FindButton(txt_Get(6328));
          Motion(d2_Objects[b].x + d2_Objects[b].width / 2 - di_CursorX,
                 d2_Objects[b].y + d2_Objects[b].height / 2 - di_CursorY);
        } else {
          Key(SDL_SCANCODE_ESCAPE, true);
        }
        since = f, step = 4;
      } else if (step == 4 && f - since == 3) {
        if (confirm) Button(SDL_BUTTON_LEFT, true);
        else Key(SDL_SCANCODE_ESCAPE, false);
        since = f, step = 5;
      } else if (step == 5 && confirm && f - since == 3) {
        Button(SDL_BUTTON_LEFT, false);
      }
    };
    menu_OptionsAdvancedGfx();
    g_script = nullptr;
    // The menu closed on the press; the key or button comes up after it.
    if (confirm) Button(SDL_BUTTON_LEFT, false);
    else Key(SDL_SCANCODE_ESCAPE, false);
    ASSERT_GT(held_value, 0) << "the drag moved the slider";
    EXPECT_NE(memcmp(&dragged, &stored, sizeof stored), 0) << "the ramp follows the drag";
    d8_GammaRamp after;
    dd_ComputeGammaRamp(&after);
    if (!confirm) {
      EXPECT_EQ(memcmp(&after, &stored, sizeof stored), 0) << "cancel restores the stored ramp";
      EXPECT_EQ(menu_GameOptions.brightness[0], 0.0f);
      EXPECT_FALSE(std::filesystem::exists(ini));
    } else {
      EXPECT_FLOAT_EQ(menu_GameOptions.brightness[0], static_cast<float>(held_value) * 0.01f);
      EXPECT_EQ(os_GetProfileInt("Gfx", "brightness_r", -1, ini.c_str()), held_value);
      EXPECT_NE(memcmp(&after, &stored, sizeof stored), 0) << "the new value is in force";
    }
  }
  menu_GameOptions = menu_DefaultOptions;
  menu_ApplyGfxOptions();
  menu_SettingsFile = nullptr;
}

}  // namespace

namespace {

// The in-game menu over its own picture: the game clock stands while it is
// open; a new panel mode chosen in its game options and confirmed is the
// HUD's skin once back closes the menu, and the settings file holds it.
int g_menu_me = -1;
TEST_F(SlotMenuTest, TheInGameMenuStopsTheClockAndBackShowsTheNewPanelSkin) {
  const std::string ini = dir.path + "/menu_test.ini";
  menu_SettingsFile = ini.c_str();
  menu_GameOptions = menu_DefaultOptions;
  main_CurPlayer = g_menu_me = world.owner_slot;
  ASSERT_EQ(gm_Players[g_menu_me].Kind, 6);
  tt_CurrentPlayer = [] { return g_menu_me; };
  // The 2D drawing area that the start of the graphics sets: left of the HUD's column.
  const main_Rect view_was = main_GameViewRect;
  main_GameViewRect = main_Rect{0, 0, SW - 106, SH};
  ASSERT_EQ(sv_CreateHud(sv_GetHudSkin()), 1) << err_LastMessage();
  ASSERT_EQ(sv_Hud.skin, 1241);
  lc_TownPhase = 1;
  uint32_t ticks_open = 0, ticks_late = 0;
  const int weather_was = main_WeatherOn;
  main_WeatherOn = 1;
  int town_sounds = -1;
  int paused = -1, slider = -1, since = -1, step = 0, panel_value = -1;
  bool pictured = false;
  g_frame = 0;
  g_script = [&](int f) {
    if (step == 0) {
      // The menu has faded in: its picture, and the clock from here on.
      if (FindButton(txt_Get(6258)) < 0 || f < 80) return;
      d2_CursorHidden = 1;
      d2_DrawAll(1);
      ExpectGolden("ingame_menu.png");
      d2_CursorHidden = 0;
      pictured = true;
      paused = tb_Paused;
      town_sounds = main_WeatherOn;
      ticks_open = tb_Ticks;
      const int b = FindButton(txt_Get(6260));
      Motion(d2_Objects[b].x + d2_Objects[b].width / 2 - di_CursorX, d2_Objects[b].y + d2_Objects[b].height / 2 - di_CursorY);
      since = f, step = 1;
    } else if (step == 1 && f - since == 3) {
      Button(SDL_BUTTON_LEFT, true);
      since = f, step = 2;
    } else if (step == 2 && f - since == 4) {
      Button(SDL_BUTTON_LEFT, false);
      since = f, step = 3;
    } else if (step == 3) {
      // The game options: the panel slider is their only one of 0..4.
      if (FindButton(txt_Get(6328)) < 0) return;
      for (int o = 0; o < D2_MAX_OBJECTS && slider < 0; o++) {
        const d2_Object& ob = d2_Objects[o];
        if (ob.in_use && !ob.hidden && ob.kind == D2_KIND_SLIDER && ob.slider.minimum == 0 && ob.slider.maximum == 4)
          slider = o;
      }
      if (slider < 0) return;
      const d2_Object& ob = d2_Objects[slider];
      Motion(ob.x + ob.width - 2 - di_CursorX, ob.y + ob.height / 2 - di_CursorY);
      since = f, step = 4;
    } else if (step == 4 && f - since == 3) {
      Button(SDL_BUTTON_LEFT, true);
      since = f, step = 5;
    } else if (step == 5 && f - since == 6) {
      panel_value = static_cast<int>(d2_GetValue(slider));
      Button(SDL_BUTTON_LEFT, false);
      since = f, step = 6;
    } else if (step == 6 && f - since == 4) {
      const int b = FindButton(txt_Get(6328));
      Motion(d2_Objects[b].x + d2_Objects[b].width / 2 - di_CursorX, d2_Objects[b].y + d2_Objects[b].height / 2 - di_CursorY);
      since = f, step = 7;
    } else if (step == 7 && f - since == 3) {
      Button(SDL_BUTTON_LEFT, true);
      since = f, step = 8;
    } else if (step == 8 && f - since == 4) {
      Button(SDL_BUTTON_LEFT, false);
      since = f, step = 9;
    } else if (step == 9) {
      // Back in the in-game menu: back closes it.
      const int b = FindButton(txt_Get(6264));
      if (b < 0 || FindButton(txt_Get(6328)) >= 0) return;
      ticks_late = tb_Ticks;
      Motion(d2_Objects[b].x + d2_Objects[b].width / 2 - di_CursorX, d2_Objects[b].y + d2_Objects[b].height / 2 - di_CursorY);
      since = f, step = 10;
    } else if (step == 10 && f - since == 3) {
      Button(SDL_BUTTON_LEFT, true);
      step = 11;
    }
  };
  menu_Options();
  g_script = nullptr;
  Button(SDL_BUTTON_LEFT, false);
  lc_TownPhase = 0;
  EXPECT_TRUE(pictured);
  EXPECT_EQ(step, 11) << "the script stopped at step " << step;
  EXPECT_LT(g_frame, g_frame_limit);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(paused, 1);
  EXPECT_EQ(ticks_late, ticks_open) << "the game clock stands while the menu is open";
  EXPECT_EQ(town_sounds, 0) << "the town's sounds rest behind the menu";
  EXPECT_EQ(main_WeatherOn, 1) << "and come back after it";
  main_WeatherOn = weather_was;
  EXPECT_EQ(tb_Paused, 0);
  EXPECT_EQ(sv_InGameMenuOpen, 0);
  ASSERT_GT(panel_value, 1) << "the drag moved the panel slider";
  EXPECT_EQ(menu_GameOptions.panel_mode, panel_value);
  EXPECT_EQ(os_GetProfileInt("Game", "panel_mode", -1, ini.c_str()), panel_value);
  EXPECT_EQ(sv_Hud.skin, sv_HudSkinFor(panel_value, 0));
  EXPECT_EQ(sv_Hud.panels_visible, 1) << "the HUD is shown again after back";
  sv_FreeHud();
  tt_CurrentPlayer = nullptr;
  main_GameViewRect = view_was;
  main_CurPlayer = -1;
  menu_GameOptions = menu_DefaultOptions;
  menu_SettingsFile = nullptr;
}

}  // namespace
