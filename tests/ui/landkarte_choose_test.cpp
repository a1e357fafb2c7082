// The town map chooser over the demo town on the headless device: which
// icons it shows, which clicks choose, the filter buttons' memory and a
// frame of the open map compared with its golden picture.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "amt.h"
#include "cm.h"
#include "cm_queue.h"
#include "d3.h"
#include "d3_render.h"
#include "d3_stock.h"
#include "d3sm.h"
#include "d3ts.h"
#include "d8x.h"
#include "dd.h"
#include "di.h"
#include "gm.h"
#include "gm_records.h"
#include "he_pool.h"
#include "io.h"
#include "lc.h"
#include "lc_city.h"
#include "lc_diebe.h"
#include "lc_frames.h"
#include "lc_wache.h"
#include "lc_sites.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "lc_world.h"
#include "ob_landkarte.h"
#include "sv_hover.h"
#include "sv_hud.h"
#include "sv_session.h"
#include "sv_view.h"
#include "txt.h"
#include "ui_demo_town.h"
#include "ui_frame.h"
#include "ui_pictures.h"
#include "ui_test_util.h"
#include "main.h"
#include "main_later.h"
#include "sv_master.h"

namespace {

enum { kTownHallProt = 9, kPostProt = 71, kStoreProt = 26, kIcons = 1082, kSiteIcon = 1268 };

// A scripted run of the chooser's loop: what each frame does before the
// chooser looks at it; after the script a right click ends it.
std::vector<void (*)()> g_script;
size_t g_frame;
int g_leave;

int ScriptedFrame(ui_LoopFn, uint32_t) {
  if (g_leave) return 0;
  d2_Clicked = -1;
  d2_HoverObject = -1;
  di_Key = 0;
  di_Buttons[DI_RCLICK] = di_Buttons[DI_LPRESSED] = di_Buttons[DI_RHELD] = 0;
  d2_DrawAll(1);
  shp_FlushQuads();
  shp_EndQuads();
  if (g_frame < g_script.size()) g_script[g_frame++]();
  else di_Buttons[DI_RCLICK] = 1;
  return 1;
}

// The map window: the one showing the town's plan.
int MapWindow() {
  for (int w = 0; w < D2_MAX_WINDOWS; w++)
    if (d2_Windows[w].in_use && d2_Windows[w].background_image && d2_Windows[w].background_image == ob_LandkarteShape)
      return w;
  return -1;
}
// The objects of the map window showing a bank entry.
std::vector<int> IconsOf(int entry) {
  std::vector<int> v;
  const int w = MapWindow();
  if (w < 0) return v;
  for (int i = 0; i < d2_Windows[w].object_count; i++) {
    const int o = d2_Windows[w].objects[i];
    if (o >= 0 && d2_Objects[o].in_use && d2_Objects[o].bank_entry == entry) v.push_back(o);
  }
  return v;
}
// A left press on the middle of an object, as the pointer finds it, with
// the map scrolled so that the object is in view.
void ClickOn(int o) {
  ASSERT_GE(o, 0);
  const int m = MapWindow();
  ASSERT_GE(m, 0);
  const d2_Window& w = d2_Windows[m];
  const int px = d2_Objects[o].x - w.x + w.scroll_x, py = d2_Objects[o].y - w.y + w.scroll_y;
  ob_SetLandkarteScroll(m, px - OB_LK_VIEW_W / 2, py - OB_LK_VIEW_H / 2);
  const d2_Object& ob = d2_Objects[o];
  d2_PickObject(ob.x + ob.width / 2, ob.y + ob.height / 2);
  di_Buttons[DI_LPRESSED] = 1;
}
void RightClick() { di_Buttons[DI_RCLICK] = 1; }

d3_Object* g_found;
const char* g_name;
signed char FindNamed(d3_Object* o, void*) {
  if (!g_found && !strcmp(o->Name, g_name)) g_found = o;
  return 1;
}
d3_Object* Named(const char* name) {
  g_found = nullptr;
  g_name = name;
  d3_WalkObjects(&d3_Universes[0], nullptr, D3_MASK_ALL, FindNamed, nullptr);
  return g_found;
}

class LandkarteChooseTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ASSERT_EQ(gm_LoadTables((DataRoot() + "data/").c_str()), 0) << err_LastMessage();
    gm_CurrentTown = 0;
    gm_ConnectFormatter();
    io_SetLanguage("english");
    snprintf(txt_LanguageName, sizeof txt_LanguageName, "english");
    ASSERT_EQ(txt_LoadDefinition((DataRoot() + "orvek_loc_text.def").c_str()), 1) << err_LastMessage();
    ASSERT_EQ(init_LeseStadtIni("Augsburg", 0), 1) << err_LastMessage();
    snprintf(sv_HudDataPath, sizeof sv_HudDataPath, "%s", DataRoot().c_str());
    // The pointer rests inside the screen with no key held, so the map does
    // not scroll on its own whatever an earlier test left.
    memset(di_KeyHeld, 0, 256);
    di_SetCursorArea(0, 0, SW - 1, SH - 1);
    di_SetCursorPos(SW / 2, SH / 2);
    ASSERT_EQ(ob_LoadLandkarteBitmap(), 1);
    ASSERT_NE(ob_LandkarteShape, nullptr) << err_LastMessage();
    lc_CurGebaeude = lc_CurObjektGebaeude = nullptr;
    lc_CurRaum = nullptr;
    saved_frame = ui_Frame;
    saved_svc = he_Svc;
    ui_Frame.master = ScriptedFrame;
    ui_Frame.leave = [] { g_leave = 1; };
    ui_Frame.flags = nullptr;
    s_me = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
    ASSERT_NE(s_me, GM_NO_SLOT) << err_LastMessage();
    gm_Players[s_me].Wappen = 1342;
    he_Svc.current_player = [] { return (int)s_me; };
    d2_CursorHidden = 1;
    OpenTown();
  }
  void BeforeDeviceRelease() override {
    ui_Frame = saved_frame;
    he_Svc = saved_svc;
    di_Key = 0;
    for (int i = 0; i < DI_BUTTON_COUNT; i++) di_Buttons[i] = 0;
    ob_FreeLandkarteBitmap();
    town.Close();
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    sv_HudDataPath[0] = 0;
    UiFixture::BeforeDeviceRelease();
    town.RemoveCopy();
  }
  // The demo town's scene and supermap on a scratch copy of the data tree.
  void OpenTown() {
    town.Open(DataRoot(), "map", SW, SH, {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms"}, 1.0f, 20000.0f);
    if (HasFatalFailure()) return;
    init_StadtSupermap();
    ASSERT_NE(d3_Universes[0].Supermap, nullptr);
  }
  // A building standing on its scene object.
  GebaeudeInst* Building(int prot, uint16_t occupant, const char* object) {
    GebaeudeInst* g = gm_CreateGebaeude(prot, occupant);
    EXPECT_NE(g, nullptr) << err_LastMessage();
    if (g && object) {
      d3_Object* o = Named(object);
      EXPECT_NE(o, nullptr) << object;
      g->SceneObj = init_SceneHandle(o);
    }
    return g;
  }
  GebaeudeInst* Run(int mode, const void* filter, intptr_t title, std::vector<void (*)()> script) {
    g_script = std::move(script);
    g_frame = 0;
    g_leave = 0;
    return ob_ChooseOnLandkarte(mode, filter, title, nullptr, 0);
  }
  static inline uint16_t s_me;
  ui_FrameHooks saved_frame;
  he_Services saved_svc;
  UiDemoTown town;
};

TEST_F(LandkarteChooseTest, TownBuildingsNeedAFilterToBeChosen) {
  static GebaeudeInst* hall;
  hall = Building(kTownHallProt, s_me, "gb_RATHAUS");
  ASSERT_NE(hall, nullptr);
  // Without a filter record the town hall shows but a click does nothing;
  // the right click then leaves with nothing.
  static int icons, still_open, hit;
  icons = still_open = hit = 0;
  EXPECT_EQ(Run(OB_LK_BUILDING, nullptr, 0,
                {[] {
                   const std::vector<int> v = IconsOf(kIcons + kTownHallProt);
                   icons = (int)v.size();
                   if (!v.empty()) ClickOn(v[0]);
                   hit = !v.empty() && d2_HoverObject == v[0];
                 },
                 [] { still_open = 1; }, RightClick}),
            nullptr);
  EXPECT_EQ(icons, 1);
  EXPECT_EQ(hit, 1) << "the pointer was on the icon";
  EXPECT_EQ(still_open, 1);
  EXPECT_EQ(ob_LandkarteChoice.kind, 0);
  // A cleared filter passes every building: the same click chooses it.
  PersonFilter cleared{};
  EXPECT_EQ(Run(OB_LK_BUILDING, &cleared, 0,
                {[] {
                   const std::vector<int> v = IconsOf(kIcons + kTownHallProt);
                   if (!v.empty()) ClickOn(v[0]);
                 }}),
            hall);
  EXPECT_EQ(ob_LandkarteChoice.kind, OB_LK_BUILDING);
  // A filter that refuses the town hall's type leaves it unclickable.
  PersonFilter refuse{};
  refuse.TypeMask = 1u << 2;
  EXPECT_EQ(Run(OB_LK_BUILDING, &refuse, 0,
                {[] {
                   const std::vector<int> v = IconsOf(kIcons + kTownHallProt);
                   if (!v.empty()) ClickOn(v[0]);
                 },
                 RightClick}),
            nullptr);
}

TEST_F(LandkarteChooseTest, IconsStandWhereTheProjectionPutsTheirBuildings) {
  Building(kTownHallProt, s_me, "gb_RATHAUS");
  static float expect_x, expect_y;
  static int got_x, got_y;
  // The town hall stands 22 m north of the centre: (0, 0, 2200) in the
  // engine's centimetres.
  const d3_Supermap* sm = static_cast<const d3_Supermap*>(d3_Universes[0].Supermap);
  const float at[3] = {0, 0, 2200};
  int col = 0, row = 0;
  ASSERT_TRUE(d3sm_3D2SuperMap(sm, at, &col, &row, nullptr));
  ob_LandkartePosition((float)col, (float)row, &expect_x, &expect_y);
  EXPECT_LT(expect_y, ob_LandkarteH / 2.0f) << "north is up on the plan";
  Run(OB_LK_BUILDING, nullptr, 0, {[] {
        const std::vector<int> v = IconsOf(kIcons + kTownHallProt);
        const int w = MapWindow();
        if (v.empty() || w < 0) return;
        const d2_Object& o = d2_Objects[v[0]];
        got_x = o.x + o.width / 2 - d2_Windows[w].x + d2_Windows[w].scroll_x;
        got_y = o.y + o.height / 2 - d2_Windows[w].y + d2_Windows[w].scroll_y;
      }});
  EXPECT_NEAR(got_x, expect_x, 1.0f);
  EXPECT_NEAR(got_y, expect_y, 1.0f);
}

TEST_F(LandkarteChooseTest, SiteModeChoosesTheClickedSiteAndRightClickChoosesNone) {
  lc_SiteList all{};
  const int count = lc_CollectBauplaetze(nullptr, &all);
  int free_sites = 0;
  for (int i = 0; i < count; i++) free_sites += all.Sites[i] != nullptr;
  ASSERT_GT(free_sites, 1);
  static int shown;
  EXPECT_EQ(Run(OB_LK_SITE, nullptr, io_Literal("Where shall it stand?"),
                {[] { shown = (int)IconsOf(kSiteIcon).size(); }, RightClick}),
            nullptr);
  EXPECT_EQ(shown, free_sites) << "every free site of the town";
  EXPECT_EQ(ob_LandkarteChoice.kind, 0);
  EXPECT_EQ(ob_LandkarteChoice.place, nullptr);
  // The placement hands the sites of its kind: one here, and its icon
  // chooses it.
  static lc_SiteList one;
  one = {};
  for (int i = 0; i < count && !one.Sites[0]; i++) one.Sites[0] = all.Sites[i];
  ob_SetLandkarteSites(&one, 1);
  EXPECT_EQ(Run(OB_LK_SITE, nullptr, 0,
                {[] {
                   shown = (int)IconsOf(kSiteIcon).size();
                   const std::vector<int> v = IconsOf(kSiteIcon);
                   if (!v.empty()) ClickOn(v[0]);
                 }}),
            reinterpret_cast<GebaeudeInst*>(one.Sites[0]));
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ob_LandkarteChoice.kind, OB_LK_SITE);
  EXPECT_EQ(ob_LandkarteChoice.place, one.Sites[0]);
}

