// The main menu and the new-game dialogs on the frame step, driven by input
// events injected while their loops run: the path from the menu through the
// dialogs into the start record, the pictures of the menu and of a dialog,
// Escape, and the names that a host announcement may carry.
#include <SDL.h>

#include <filesystem>
#include <functional>
#include <set>
#include <cmath>
#include <string>

#include "d2.h"
#include "ch.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_scene.h"
#include "d3t.h"
#include "d3d.h"
#include "main_dialog.h"
#include "ft.h"
#include "shp.h"
#include "dd.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "io.h"
#include "lc_stadt.h"
#include "ls.h"
#include "main_later.h"
#include "main_dialog.h"
#include "main_menu.h"
#include "nt.h"
#include "os.h"
#include "snd.h"
#include "sv_labels.h"
#include "sv_master.h"
#include "txt.h"
#include "frame_test_util.h"
#include "ui_test_util.h"

namespace {

// The text of window 0 of the newest shown form ("" none).
std::string TopText() {
  for (int f = D2_MAX_FORMS - 1; f >= 1; f--) {
    if (!d2_Forms[f].in_use) continue;
    int w = d2_GetFormWindow(f, 0);
    if (w < 0 || d2_Objects[d2_Windows[w].object].hidden) continue;
    return d2_Windows[w].text ? d2_Windows[w].text : "";
  }
  return "";
}
bool Shows(int text_id) {
  const char* t = txt_Get(text_id);
  if (!t || !*t) return false;
  // The fixed part before the first placeholder or layout code.
  std::string fixed(t, strcspn(t, "%$"));
  return TopText().find(fixed) != std::string::npos;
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

// Steps of a scripted player: each waits until its target exists, then
// moves there and clicks (or presses its key).
struct Step {
  std::function<bool()> ready;
  std::function<int()> target;  // object to click, -1 for a key
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  std::function<bool(int*, int*)> point = nullptr;  // a screen point to click instead
};
struct Player {
  std::vector<Step> steps;
  size_t at = 0;
  int phase = 0, since = 0;
  bool key_step = false;
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  void Frame(int f) {
    if (phase == 2) {
      // The press counts the step; its release follows.
      if (f - since == 4) {
        if (key_step) Key(key, false);
        else Button(SDL_BUTTON_LEFT, false);
      }
      if (f - since >= 8) phase = 0;
      return;
    }
    if (at >= steps.size()) return;
    Step& s = steps[at];
    if (phase == 0) {
      if (!s.ready()) return;
      if (s.point) {
        int x, y;
        if (!s.point(&x, &y)) return;
        Motion(x - di_CursorX, y - di_CursorY);
      } else if (s.target) {
        int o = s.target();
        if (o < 0) return;
        const d2_Object& ob = d2_Objects[o];
        Motion(ob.x + ob.width / 2 - di_CursorX, ob.y + ob.height / 2 - di_CursorY);
      }
      phase = 1;
      since = f;
    } else if (f - since == 2) {
      key_step = !s.target && !s.point;
      key = s.key;
      if (!key_step) Button(SDL_BUTTON_LEFT, true);
      else Key(s.key, true);
      phase = 2;
      at++;
    }
  }
};

class MenuTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    // A data root of our own: the demo forms and the city files written here.
    std::filesystem::copy(DataRoot() + "forms", dir.path + "/forms", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(dir.path + "/gamedata/cities");
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    io_SetLanguage("german");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "german");
    UseDemoForms();
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    // Form captions named by a label find their texts as in the game.
    d2_TextLabelLookup = main_LookupTextLabel;
    Rescan();
    snprintf(main_SettingsPath, sizeof main_SettingsPath, "%s/game.ini", dir.path.c_str());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(di_Init(nullptr, nullptr, 1), 1);
    di_SetMouseSpeed(0);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(0, 0);
    di_PointerFollow = 1;
    for (int i = 0; i < 100; i++) tb_TimerTick();
    d2_ClickSound = nullptr;
    // The dialogs end within far fewer frames than a box; the menu fades.
    InstallDuties(1500, true);
    sv_ResetMasterStack();
    g_frame = 0;
    g_script = nullptr;
    main_MenuIdleMs = 0;
    main_QuitProgram = 0;
    main_CreateSaves = 0;
    main_MusicOn = 0;
  }
  void TearDown() override {
    g_script = nullptr;
    sv_Duties = sv_DefaultDuties;
    di_Shutdown();
    // The menus leave cameras in the universes they visited; their memory
    // goes with the fixture's allocator, so the next test must not find them.
    d3_ResetUniverses();
    txt_CloseText();
    gm_FreeTables();
    UiFixture::TearDown();
  }
  void WriteCities(std::initializer_list<const char*> names, const char* ext = ".cty") {
    int i = 0;
    for (const char* n : names) {
      memset(init_StadtRecords[0].Name, 0, sizeof init_StadtRecords[0].Name);
      snprintf(init_StadtRecords[0].Name, sizeof init_StadtRecords[0].Name, "%s", n);
      gm_CurrentTown = 0;
      std::string path = "gamedata/cities/city" + std::to_string(i++) + ext;
      vfs_Close(0);
      ASSERT_EQ(vfs_init((dir.path + "/").c_str(), 0), 1);
      t_vfs_file* f = vfs_Tfopen(path.c_str(), "wb", vfs_root);
      ASSERT_NE(f, nullptr) << err_LastMessage();
      ASSERT_EQ(ls_WriteHeader(f, 2), 1);
      vfs_fclose(f);
    }
    Rescan();
  }
};