TEST_F(LandkarteChooseTest, TradingPostsShowOnlyToAPlayerWithAStore) {
  static GebaeudeInst* post;
  post = Building(kPostProt, GM_NO_SLOT, nullptr);
  ASSERT_NE(post, nullptr);
  post->Daten[0] = 1;
  post->v89 = 2;  // east
  static int shown;
  Run(OB_LK_BUILDING, nullptr, 0, {[] { shown = (int)IconsOf(kIcons + kPostProt).size(); }, RightClick});
  EXPECT_EQ(shown, 0);
  ASSERT_NE(Building(kStoreProt, s_me, nullptr), nullptr);
  // Off the supermap it stands at the plan's east edge and is clickable
  // without a filter.
  static int x, w;
  EXPECT_EQ(Run(OB_LK_BUILDING, nullptr, 0,
                {[] {
                   const std::vector<int> v = IconsOf(kIcons + kPostProt);
                   shown = (int)v.size();
                   if (v.empty()) return;
                   const int m = MapWindow();
                   x = d2_Objects[v[0]].x + d2_Objects[v[0]].width / 2 - d2_Windows[m].x + d2_Windows[m].scroll_x;
                   w = ob_LandkarteW;
                   ob_SetLandkarteScroll(m, 9999, 0);
                 },
                 [] {
                   const std::vector<int> v = IconsOf(kIcons + kPostProt);
                   if (!v.empty()) ClickOn(v[0]);
                 }}),
            post);
  EXPECT_EQ(shown, 1);
  EXPECT_GT(x, w / 2);
  EXPECT_LE(x, w - 16);
}