// The display dialog names its texts by number; they sit after every text
// of the shell, so a text added before them moves them and this fails.
TEST_F(MenuTest, TheDisplayDialogFindsItsTexts) {
  ASSERT_NE(txt_Texts[DD_TXT_TITLE], nullptr);
  EXPECT_STREQ(txt_Texts[DD_TXT_TITLE], "Bildschirmeinstellungen");
  ASSERT_NE(txt_Texts[DD_TXT_ADAPTER], nullptr);
  EXPECT_STREQ(txt_Texts[DD_TXT_ADAPTER], "Grafikkarte:");
  ASSERT_NE(txt_Texts[DD_TXT_MODE], nullptr);
  EXPECT_STREQ(txt_Texts[DD_TXT_MODE], "Bildschirmmodus:");
}

TEST_F(MenuTest, EscapeEndsTheMenuAndTheProgramAndThePictureMatches) {
  Rescan();
  bool pictured = false;
  g_script = [&](int f) {
    if (f == 95) {
      // The fade from black is over; the pointer rests on the second entry.
      int load = FindObject(-1, txt_Get(MAIN_TX_LOAD));
      ASSERT_GE(load, 0);
      d2_CursorHidden = 1;
      d2_DrawAll(1);
      ExpectGolden("menu_main.png");
      pictured = true;
      // The menu's window takes its caption, the title, from the texts.
      int title = txt_GetLabelIndex("_MENU_TITEL+0");
      ASSERT_GE(title, 0);
      EXPECT_STREQ(txt_Get(title), "Die Stadt am Fluss");
      int captioned = 0;
      for (int w = 0; w < D2_MAX_WINDOWS; w++) captioned += d2_Windows[w].in_use && d2_Windows[w].caption == title;
      EXPECT_EQ(captioned, 1);
    }
    if (f == 97) Key(SDL_SCANCODE_ESCAPE, true);
    if (f == 99) Key(SDL_SCANCODE_ESCAPE, false);
  };
  EXPECT_EQ(main_Menue(), 1);
  EXPECT_TRUE(pictured);
  EXPECT_EQ(main_QuitProgram, 1);
  EXPECT_EQ(GameModeFlags, 0u);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(Count().forms, 0);
}

TEST_F(MenuTest, ClicksGoFromTheMenuThroughTheNewGameDialogsIntoTheStartRecord) {
  WriteCities({"Ahausen", "Bedorf", "Cestadt", "Dewald", "Emburg", "Fenn"});
  Player p;
  auto any = [] { return true; };
  auto shows = [](int id) { return [id] { return Shows(id); }; };
  auto ok = [] { return FindObject(D2_ID_OK); };
  auto label = [](int id) { return [id] { return FindObject(-1, txt_Get(id)); }; };
  bool pictured = false;
  p.steps.push_back({any, label(MAIN_TX_NEW_GAME)});
  p.steps.push_back({shows(125), ok});                   // the preselected fifth city
  p.steps.push_back({shows(5845), label(6309)});         // hard
  p.steps.push_back({shows(5845), ok});
  p.steps.push_back({shows(5846), label(5850)});         // no chronicle
  p.steps.push_back({shows(5846), ok});
  p.steps.push_back({shows(5851), label(5853)});         // free play, no mission
  p.steps.push_back({[&] {
                       if (!Shows(5861) || pictured) return Shows(5861);
                       d2_CursorHidden = 1;
                       d2_DrawAll(1);
                       ExpectGolden("menu_player.png");
                       pictured = true;
                       return true;
                     },
                     nullptr, SDL_SCANCODE_RETURN});
  p.steps.push_back({shows(5861), nullptr, SDL_SCANCODE_RETURN});
  p.steps.push_back({shows(5861), label(5868)});         // a woman
  p.steps.push_back({shows(5861), label(5870)});         // the old faith
  p.steps.push_back({shows(5861), [] { return FindObject(MAIN_WAPPEN_FIRST + 3); }});
  char only[64];
  main_TextPart(5879, 1, only, sizeof only);
  p.steps.push_back({shows(5877), [&] { return FindObject(-1, only); }});
  p.steps.push_back({shows(5877), ok});
  p.steps.push_back({shows(5904), [] { return FindObject(1349 + 2); }});  // traders
  p.steps.push_back({shows(5904), ok});
  g_script = [&](int f) { p.Frame(f); };
  EXPECT_EQ(main_Menue(), 1) << err_LastMessage();
  EXPECT_EQ(p.at, p.steps.size()) << "stopped at step " << p.at << ": " << err_LastMessage();
  EXPECT_TRUE(pictured);
  EXPECT_EQ(GameModeFlags, MAIN_MODE_NEW | MAIN_MODE_SINGLE);
  EXPECT_EQ(main_QuitProgram, 0);
  EXPECT_STREQ(main_Stadt, "Emburg");
  EXPECT_EQ(main_Difficulty, 3);
  const PlayerStartRecord& r = main_StartRecord;
  EXPECT_EQ(r.age, 18);
  EXPECT_EQ(r.sex, 1);
  EXPECT_EQ(r.faith, 0);
  EXPECT_EQ((int)r.wappen, MAIN_WAPPEN_FIRST + 3);
  EXPECT_STREQ(r.first_name, "Vorname");
  EXPECT_STREQ(r.family_name, "Nachname");
  EXPECT_EQ(r.father_beruf, 0);
  EXPECT_EQ(r.mother_beruf, 0);
  EXPECT_EQ(r.beruf, gm_GetRankCode(2, 1));
  const uint8_t* t = gm_GetBerufTalente(r.beruf);
  ASSERT_NE(t, nullptr);
  for (int i = 0; i < 5; i++) EXPECT_EQ(r.talents[i], t[i]) << i;
  // The profession alone takes the first portrait of the men whatever the sex.
  int icons = main_GuiShapes[MAIN_GS_CHARACTER_ICONS];
  EXPECT_EQ((int)r.portrait, icons >= 0 ? icons + 87 : -1);
  EXPECT_EQ((int)r.mission, 0) << "free play";
  // The choices went back to the settings file.
  EXPECT_EQ(os_GetProfileInt("Network", "Wappen", -1, main_SettingsPath), 3);
  EXPECT_EQ(os_GetProfileInt("Network", "Geschlecht", -1, main_SettingsPath), 1);
  EXPECT_EQ(os_GetProfileInt("Game", "difficulty", -1, main_SettingsPath), 3);
  EXPECT_EQ(os_GetProfileInt("Game", "historie", -1, main_SettingsPath), 0);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(Count().forms, 0);
}