TEST_F(LandkarteChooseTest, TheFilterSelectionIsKeptForTheNextOpening) {
  static int group_seen;
  auto group = [] {
    for (int g = 0; g < D2_MAX_RADIO; g++)
      if (d2_RadioGroups[g].count == OB_LK_FILTERS) return g;
    return -1;
  };
  static int (*find)() = +group;
  Run(OB_LK_BUILDING, nullptr, 0, {[] { d2_SetRadioGroup(find(), 3); }, RightClick});
  group_seen = -1;
  Run(OB_LK_BUILDING, nullptr, 0, {[] { group_seen = d2_GetRadioGroup(find()); }, RightClick});
  EXPECT_EQ(group_seen, 3);
  Run(OB_LK_BUILDING, nullptr, 0, {[] { d2_SetRadioGroup(find(), 0); }, RightClick});
}

// The open map over the demo town: its plan, the frame and title, the
// buildings' icons on their painted houses with their occupants' arms, the
// free sites of the town's southern half and the filter bar.
// The texts shown while message boxes ran, joined.
std::string g_boxes;
int BoxSeen(int) {
  for (const d2_Window& w : d2_Windows)
    if (w.in_use && w.text) g_boxes += std::string(w.text) + "\n";
  lcframes::AnswerDialog();
  return 1;
}
// The longest piece of a text between its arguments and controls (an
// argument's letters after a '%' or '$' are left out with it).
std::string Stem(int id) {
  const std::string t = txt_Get(id) ? txt_Get(id) : "";
  std::string best, cur;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' || t[i] == '$') {
      if (cur.size() > best.size()) best = cur;
      cur.clear();
      while (i + 1 < t.size() && t[i + 1] != ' ') ++i;   // the argument runs to the next space
      continue;
    }
    cur += t[i];
  }
  return cur.size() > best.size() ? cur : best;
}

// Targets chosen on the town map that the hideout's and the guard house's
// jobs refuse: a class-2 workshop for a level-1 hideout's burglary (5629),
// a fifth spying of a level-2 hideout (5650) and a building that may not
// be inspected (7354); nothing is posted.
TEST_F(LandkarteChooseTest, TheHideoutAndTheGuardHouseRefuseTheirTargetsWithTheirBoxes) {
  const uint16_t other = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
  ASSERT_NE(other, GM_NO_SLOT);
  GebaeudeInst* hideout = Building(11, s_me, nullptr);
  GebaeudeInst* guards = Building(44, s_me, nullptr);
  static GebaeudeInst* smithy;
  smithy = Building(42, other, "gb_SCHMIEDE_1");
  ASSERT_TRUE(hideout && guards && smithy);
  ASSERT_EQ(gm_GetGebaeudeClass(smithy), 2);
  smithy->Occupant = other;
  main_CurPlayer = s_me;
  lcframes::Install();
  lcframes::g_player = BoxSeen;
  g_boxes.clear();
  memset(cm_OutRecords, 0, sizeof cm_OutRecords);
  static bool clicked;
  clicked = false;
  g_script = {[] {},
              [] {
                const std::vector<int> v = IconsOf(kIcons + 42);
                clicked = !v.empty();
                if (clicked) ClickOn(v[0]);
              },
              [] {}, RightClick};
  g_frame = 0;
  g_leave = 0;
  lc_DiebeEinbruch(hideout);
  EXPECT_TRUE(clicked) << "the smithy is on the map";
  ASSERT_GT(Stem(5629).size(), 8u);
  EXPECT_NE(g_boxes.find(Stem(5629)), std::string::npos) << g_boxes;

  // A level-2 hideout with two reports on other buildings and two spyings
  // under way is full: a fifth says 5650.
  GebaeudeInst* h2 = Building(12, s_me, nullptr);
  ASSERT_NE(h2, nullptr);
  for (int i = 0; i < 2; ++i) {
    ObjektInst* rep = gm_CreateObjekt(h2->GebID, 202, 1);
    ASSERT_NE(rep, nullptr);
    gm_SetI32(rep->Werte, 0, 1000 + i);
    Handlung& h = Handlungen[i];
    memset(&h, 0, sizeof h);
    h.Typ = HE_GEB_SPIONAGE;
    h.Id = 700 + i;
    h.OwnerId = gm_Players[s_me].PlayerID;
    h.OwnerSlot = s_me;
    he_SetI32(h.Data, 0, 2000 + i);
  }
  if (Handlungen_LAST < 1) Handlungen_LAST = 1;
  g_boxes.clear();
  clicked = false;
  g_frame = 0;
  g_leave = 0;
  lc_DiebeSpionage(h2);
  EXPECT_TRUE(clicked);
  ASSERT_GT(Stem(5650).size(), 8u);
  EXPECT_NE(g_boxes.find(Stem(5650)), std::string::npos) << g_boxes;
  for (int i = 0; i < 2; ++i) memset(&Handlungen[i], 0, sizeof Handlungen[i]);

  // The guard house inspects from its guard room: a marked building says
  // 7354 and sends nobody.
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(guards), 2, GM_OK_PROT, 326, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  smithy->Flags |= 8;
  g_boxes.clear();
  clicked = false;
  g_frame = 0;
  g_leave = 0;
  lc_WachePruefung(guards, room);
  EXPECT_TRUE(clicked);
  ASSERT_GT(Stem(7354).size(), 8u);
  EXPECT_NE(g_boxes.find(Stem(7354)), std::string::npos) << g_boxes;
  EXPECT_EQ(g_boxes.find(Stem(5629)), std::string::npos) << "only the inspection's box";
  int posted = 0;
  for (const cm_Command& c : cm_OutRecords) posted += c.Id == 28;
  EXPECT_EQ(posted, 0) << "no job posted";
  lcframes::Uninstall();
  main_CurPlayer = -1;
}