// The main menu's tutorial entry: the chapter choice, with chapters 2 to 5
// unticked, starts the tutorial town with the tutorial's fixed character;
// OK stays disabled while no chapter is ticked.
TEST_F(MenuTest, TheTutorialEntryLeadsThroughTheChapterChoiceIntoTheTutorialTown) {
  snprintf(main_GamePath, sizeof main_GamePath, "%s", DataRoot().c_str());
  snprintf(main_Language, sizeof main_Language, "german");
  ASSERT_EQ(main_HasTutorialSprache(), 1) << "the demo's tutorial speech makes the menu offer it";
  for (int32_t& f : FTChapterFlags) f = 1;
  Player p;
  auto any = [] { return true; };
  auto choice = [] { return FindObject(-1, txt_Get(7361)) >= 0 || FindObject(-1, txt_Get(7362)) >= 0; };
  auto label = [](int id) { return [id] { return FindObject(-1, txt_Get(id)); }; };
  bool pictured = false, ok_was_disabled = false;
  p.steps.push_back({any, label(MAIN_TX_TUTORIAL)});
  for (int id = 7356; id <= 7360; id++) p.steps.push_back({choice, label(id)});  // all five unticked
  p.steps.push_back({[&] {
                       // Nothing ticked: OK is disabled, so FindObject does not see it.
                       ok_was_disabled = FindObject(-1, txt_Get(7361)) < 0;
                       return true;
                     },
                     label(7356)});  // chapter 1 ticked again
  p.steps.push_back({[&] {
                       if (pictured) return true;
                       d2_CursorHidden = 1;
                       d2_DrawAll(1);
                       ExpectGolden("tutorial_chapters.png");
                       pictured = true;
                       return true;
                     },
                     label(7361)});
  g_script = [&](int f) { p.Frame(f); };
  EXPECT_EQ(main_Menue(), 1) << err_LastMessage();
  EXPECT_EQ(p.at, p.steps.size()) << "stopped at step " << p.at << ": " << err_LastMessage();
  EXPECT_TRUE(pictured);
  EXPECT_TRUE(ok_was_disabled);
  EXPECT_EQ(GameModeFlags, 0x89u);
  EXPECT_STREQ(main_Stadt, "Tutorial");
  const int32_t want[FT_CHAPTERS] = {1, 0, 0, 0, 0};
  for (int c = 0; c < FT_CHAPTERS; c++) EXPECT_EQ(FTChapterFlags[c], want[c]) << c;
  const PlayerStartRecord& r = main_StartRecord;
  EXPECT_EQ(r.age, 16);
  EXPECT_EQ(r.beruf, 51);
  EXPECT_EQ(r.father_beruf, 75);
  EXPECT_EQ(r.mother_beruf, 24);
  EXPECT_EQ((int)r.wappen, 1342);
  EXPECT_STREQ(r.first_name, txt_Get(7363));
  EXPECT_STREQ(r.family_name, txt_Get(7364));
  for (int32_t& f : FTChapterFlags) f = 1;
  main_GamePath[0] = 0;
}

// The program loop: hosting a new network game fills the server's start
// record and leaves the menu; the session that cannot run yet brings the
// menu back with its message, and Escape there ends the program.
TEST_F(MenuTest, AFailedSessionComesBackToTheMenuWithItsMessage) {
  WriteCities({"Netstadt"}, ".net");
  main_Port = 7777;
  main_PlayerCount = 1;
  main_QuickStart = main_JoinFlag = 0;
  Player p;
  auto any = [] { return true; };
  auto label = [](int id) { return [id] { return FindObject(-1, txt_Get(id)); }; };
  auto ok = [] { return FindObject(D2_ID_OK); };
  bool told = false;
  p.steps.push_back({any, label(MAIN_TX_NETWORK)});
  p.steps.push_back({any, label(MAIN_TX_NET_HOST)});
  p.steps.push_back({[] { return Shows(MAIN_TX_PLAYERCOUNT); }, ok});
  p.steps.push_back({[] { return Shows(125); }, ok});
  p.steps.push_back({[&] { return told = TopText().find("amt_InitAemter(): not built yet") != std::string::npos; },
                     nullptr, SDL_SCANCODE_ESCAPE});
  p.steps.push_back({[] { return FindObject(-1, txt_Get(MAIN_TX_QUIT)) >= 0 && TopText().empty(); }, nullptr,
                     SDL_SCANCODE_ESCAPE});
  uint32_t hosted_flags = 0;
  ServerStartRecord hosted{};
  auto saved_run = [&](int f) {
    p.Frame(f);
    if (GameModeFlags) {
      hosted_flags = GameModeFlags;
      hosted = main_ServerStart;
    }
  };
  g_script = saved_run;
  // The session fails at its first step, as one whose module is missing does.
  const main_SessionSteps saved_steps = main_Steps;
  main_Steps.init_offices = [] {
    err_Message("amt_InitAemter(): not built yet");
    return 0;
  };
  main_ProgramLoop();
  main_Steps = saved_steps;
  EXPECT_EQ(p.at, p.steps.size()) << "stopped at step " << p.at << ": " << err_LastMessage();
  EXPECT_TRUE(told);
  EXPECT_EQ(main_QuitProgram, 1);
  EXPECT_EQ(hosted_flags, MAIN_MODE_NEW | MAIN_MODE_NETWORK | MAIN_MODE_HOST);
  EXPECT_EQ((int)hosted.one, 1);
  EXPECT_EQ((int)hosted.start_mode, 1);
  EXPECT_EQ((int)hosted.size, 106);
  EXPECT_STREQ(hosted.city, "Netstadt");
  EXPECT_EQ((int)hosted.humans, 1);
  EXPECT_EQ((int)hosted.port, 7777);
  EXPECT_STREQ(main_Host, "127.0.0.1");
  EXPECT_STREQ(main_NetCityFile, "gamedata/cities/Netstadt.net");
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(Count().forms, 0);
}

// The father comes from the men, the mother from the women, and neither
// may be the figure the other parent already is.
TEST(DescentChoice, AParentIsAFigureOfItsSexNotTakenByTheOther) {
  // Figures 0 and 2 are men (stealth, craft), 1 and 3 women.
  struct Case {
    int step, figure, chosen0, chosen1, want;
  } cases[] = {
      {0, 0, -1, -1, 1}, {0, 1, -1, -1, 0},  // a woman is no father
      {1, 1, 0, -1, 1},  {1, 2, 0, -1, 0},   // a man is no mother
      {0, 2, 0, 1, 1},                        // the father may be chosen anew
      {0, 9, -1, -1, 0}, {2, 0, -1, -1, 0},   // outside the figures or steps
  };
  for (const Case& c : cases) {
    int chosen[2] = {c.chosen0, c.chosen1};
    EXPECT_EQ(main_ElternPick(c.step, c.figure, chosen), c.want) << c.step << " " << c.figure;
  }
  // The order of the figures: their talent kinds and status texts.
  const int kinds[MAIN_ELTERN_FIGURES] = {2, 2, 1, 1, 3, 0, 0, 4, 4};
  const int texts[MAIN_ELTERN_FIGURES] = {0, 8, 1, 7, 4, 3, 5, 2, 6};
  for (int i = 0; i < MAIN_ELTERN_FIGURES; i++) {
    EXPECT_EQ(main_ElternFiguren[i].kind, kinds[i]) << i;
    EXPECT_EQ(main_ElternFiguren[i].text_index, texts[i]) << i;
  }
}

// Without the places of its figures the descent scene cannot be shown: the
// dialog says so and leaves nothing behind.
TEST_F(MenuTest, TheDescentDialogWithoutItsSceneFailsAndLeavesNothingBehind) {
  Rescan();
  EXPECT_STREQ(txt_Get(main_DescentTexts[0]), "Ein Mann von Nacht und Nebel");
  EXPECT_STREQ(txt_Get(5904), "Waehlt Euren Beruf") << "the texts after the descent list kept their numbers";
  int universe = d3_CurUniverse;
  snd_AmbienceOn = 1;
  main_Eltern[MAIN_ELTERN_FATHER] = 2;
  EXPECT_EQ(main_ChooseEltern(), 0);
  EXPECT_NE(std::string(err_LastMessage()).find("dummy_NACHT_UND_NEBEL_MANN"), std::string::npos)
      << err_LastMessage();
  EXPECT_EQ(main_Eltern[MAIN_ELTERN_FATHER], -1) << "the descent record starts afresh";
  EXPECT_EQ(d3_CurUniverse, universe);
  EXPECT_EQ(snd_AmbienceOn, 1);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(Count().forms, 0);
}