// The guard house's questions are answered yes; message boxes are read and
// closed.
int AnswerYes(int) {
  di_Buttons[DI_RCLICK] = 0;   // the chooser's frames do not reach into the question
  int asking = -1;
  for (int i = 0; i < D2_MAX_FORMS; i++) {
    const d2_Form& f = d2_Forms[i];
    if (f.in_use && f.shown && strstr(f.name, "STADTWACHE")) asking = i;
  }
  for (const d2_Window& w : d2_Windows)
    if (w.in_use && w.text) g_boxes += std::string(w.text) + "\n";
  if (asking < 0) return lcframes::AnswerDialog(), 1;
  // The question's first link (the leftmost), in one of its windows.
  const d2_Form& f = d2_Forms[asking];
  int yes = -1;
  for (int o = 0; o < D2_MAX_OBJECTS; o++) {
    const d2_Object& b = d2_Objects[o];
    if (!b.in_use || b.hidden || b.kind != D2_KIND_BUTTON || (b.options & D2_OPT_CANCEL) || b.label[0] == 0) continue;
    bool mine = false;
    for (int k = 0; k < f.window_count; k++) mine = mine || b.parent == f.windows[k];
    if (mine && (yes < 0 || b.x < d2_Objects[yes].x)) yes = o;
  }
  if (yes >= 0) {
    d2_HoverObject = yes;
    d2_Clicked = d2_ObjectId(d2_Objects[yes]);
  }
  return 1;
}