// The descent dialog on the demo's descent scene: the nine figures stand at
// their places, the player clicks his father and his mother among them and
// goes on through the talents, the profession and the figure.
class DescentTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* sub : {"scenes", "objects", "textures", "animations"})
      if (std::filesystem::exists(DataRoot() + sub))
        std::filesystem::create_directory_symlink(DataRoot() + sub, dir.path + "/" + sub);
    Rescan();
    d3_EngineConfig c{};
    c.ScreenWidth = SW;
    c.ScreenHeight = SH;
    c.TextureSlots = 256;
    c.TextureParam = 8;
    c.ViewWidth = SW;
    c.ViewHeight = SH;
    // The game's planes: the descent scene is in the world's centimetres.
    c.Near = 4.0f;
    c.Far = 12000.0f;
    c.Focal = 0.8f * (float)SW;
    ASSERT_EQ(d3_Init(&c, nullptr, nullptr), 1) << err_LastMessage();
    d3_up = true;
    ASSERT_EQ(d3_CreateDefaultCameras(), 1);
    d3_SetFolders("textures/", "animations/", "objects/", "groups/", "scripts/");
    ASSERT_EQ(ch_Open(), 1) << err_LastMessage();
    ch_up = true;
    ASSERT_EQ(d3_SelectUniverse(1), 1);
    ASSERT_TRUE(d3_LoadScene("scenes/*spielerauswahl.ed3", nullptr, nullptr)) << err_LastMessage();
    ASSERT_EQ(d3_SelectUniverse(0), 1);
  }
  void BeforeDeviceRelease() override {
    sv_ReleaseStatusTexts();
    if (ch_up) ch_Close();
    if (d3_up) {
      d3_Shutdown();
      d3_ResetUniverses();
    }
    MenuTest::BeforeDeviceRelease();
  }
  // The centre on the screen of a figure of the shown scene.
  static bool FigureAt(const char* model, int* x, int* y) {
    d3_Object* o = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, model);
    if (!o) return false;
    // What the frame's 3D update does for a seen mesh (the test's frame
    // does not draw the scene).
    d3_UpdateObjectMatrix(o, d3_ActiveCamera, 1);
    d3_TestObject(o);
    int32_t r[4];
    if (!d3_GetObjectScreenRect(o, r)) return false;
    *x = (r[0] + r[2]) / 2;
    *y = (r[1] + r[3]) / 2;
    return true;
  }
  bool d3_up = false, ch_up = false;
};

TEST_F(DescentTest, ClickingFatherAndMotherAmongTheFiguresGivesTheirTalentsAndProfessions) {
  Player p;
  auto shows = [](int id) { return [id] { return Shows(id); }; };
  auto ok = [] { return FindObject(D2_ID_OK); };
  auto figure = [](const char* model) { return [model](int* x, int* y) { return FigureAt(model, x, y); }; };
  int figures_seen = -1;
  // A woman is no father: the click on her changes nothing.
  p.steps.push_back({shows(5884), nullptr, SDL_SCANCODE_UNKNOWN, figure("zigeunerin_FRAU")});
  p.steps.push_back({[&] {
                       figures_seen = 0;
                       for (const main_ElternFigur& f : main_ElternFiguren)
                         figures_seen += d3_FindObject(nullptr, D3_MASK_ALL, nullptr, f.model) != nullptr;
                       return main_Eltern[MAIN_ELTERN_FATHER] == -1;
                     },
                     nullptr, SDL_SCANCODE_UNKNOWN, figure("dieb_MANN2")});        // stealth
  p.steps.push_back({[] { return main_Eltern[MAIN_ELTERN_FATHER] >= 0; }, nullptr, SDL_SCANCODE_UNKNOWN,
                     figure("handwerkerin2_FRAU")});                               // craft
  p.steps.push_back({[] { return FindObject(1215) >= 0; }, nullptr, SDL_SCANCODE_RETURN});  // talents as they are
  p.steps.push_back({shows(5904), [] { return FindObject(1349 + 2); }});
  p.steps.push_back({shows(5904), ok});
  p.steps.push_back({[] { return FindObject(1216) >= 0; }, [] { return FindObject(1216); }});
  // The headline while the mother is chosen: her line only, the father's gone.
  std::string mother_header;
  g_script = [&](int f) {
    if (main_Eltern[MAIN_ELTERN_FATHER] >= 0 && main_Eltern[MAIN_ELTERN_MOTHER] == -1) mother_header = TopText();
    p.Frame(f);
  };
  memset(&main_StartRecord, 0, sizeof main_StartRecord);
  EXPECT_EQ(main_ChooseEltern(), 1) << err_LastMessage();
  EXPECT_NE(mother_header.find(txt_Get(5889)), std::string::npos) << mother_header;
  EXPECT_EQ(mother_header.find(txt_Get(5888)), std::string::npos) << mother_header;
  EXPECT_EQ(p.at, p.steps.size()) << "stopped at step " << p.at << ": " << err_LastMessage();
  EXPECT_EQ(figures_seen, MAIN_ELTERN_FIGURES);
  EXPECT_EQ(main_Eltern[MAIN_ELTERN_FATHER], 2);
  EXPECT_EQ(main_Eltern[MAIN_ELTERN_MOTHER], 1);
  const PlayerStartRecord& r = main_StartRecord;
  EXPECT_EQ(r.father_beruf, 4);   // a stealthy father is a thief
  EXPECT_EQ(r.mother_beruf, 37);  // a craftswoman
  const int talents[5] = {0, 63, 63, 0, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(r.talents[i], talents[i]) << i;
  EXPECT_EQ(r.beruf, gm_GetRankCode(2, 1));
  // The figures are gone, the scene is left, nothing stays open.
  EXPECT_EQ(ch_CountCharacters(1, 1), 0);
  EXPECT_EQ(d3_CurUniverse, 0);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(Count().forms, 0);
}

// The whole frame as the player sees it: the scene, then the interface.
// The scene's ambient light goes to the device as in the scene engine's
// own frame pictures.
void DrawSceneAndForms() {
  d8_Clear(dd_Device, 0, nullptr, D8CLEAR_TARGET | D8CLEAR_ZBUFFER, 0xFF000000u, 1, 0);
  for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k] / 2;
  d3_RenderFrame(0);
  for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
  d2_DrawAll(0);
  shp_FlushQuads();
  shp_EndQuads();
}

// The city choice on the demo's map (universe 0): a marker for each city
// file at the map's place of the city, the tower at the preselected one.
class CityChoiceTest : public DescentTest {
 protected:
  void SetUp() override {
    DescentTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(d3_CurUniverse, 0);
    ASSERT_TRUE(d3_LoadScene("scenes/*ChooseCity.ed3", nullptr, nullptr)) << err_LastMessage();
    // The frame moves and draws the scene as the game's does.
    sv_Duties.render = d3_RenderIfEnabled;
  }
  static d3_Object* Named(const char* name) { return d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name); }
  static void Place(const d3_Object* o, float out[3]) { d3_GetWorldPosition(o, o->Position, out); }
};

TEST_F(CityChoiceTest, AClickOnACityMarkerChoosesThatCityAndTheTowerGoesThere) {
  WriteCities({"Augsburg", "Nuernberg"}, ".net");
  Player p;
  auto ok = [] { return FindObject(D2_ID_OK); };
  bool at_start = false, arrived = false, pictured = false;
  // With fewer than five cities the first stands preselected: the tower
  // at its marker, the marker lit and the other dimmed.
  p.steps.push_back({[&] {
                       if (!Shows(125)) return false;
                       d3_Object *tower = Named("sp_STADTTURM"), *a = Named("stadt_Augsburg"),
                                 *n = Named("stadt_Nuernberg");
                       if (!tower || !a || !n) return false;
                       float t[3], m[3];
                       Place(tower, t);
                       Place(a, m);
                       at_start = fabsf(t[0] - m[0]) < 1 && fabsf(t[2] - m[2]) < 1 && main_CitySelected == 0;
                       return true;
                     },
                     nullptr, SDL_SCANCODE_UNKNOWN, [](int* x, int* y) { return FigureAt("stadt_Nuernberg", x, y); }});
  // The click chose the other city: the tower walks over to its marker.
  p.steps.push_back({[&] {
                       d3_Object *tower = Named("sp_STADTTURM"), *n = Named("stadt_Nuernberg");
                       if (main_CitySelected != 1 || !tower || !n) return false;
                       float t[3], m[3];
                       Place(tower, t);
                       Place(n, m);
                       if (fabsf(t[0] - m[0]) > 1 || fabsf(t[2] - m[2]) > 1) return false;
                       arrived = true;
                       if (!pictured) {
                         d2_CursorHidden = 1;
                         DrawSceneAndForms();
                         ExpectGolden("newgame_city.png");
                         pictured = true;
                       }
                       return true;
                     },
                     ok});
  g_script = [&](int f) { p.Frame(f); };
  EXPECT_EQ(main_ChooseStadt(1), 1) << err_LastMessage();
  EXPECT_EQ(p.at, p.steps.size()) << "stopped at step " << p.at << ": " << err_LastMessage();
  EXPECT_TRUE(at_start);
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(pictured);
  EXPECT_STREQ(main_Stadt, "Nuernberg");
  // The markers and the tower are gone with the dialog.
  EXPECT_EQ(Named("stadt_Augsburg"), nullptr);
  EXPECT_EQ(Named("stadt_Nuernberg"), nullptr);
  EXPECT_EQ(Named("sp_STADTTURM"), nullptr);
  EXPECT_EQ(sv_MasterDepth, 0);
  EXPECT_EQ(Count().forms, 0);
}

// The demo keeps each city's world in a folder of the city's name.
TEST_F(CityChoiceTest, TheCitiesOfTheDemoAreListedFromTheirFolders) {
  for (const char* c : {"Augsburg", "Nuernberg"})
    std::filesystem::create_directory_symlink(DataRoot() + "gamedata/cities/" + c,
                                              dir.path + "/gamedata/cities/" + c);
  Rescan();
  ASSERT_EQ(main_ListCities(0), 2) << err_LastMessage();
  std::set<std::string> names = {main_Cities[0], main_Cities[1]};
  EXPECT_EQ(names, (std::set<std::string>{"Augsburg", "Nuernberg"}));
  // Each demo city's world is also its network world.
  ASSERT_EQ(main_ListCities(1), 2) << "the network worlds beside the worlds";
  EXPECT_EQ((std::set<std::string>{main_Cities[0], main_Cities[1]}), (std::set<std::string>{"Augsburg", "Nuernberg"}));
}