// The guards selected in the guard room go on their jobs: seven on a raid
// send six and say so (5639); three on an inspection send the first and
// say so (5770). Each job is one request.
TEST_F(LandkarteChooseTest, SevenGuardsOnARaidSendSixAndThreeOnAnInspectionSendTheFirst) {
  const uint16_t other = gm_CreatePlayer(3, -1, -1, 40, nullptr, 0, 0, 0);
  ASSERT_NE(other, GM_NO_SLOT);
  GebaeudeInst* guards = Building(44, s_me, nullptr);
  GebaeudeInst* hideout = Building(11, other, "gb_BAECKEREI_1");
  GebaeudeInst* smithy = Building(41, other, "gb_SCHMIEDE_1");
  ASSERT_TRUE(guards && hideout && smithy);
  hideout->Occupant = smithy->Occupant = other;
  ObjektInst* room = gm_FindFirstObjekt(gm_ListOf(guards), 2, GM_OK_PROT, 326, GM_OK_DEEP);
  ASSERT_NE(room, nullptr);
  main_CurPlayer = s_me;
  lcframes::Install();
  lcframes::g_player = AnswerYes;
  auto select = [](int n) {
    memset(sv_CommandList, 0, sizeof sv_CommandList);
    memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
    for (int i = 0; i < n; ++i) {
      const uint16_t g = gm_CreatePlayer(0, -1, -1, 25, nullptr, 0, 0, 0);
      ASSERT_NE(g, GM_NO_SLOT);
      sv_CommandList[i] = &gm_Players[g];
      sv_CharacterSelection[g] = 1;
    }
  };
  struct Job {
    int selected, icon, text;
    void (*open)(GebaeudeInst*, ObjektInst*);
  } jobs[] = {{7, kIcons + 11, 5639, lc_WacheRazzia}, {3, kIcons + 41, 5770, lc_WachePruefung}};
  for (const Job& j : jobs) {
    SCOPED_TRACE(j.text);
    ASSERT_NO_FATAL_FAILURE(select(j.selected));
    g_boxes.clear();
    memset(cm_OutRecords, 0, sizeof cm_OutRecords);
    static int s_icon;
    static bool clicked;
    s_icon = j.icon;
    clicked = false;
    g_script = {[] {},
                [] {
                  const std::vector<int> v = IconsOf(s_icon);
                  clicked = !v.empty();
                  if (clicked) ClickOn(v[0]);
                },
                [] {}, RightClick};
    g_frame = 0;
    g_leave = 0;
    // A posted job leaves the chooser through the loops of the game's
    // frame, which this chooser does not run on: nothing may be left over.
    sv_MasterLeave = 0;
    j.open(guards, room);
    EXPECT_TRUE(clicked) << "the target is on the map";
    ASSERT_GT(Stem(j.text).size(), 8u);
    EXPECT_NE(g_boxes.find(Stem(j.text)), std::string::npos) << g_boxes;
    int posted = 0;
    for (const cm_Command& c : cm_OutRecords) posted += c.Id == 28;
    EXPECT_EQ(posted, 1) << "one job";
  }
  memset(sv_CommandList, 0, sizeof sv_CommandList);
  memset(sv_CharacterSelection, 0, sizeof sv_CharacterSelection);
  sv_MasterLeave = 0;
  lcframes::Uninstall();
  main_CurPlayer = -1;
}