// The figure choice in the descent scene: the figure of the current model
// stands at the player's place and fades in; a step to the next model
// fades the old one out and removes it.
TEST_F(DescentTest, TheFigureChoiceShowsTheFigureFadingInAndSteps) {
  // The scene as the descent dialog sets it up before it runs this choice.
  ASSERT_EQ(d3_SelectUniverse(1), 1);
  main_ViewThroughSceneCamera();
  d3_SetDayPhase(4, 0.0f, 1.0f, 1);
  sv_Duties.render = d3_RenderIfEnabled;
  sv_Duties.ch_fold = ch_FoldPivotOffsets;
  sv_Duties.ch_update = ch_Update;
  sv_Duties.ch_apply = ch_ApplyPivotOffsets;
  memset(&main_StartRecord, 0, sizeof main_StartRecord);
  main_StartRecord.sex = 1;
  auto opacity = [](ch_t* f) -> int {
    if (!f || !f->Mesh || (f->Flags & CH_F_HIDDEN)) return 0;
    if (!(f->Flags & CH_F_FADING)) return 255;
    return f->Mesh->Model ? (int)(f->Mesh->Model->Transparency & 255) : -1;
  };
  std::vector<int> seen;  // the first figure's opacity, frame by frame
  ch_t* first = nullptr;
  bool stood = false, pictured = false, first_gone = false;
  int frame_of_step = -1;
  g_script = [&](int f) {
    if (!main_ChoiceFigure) return;
    if (!first) {
      first = main_ChoiceFigure;
      d3_Object* spot = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "dummy_SPIELER");
      float a[3], b[3];
      d3_GetWorldPosition(first->Mesh, first->Mesh->Position, a);
      d3_GetWorldPosition(spot, spot->Position, b);
      stood = fabsf(a[0] - b[0]) < 1 && fabsf(a[2] - b[2]) < 1 && strcmp(first->Model, "bauerin_FRAU") == 0;
    }
    if (frame_of_step < 0) seen.push_back(opacity(first));
    if (frame_of_step < 0 && !(first->Flags & CH_F_FADING) && f > 2) {
      d2_CursorHidden = 1;
      DrawSceneAndForms();
      ExpectGolden("newgame_figure.png");
      pictured = true;
      frame_of_step = f;
      Key(SDL_SCANCODE_KP_PLUS, true);
    }
    if (f == frame_of_step + 2) Key(SDL_SCANCODE_KP_PLUS, false);
    if (frame_of_step >= 0 && main_ChoiceFigure != first && f > frame_of_step + 2) {
      bool alive = false;
      for (ch_t* c : ch_Characters) alive = alive || c == first;
      if (!alive) first_gone = true;
      if (first_gone && !(main_ChoiceFigure->Flags & CH_F_FADING) && f < 1400) {
        Key(SDL_SCANCODE_RETURN, true);
      }
    }
  };
  EXPECT_EQ(main_ChooseFigur(), 1) << err_LastMessage();
  EXPECT_TRUE(stood);
  EXPECT_TRUE(pictured);
  EXPECT_TRUE(first_gone) << "the old figure faded out and went";
  // It came in from nothing and grew more opaque frame by frame to full.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_LT(seen.front(), 128);
  EXPECT_EQ(seen.back(), 255);
  int rises = 0;
  for (size_t i = 1; i < seen.size(); i++) {
    EXPECT_GE(seen[i], seen[i - 1]) << i;
    rises += seen[i] > seen[i - 1];
  }
  EXPECT_GE(rises, 3) << "the fade went through several steps";
  // The next model of the women's list is the record's.
  EXPECT_STREQ(main_StartRecord.figure, "buergerin_FRAU");
  EXPECT_EQ(main_ChoiceFigure, nullptr);
  EXPECT_EQ(ch_CountCharacters(1, 1), 0);
  EXPECT_EQ(sv_MasterDepth, 0);
}

TEST_F(MenuTest, TalentsShareTheParentsPointsAndThePool) {
  Rescan();
  // Father and mother both of kind 4: that talent starts at 126, the pool
  // can only go to the other talents.
  main_Eltern[MAIN_ELTERN_FATHER] = 4;
  main_Eltern[MAIN_ELTERN_MOTHER] = 4;
  Player p;
  auto any = [] { return true; };
  auto plus = [](int n) {
    return [n] {
      int seen = 0;
      for (int o = 0; o < D2_MAX_OBJECTS; o++)
        if (d2_Objects[o].in_use && d2_Objects[o].bank_entry == 1215 && seen++ == n) return o;
      return -1;
    };
  };
  bool plus4_disabled = false;
  for (int i = 0; i < 6; i++) p.steps.push_back({any, plus(0)});
  p.steps.push_back({[&] {
                       // The pool is empty: no plus button is offered.
                       int n = 0;
                       for (int o = 0; o < D2_MAX_OBJECTS; o++)
                         if (d2_Objects[o].in_use && d2_Objects[o].bank_entry == 1215 && !d2_Objects[o].disabled) n++;
                       plus4_disabled = n == 0;
                       return true;
                     },
                     nullptr, SDL_SCANCODE_RETURN});
  g_script = [&](int f) { p.Frame(f); };
  EXPECT_EQ(main_ChooseTalente(), 1);
  EXPECT_TRUE(plus4_disabled);
  EXPECT_EQ(main_StartRecord.talents[4], 126);
  EXPECT_EQ(main_StartRecord.talents[0], 126);
  EXPECT_EQ(main_StartRecord.talents[1], 0);
  EXPECT_EQ(main_StartRecord.father_beruf, 16);
  EXPECT_EQ(main_StartRecord.mother_beruf, 73);
}

// Enter on the profession chooser: the radio group turns it into a click on
// the highlighted group (the first one until the pointer or a click moves
// it), which must choose that group and end the dialog. OK before any
// choice does nothing; Escape then leaves without a choice.
TEST_F(MenuTest, EnterOnAProfessionGroupChoosesItAndEndsTheProfessionChoice) {
  Rescan();
  auto any = [] { return true; };
  auto group = [](int g) { return [g] { return FindObject(1349 + g); }; };
  auto ok = [] { return FindObject(D2_ID_OK); };
  struct Case {
    int click;   // group clicked before Enter, 0 none, -1 OK instead of Enter
    int chosen;  // group of the record's profession, 0 none
  } cases[] = {{0, 1}, {2, 2}, {11, 11}, {-1, 0}};
  for (const Case& c : cases) {
    main_StartRecord.beruf = 0;
    sv_ResetMasterStack();
    Player p;
    if (c.click > 0) p.steps.push_back({any, group(c.click)});
    if (c.click < 0) p.steps.push_back({any, ok});
    else p.steps.push_back({any, nullptr, SDL_SCANCODE_RETURN});
    // Reached only when the dialog did not end.
    p.steps.push_back({any, nullptr, SDL_SCANCODE_ESCAPE});
    g_script = [&](int f) { p.Frame(f); };
    EXPECT_EQ(main_ChooseProfession(MAIN_DIALOG_FLAGS), c.chosen ? 1 : 0) << c.click;
    EXPECT_EQ(p.at, c.chosen ? p.steps.size() - 1 : p.steps.size()) << c.click;
    EXPECT_EQ((int)main_StartRecord.beruf, c.chosen ? gm_GetRankCode(c.chosen, 1) : 0) << c.click;
    EXPECT_EQ(Count().forms, 0);
    EXPECT_EQ(sv_MasterDepth, 0);
  }
}