TEST_F(LandkarteChooseTest, OpenMapOfTheDemoTown) {
  // The sites free before the buildings stand: the scene's first ten.
  static lc_SiteList sites;
  sites = {};
  ASSERT_GE(lc_CollectBauplaetze(nullptr, &sites), 10);
  for (int i = 10; i < LC_MAX_SITES; i++) sites.Sites[i] = nullptr;
  ob_SetLandkarteSites(&sites, 10);
  Building(kTownHallProt, s_me, "gb_RATHAUS");
  Building(23, s_me, "gb_BAECKEREI_1");
  Building(41, s_me, "gb_SCHMIEDE_1");
  Building(20, GM_NO_SLOT, "gb_KIRCHE");
  static std::vector<uint32_t> frame;
  static int site_icons;
  frame.clear();
  Run(OB_LK_SITE | OB_LK_BUILDING, nullptr, io_Literal("Choose a building site"),
      {[] {}, [] {
         site_icons = (int)IconsOf(kSiteIcon).size();
         frame.assign(SW * SH, 0);
         d8_Surface* bb = nullptr;
         d8_GetBackBuffer(dd_Device, 0, &bb);
         d8_SurfaceReadPixels(bb, frame.data(), SW, SH);
         RightClick();
       }});
  EXPECT_EQ(site_icons, 10);
  ASSERT_EQ(frame.size(), (size_t)SW * SH);
  const char* name = "landkarte_open.png";
  ui_ExpectGolden(frame, SW, SH, name, 200);
}

}  // namespace

namespace {

int FilterGroup() {
  for (int g = 0; g < D2_MAX_RADIO; g++)
    if (d2_RadioGroups[g].count == OB_LK_FILTERS) return g;
  return -1;
}

TEST_F(LandkarteChooseTest, HoldersOfTheChosenOfficeGroupLightUp) {
  amt_InitAemter();
  OfficeSlot seats[OB_LK_SEATS];
  ASSERT_GE(amt_ListSlotsByGroup(1, OB_LK_SEATS, seats), 2);
  const uint16_t holder = gm_CreatePlayer(5, -1, -1, 40, nullptr, 0, 0, 0);
  ASSERT_NE(holder, GM_NO_SLOT);
  amt_Slots[seats[0].index].holder = gm_Players[holder].PlayerID;
  amt_Slots[seats[1].index].holder = 987654;  // no such person: skipped
  PlayerRecord* out[OB_LK_SEATS] = {};
  ASSERT_EQ(ob_ListAmtsinhaber(OB_LK_SEATS, 1, out), 1);
  EXPECT_EQ(out[0], &gm_Players[holder]);
  EXPECT_EQ(ob_ListAmtsinhaber(0, 1, out), 0);
  Building(kTownHallProt, holder, "gb_RATHAUS");
  Building(23, s_me, "gb_BAECKEREI_1");
  static int lit[3][2];
  auto marks = [](int k) {
    const std::vector<int> hall = IconsOf(kIcons + kTownHallProt), bakery = IconsOf(kIcons + 23);
    lit[k][0] = hall.empty() ? -1 : d2_Objects[hall[0]].value;
    lit[k][1] = bakery.empty() ? -1 : d2_Objects[bakery[0]].value;
  };
  static void (*mark)(int) = +marks;
  // Button 4 stands for office group 1; button 0 removes the light.
  Run(OB_LK_BUILDING, nullptr, 0,
      {[] {
         mark(0);
         d2_SetRadioGroup(FilterGroup(), 4);
       },
       [] {
         mark(1);
         d2_SetRadioGroup(FilterGroup(), 0);
       },
       [] { mark(2); }, RightClick});
  EXPECT_EQ(lit[0][0], 0);
  EXPECT_EQ(lit[1][0], 1) << "the holder's town hall";
  EXPECT_EQ(lit[1][1], 0) << "the bakery of someone without the office";
  EXPECT_EQ(lit[2][0], 0);
}

TEST_F(LandkarteChooseTest, ACallbackGetsEachChoiceWhileTheChooserStaysOpen) {
  static GebaeudeInst* hall;
  hall = Building(kTownHallProt, s_me, "gb_RATHAUS");
  static std::vector<GebaeudeInst*> got;
  static int hidden_during, frames_after;
  got.clear();
  hidden_during = frames_after = 0;
  g_script = {[] {
                const std::vector<int> v = IconsOf(kIcons + kTownHallProt);
                if (!v.empty()) ClickOn(v[0]);
              },
              [] { frames_after++; }, RightClick};
  g_frame = 0;
  g_leave = 0;
  PersonFilter all{};
  GebaeudeInst* r = ob_ChooseOnLandkarte(OB_LK_BUILDING, &all, 0,
                                         [](GebaeudeInst* g) {
                                           got.push_back(g);
                                           for (const d2_Form& f : d2_Forms)
                                             if (f.in_use && strstr(f.name, "Landkarte2")) hidden_during = !f.shown;
                                         },
                                         0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], hall);
  EXPECT_EQ(hidden_during, 1) << "the form is hidden while the callback runs";
  EXPECT_EQ(frames_after, 1) << "the chooser went on after the callback";
  EXPECT_EQ(r, hall);
}

TEST_F(LandkarteChooseTest, AmbushModeChoosesAPlaceAndTheMKeyLeaves) {
  static int shown;
  GebaeudeInst* r = Run(OB_LK_AMBUSH, nullptr, 0, {[] {
                          const std::vector<int> v = IconsOf(1269);
                          shown = (int)v.size();
                          if (!v.empty()) ClickOn(v[0]);
                        }});
  EXPECT_EQ(r, reinterpret_cast<GebaeudeInst*>(ob_LandkarteChoice.place));
  EXPECT_EQ(shown, 8);
  EXPECT_EQ(ob_LandkarteChoice.kind, OB_LK_AMBUSH);
  ASSERT_NE(ob_LandkarteChoice.place, nullptr);
  EXPECT_EQ(strncmp(ob_LandkarteChoice.place->Name, "sp_AUFLAUERLEGEN_", 17), 0) << ob_LandkarteChoice.place->Name;
  // The M key closes the map as it opened it; sites are not offered here.
  EXPECT_EQ(Run(OB_LK_AMBUSH, nullptr, 0, {[] { di_Key = 50; }, [] { shown = -1; }}), nullptr);
  EXPECT_EQ(ob_LandkarteChoice.kind, 0);
  EXPECT_NE(shown, -1) << "the chooser ended in the frame of the key";
}

}  // namespace