// The new-game forms that ask a question over a list of choices: centred as
// the dialogs centre them, the choices' window covers neither the question's
// first lines nor the OK and cancel buttons of window 0.
TEST_F(MenuTest, CentredNewGameFormsLeaveTheQuestionAndItsButtonsInSight) {
  Rescan();
  const char* forms[] = {"Menu\\CHOOSEPROFESSION", "menu\\choosecharacter_intro", "Menu\\CHOOSEHISTORY",
                         "menu\\choosecharacter_talent"};
  auto overlap = [](int ax, int ay, int aw, int ah, const d2_Window& b) {
    return ax < b.x + b.width && b.x < ax + aw && ay < b.y + b.height && b.y < ay + ah;
  };
  for (const char* name : forms) {
    int form = main_OpenDialogForm(name);
    ASSERT_GT(form, 0) << name << ": " << err_LastMessage();
    int w0 = d2_GetFormWindow(form, 0), w1 = d2_GetFormWindow(form, 1);
    ASSERT_GE(w0, 0) << name;
    ASSERT_GE(w1, 0) << name;
    const d2_Window& a = d2_Windows[w0];
    const d2_Window& b = d2_Windows[w1];
    // Two lines of the question below the top margin.
    EXPECT_FALSE(overlap(a.x, a.y, a.width, a.margin_top + 40, b)) << name;
    int buttons = 0;
    for (int o = 0; o < D2_MAX_OBJECTS; o++) {
      const d2_Object& ob = d2_Objects[o];
      if (!ob.in_use || ob.parent != w0 || ob.kind == D2_KIND_WINDOW) continue;
      if (ob.bank_entry != D2_ID_OK && ob.bank_entry != D2_ID_CANCEL) continue;
      buttons++;
      EXPECT_FALSE(overlap(ob.x, ob.y, ob.width, ob.height, b)) << name << " button " << ob.bank_entry;
    }
    // The talents have their OK among the bars; the others carry it in window 0.
    if (strcmp(name, "menu\\choosecharacter_talent") != 0) {
      EXPECT_GE(buttons, 1) << name;
    }
    d2_CloseForm(form);
  }
  EXPECT_EQ(Count().forms, 0);
}

TEST(HostEntry, NamesFromTheNetworkArePlainFileNamesOrTheEntryIsRefused) {
  struct Case {
    const char* name;
    int plain;
  } cases[] = {{"Augsburg", 1}, {"my save 2", 1}, {"", 0},       {"..", 0},         {"../../etc/passwd", 0},
               {"a/b", 0},      {"a\\b", 0},       {"C:x", 0},    {"x\x01y", 0},    {"..hidden", 0}};
  for (const Case& c : cases) EXPECT_EQ(main_IsPlainFileName(c.name, 32), c.plain) << c.name;
  uint8_t e[NT_HOST_ENTRY] = {};
  snprintf((char*)e, 16, "%s", "127.0.0.1");
  ServerStartRecord s{};
  s.one = 1;
  s.start_mode = 4;
  s.size = 106;
  snprintf(s.city, sizeof s.city, "%s", "Emburg");
  s.humans = 3;
  snprintf(s.save_name, sizeof s.save_name, "%s", "../../victim");
  memcpy(e + MAIN_HOST_RECORD, &s, sizeof s);
  int32_t kind = MAIN_GAME_KIND_SAVED;
  memcpy(e + MAIN_HOST_KIND, &kind, 4);
  main_FoundHost h;
  EXPECT_EQ(main_ReadHostEntry(e, &h), 0);
  snprintf(s.save_name, sizeof s.save_name, "%s", "spiel1");
  memcpy(e + MAIN_HOST_RECORD, &s, sizeof s);
  ASSERT_EQ(main_ReadHostEntry(e, &h), 1);
  EXPECT_STREQ(h.address, "127.0.0.1");
  EXPECT_STREQ(h.city, "Emburg");
  EXPECT_STREQ(h.save_name, "spiel1");
  EXPECT_EQ(h.players, 3);
  EXPECT_EQ(h.kind, MAIN_GAME_KIND_SAVED);
}

}  // namespace

// The file selector names its choice with the cities folder in front: the
// city name comes from that very file, not from a folder named twice.
TEST(CreateSaveFromIni, TheCityNameIsReadFromTheChosenFile) {
  TempDir root;
  std::filesystem::create_directories(root.path + "/gamedata/cities");
  {
    FILE* f = fopen((root.path + "/gamedata/cities/Bremen.INI").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("[A - ALLGEMEIN]\r\nStadtname=Bremen\r\n", f);
    fclose(f);
  }
  snprintf(main_GfxPath, sizeof main_GfxPath, "%s/", root.path.c_str());
  char city[96];
  main_CityOfIni("gamedata/cities\\Bremen.INI", city, sizeof city);
  EXPECT_STREQ(city, "Bremen");
  main_CityOfIni("gamedata/cities\\Missing.INI", city, sizeof city);
  EXPECT_STREQ(city, "Unknown");
  main_GfxPath[0] = 0;
}
