// A building attack played through on the headless device with the demo
// tree: the player's hideout attacks the guard house. The start screen
// with the attackers' portraits, a frame of the battle on the guard house's
// stage (the panels of the own fighters with portrait, weapon and talent,
// the time bar, framed health bars over the chosen ones, damage numbers),
// the first page of the end screen and its page of both sides are compared
// with golden images.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ch.h"
#include "ch_session.h"
#include "cm.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_control.h"
#include "cmb_frame.h"
#include "cmb_screen.h"
#include "cmb_units.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "cut_exec.h"
#include "cut_queue.h"
#include "cut_round.h"
#include "cut_types.h"
#include "d3.h"
#include "d3_render.h"
#include "d3sm.h"
#include "gm.h"
#include "lc_universe.h"
#include "main_later.h"
#include "tb.h"
#include "ui_demo_game.h"
#include "ui_demo_town.h"
#include "ui_pictures.h"
#include "ui_test_util.h"

namespace {

enum { PROT_HIDEOUT = 11, PROT_GUARD_HOUSE = 44, PROT_WITHOUT_STAGE = 4, BATTLE_SHOT_FRAME = 60 };

class CmbScreenFrame : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    if (HasFatalFailure()) return;
    OpenDemo();
    if (HasFatalFailure()) return;
    UseDemoForms();
    ui_LoadDemoGame(DataRoot(), "Augsburg");
    if (HasFatalFailure()) return;
    town.Open(DataRoot(), "cmbscreen", SW, SH,
              {"objects", "textures", "scenes", "gebaeude", "gamedata", "forms", "animations", "scripts", "gruppen"});
    if (HasFatalFailure()) return;
    ASSERT_EQ(ch_Open(), 1);
    nt_Connect(nullptr, 0);
    ASSERT_EQ(cm_Init(), 1);
    ASSERT_EQ(cut_InitTypes(), 1);
    cmb_InitTuning();
    cut_NoDisplay = 0;
    d2_CursorHidden = 1;
    tb_Ticks = 1000;
    // The figures walk and strike by the engine's clock: on the test's
    // ticks every run is the same.
    saved_clock = d3_Clock;
    d3_Clock = [] { return static_cast<uint32_t>(tb_Ticks); };
    s_self = this;
    s_shots = Shots{};
    s_battle_frames = 0;
    cut_Loops = {Frame, NetStep, [](intptr_t) {}};
  }
  void BeforeDeviceRelease() override {
    cmb_ScreenDriver = nullptr;
    cmb_EndSidesShot = nullptr;
    cmb_BattleDriver = nullptr;
    cut_ResetLoopHooks();
    d3_Clock = saved_clock;
    cut_Current = nullptr;
    cm_Reset();
    ch_KillAll();
    ch_Close();
    town.Close();
    main_CurPlayer = -1;
    txt_CloseText();
    gm_FreeTables();
    gm_ResetPlayers();
    io_Game = {};
    UiFixture::BeforeDeviceRelease();
    town.RemoveCopy();
  }
  static void Step() {
    cm_FlushOutgoing();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
  static int NetStep() {
    Step();
    return 1;
  }
  // A frame of a screen's or the battle's loop: the commands arrive, the
  // figures walk and strike, the fades end at once.
  static int Frame(uint32_t) {
    for (d2_FadeInfo* f : d2_Fades)
      if (f) f->flags |= D2_FADE_DONE;
    tb_Ticks = tb_Ticks + 4;
    Step();
    d3_AnimateAll(D3_MASK_MESH, 1, 1, 1);
    ch_FoldPivotOffsets();
    ch_Update();
    ch_ApplyPivotOffsets();
    return ++s_frames < 20000;
  }
  // The picture as the player sees it: the stage, then the interface.
  static std::vector<uint32_t> Shot(bool numbers) {
    s_self->Clear(0xFF000000u);
    for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = d3_Ambient[k] / 2;
    d3_RefreshFloorLight(0);
    d3_RenderFrame(0);
    for (int k = 0; k < 3; k++) d3d_SceneAmbient[k] = 0;
    d2_DrawAll(0);
    if (numbers) cmb_DrawDamageNumbers();
    shp_FlushQuads();
    shp_EndQuads();
    return s_self->Grab();
  }
  // The player fights, takes the first page of the end screen and then
  // plunders.
  static int Answer(int screen) {
    std::vector<uint32_t>& shot = screen == 0 ? s_shots.start : s_shots.end;
    if ((screen == 0 || screen == 2) && shot.empty()) {
      Shot(false);  // the first frame lays the texts out
      shot = Shot(false);
    }
    // The building's box: its second line, the plunder.
    return screen == 3 ? 2 : 0;
  }
  static void Sides() {
    Shot(false);
    s_shots.sides = Shot(false);
    s_shots.side_shapes = CountShapes();
  }
  // The interface pictures the end screen's page of sides shows: portraits
  // (the face of nobody), weapon icons and talent pips.
  static int CountShapes() {
    int n = 0;
    for (int i = 0; i < D2_MAX_OBJECTS; ++i) {
      const d2_Object& o = d2_Objects[i];
      if (!o.in_use) continue;
      if (o.bank_entry == d2_FindBank("_FACE_NONE") || o.bank_entry == 206 + 342 || o.bank_entry == 206 + 340 ||
          o.bank_entry == CMB_TALENT_STRIP)
        ++n;
    }
    return n;
  }
  // Every own fighter without an order attacks; both own fighters are
  // chosen, and once blows have landed the frame is kept.
  static void Orders(CutInfo* info) {
    for (CombatFigure& f : cmb_Figures) {
      if (f.rec.Slot == GM_NO_SLOT || f.side != cmb_Attacker || !cmb_IsUp(&f)) continue;
      f.selected = 1;
      if (!cmb_FindUnit(&f))
        if (CombatFigure* t = cmb_ChooseTarget(&f)) cmb_OrderAttack(info, &f, t, 0, 0);
    }
    ++s_battle_frames;
    if (s_shots.battle.empty() && s_battle_frames >= BATTLE_SHOT_FRAME && cmb_DamageNumberCount() > 0) {
      s_shots.numbers = cmb_DamageNumberCount();
      s_shots.bars = cmb_HealthBarCount();
      s_shots.panels = cmb_PanelCount();
      s_shots.battle = Shot(true);
    }
  }
  int32_t Fighter(CutsceneEntry* e, bool attacker, int weapon, int talent, GebaeudeInst* work, const char* name) {
    const uint16_t s = gm_CreatePlayer(4, -1, -1, 28, nullptr, 0, 0, 0);
    EXPECT_NE(s, GM_NO_SLOT);
    PlayerRecord* p = &gm_Players[s];
    snprintf(p->FirstName, sizeof p->FirstName, "%s", name);
    p->v520 = -1;
    p->VitMax = 100.0f;
    p->VitCrossAge = 0;
    p->Talente[CMB_TALENT_FIGHT] = static_cast<uint8_t>(talent);
    p->Arbeitsplatz = gm_GebHandle(work);
    EXPECT_NE(gm_CreateObjekt(p->PlayerID, weapon, 1), nullptr);
    const int off = attacker ? CMB_ATTACKERS : CMB_DEFENDERS;
    for (int i = 0; i < 16; ++i) {
      if (gm_GetI32(e, off + 4 * i) != -1) continue;
      gm_SetI32(e, off + 4 * i, p->PlayerID);
      break;
    }
    return p->PlayerID;
  }

  struct Shots {
    std::vector<uint32_t> start, battle, end, sides;
    int numbers, bars, panels, side_shapes;
  };
  static inline CmbScreenFrame* s_self;
  static inline Shots s_shots{};
  static inline int s_frames, s_battle_frames;
  UiDemoTown town;
  uint32_t (*saved_clock)() = nullptr;
};

TEST_F(CmbScreenFrame, TheStartScreenABattleFrameAndTheEndScreenMatchGolden) {
  const uint16_t me_slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t guard_slot = gm_CreatePlayer(5, -1, -1, 45, nullptr, 0, 0, 0);
  ASSERT_NE(me_slot, GM_NO_SLOT);
  ASSERT_NE(guard_slot, GM_NO_SLOT);
  PlayerRecord* me = &gm_Players[me_slot];
  PlayerRecord* guard = &gm_Players[guard_slot];
  snprintf(me->FirstName, sizeof me->FirstName, "Anna");
  snprintf(guard->FirstName, sizeof guard->FirstName, "Konrad");
  me->v520 = guard->v520 = -1;
  main_CurPlayer = me_slot;
  GebaeudeInst* hideout = gm_CreateGebaeude(PROT_HIDEOUT, me_slot);
  GebaeudeInst* guard_house = gm_CreateGebaeude(PROT_GUARD_HOUSE, guard_slot);
  ASSERT_TRUE(hideout && guard_house) << err_LastMessage();
  hideout->Occupant = me_slot;
  snprintf(hideout->Name, sizeof hideout->Name, "Rat's Cellar");
  snprintf(guard_house->Name, sizeof guard_house->Name, "Watch House");
  guard_house->Occupant = guard_slot;

  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = 3;
  e.flags = 0xA2;
  e.master = me->PlayerID;
  e.target = guard_house->GebID;
  for (int32_t& p : e.participants) p = -1;
  e.participants[0] = me->PlayerID;
  e.participants[1] = guard->PlayerID;
  e.count = 2;
  e.seed = 77;
  uint8_t* b = reinterpret_cast<uint8_t*>(&e);
  b[CMB_KIND_BITS] = CMB_K_BUILDING;
  for (int i = 0; i < 16; ++i) gm_SetI32(b, CMB_DEFENDERS + 4 * i, -1), gm_SetI32(b, CMB_ATTACKERS + 4 * i, -1);
  for (int i = 0; i < 3; ++i) gm_SetI32(b, CMB_CARTS + 4 * i, -1);
  gm_SetI32(b, CMB_BASE, hideout->GebID);
  Fighter(&e, true, 342, 200, hideout, "Veit");
  Fighter(&e, true, 342, 200, hideout, "Bernhard");
  Fighter(&e, false, 340, 60, guard_house, "Jost");
  Fighter(&e, false, 340, 60, guard_house, "Kunz");
  CutsceneEntry* q = cut_AllocCutscene(&e);
  ASSERT_NE(q, nullptr);
  cut_Current = q;
  cut_ResetCutInfos(q);
  me->v520 = q->id;

  cmb_ScreenDriver = Answer;
  cmb_BattleDriver = Orders;
  cmb_EndSidesShot = Sides;
  LocalRandomSeed(5);
  ASSERT_EQ(cut_ExecCutscene(q), 1) << err_LastMessage();
  for (int i = 0; i < 6; ++i) Step();

  EXPECT_NE(cmb_Loser, nullptr) << "the battle was decided";
  EXPECT_GT(s_shots.numbers, 0);
  EXPECT_EQ(s_shots.bars, 2) << "one bar over each chosen fighter on the screen";
  EXPECT_EQ(s_shots.panels, 2) << "a panel for each own fighter";
  // Four fighters, each with a portrait, a weapon and a talent strip of
  // at least one pip.
  EXPECT_GE(s_shots.side_shapes, 12);
  ASSERT_FALSE(s_shots.start.empty()) << "the start screen was shown";
  ASSERT_FALSE(s_shots.battle.empty()) << "no blow landed in the battle";
  ASSERT_FALSE(s_shots.end.empty()) << "the end screen was shown";
  ui_ExpectGolden(s_shots.start, SW, SH, "combat_start.png", 200);
  ui_ExpectGolden(s_shots.battle, SW, SH, "combat_battle.png", 100);
  ui_ExpectGolden(s_shots.end, SW, SH, "combat_end.png", 200);
  ASSERT_FALSE(s_shots.sides.empty()) << "the page of both sides was shown";
  ui_ExpectGolden(s_shots.sides, SW, SH, "combat_end_sides.png", 200);
}

// A building of a type without a stage of its own is fought over in the
// town as it stands: the fighters appear before its door, the defenders
// close to it and the attackers further out, each on a cell of his own;
// the own fighters get their panels, blows land, and afterwards the
// fighters are gone and the town's grid is as it was.
struct OpenField {
  int calls, figures, cells_apart, depth, panels, numbers;
  float defender_door, attacker_door;
};
OpenField s_open{};
float s_door[3];

void OpenFieldOrders(CutInfo* info) {
  if (s_open.calls++ == 0) {
    s_open.depth = cut_SceneDepth;
    int cells[CMB_FIGURES][2], n = 0;
    s_open.cells_apart = 1;
    float near_def = 1e9f, near_att = 1e9f;
    for (CombatFigure& f : cmb_Figures) {
      if (f.rec.Slot == GM_NO_SLOT || !f.figure || !f.figure->Mesh) continue;
      ++s_open.figures;
      int x = -1, y = -1;
      cmb_CellOf(f.figure->Mesh->Position, &x, &y);
      for (int i = 0; i < n; ++i)
        if (cells[i][0] == x && cells[i][1] == y) s_open.cells_apart = 0;
      cells[n][0] = x, cells[n][1] = y, ++n;
      const float d = std::hypot(f.figure->Mesh->Position[0] - s_door[0], f.figure->Mesh->Position[2] - s_door[2]);
      float& near = f.side == cmb_Defender ? near_def : near_att;
      near = std::min(near, d);
    }
    s_open.defender_door = near_def;
    s_open.attacker_door = near_att;
  }
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT || f.side != cmb_Attacker || !cmb_IsUp(&f)) continue;
    f.selected = 1;
    if (!cmb_FindUnit(&f))
      if (CombatFigure* t = cmb_ChooseTarget(&f)) cmb_OrderAttack(info, &f, t, 0, 0);
  }
  s_open.panels = std::max(s_open.panels, cmb_PanelCount());
  s_open.numbers = std::max(s_open.numbers, cmb_DamageNumberCount());
}

TEST_F(CmbScreenFrame, ABuildingWithoutAStageIsFoughtOverBeforeItsDoorInTown) {
  const uint16_t me_slot = gm_CreatePlayer(6, -1, -1, 30, nullptr, 0, 0, 0);
  const uint16_t owner_slot = gm_CreatePlayer(5, -1, -1, 45, nullptr, 0, 0, 0);
  ASSERT_NE(me_slot, GM_NO_SLOT);
  ASSERT_NE(owner_slot, GM_NO_SLOT);
  PlayerRecord* me = &gm_Players[me_slot];
  PlayerRecord* owner = &gm_Players[owner_slot];
  me->v520 = owner->v520 = -1;
  main_CurPlayer = me_slot;
  GebaeudeInst* hideout = gm_CreateGebaeude(PROT_HIDEOUT, me_slot);
  GebaeudeInst* house = gm_CreateGebaeude(PROT_WITHOUT_STAGE, owner_slot);
  ASSERT_TRUE(hideout && house) << err_LastMessage();
  hideout->Occupant = me_slot;
  house->Occupant = owner_slot;
  // The house stands in the town as the first building there with a door.
  d3_Object* door = d3_FindObject(nullptr, D3_MASK_ALL, nullptr, "dummy_TUER");
  ASSERT_TRUE(door && door->Parent) << "the demo town has a house with a door";
  const uint32_t handle = init_SceneHandle(door->Parent);
  ASSERT_NE(handle, 0u);
  house->SceneObj = handle;
  d3_GetWorldPosition(door, door->Position, s_door);
  d3_Supermap* map = ch_GetUniverseSupermap(d3_CurUniversePtr);
  ASSERT_TRUE(map && map->Cells);
  std::vector<int32_t> before;
  for (int i = 0; i < map->Size * map->Size; ++i) before.push_back(map->Cells[i].Type);

  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = 3;
  e.flags = 0xA2;
  e.master = me->PlayerID;
  e.target = house->GebID;
  for (int32_t& p : e.participants) p = -1;
  e.participants[0] = me->PlayerID;
  e.participants[1] = owner->PlayerID;
  e.count = 2;
  e.seed = 77;
  uint8_t* b = reinterpret_cast<uint8_t*>(&e);
  b[CMB_KIND_BITS] = CMB_K_BUILDING;
  for (int i = 0; i < 16; ++i) gm_SetI32(b, CMB_DEFENDERS + 4 * i, -1), gm_SetI32(b, CMB_ATTACKERS + 4 * i, -1);
  for (int i = 0; i < 3; ++i) gm_SetI32(b, CMB_CARTS + 4 * i, -1);
  gm_SetI32(b, CMB_BASE, hideout->GebID);
  Fighter(&e, true, 342, 200, hideout, "Veit");
  Fighter(&e, true, 342, 200, hideout, "Bernhard");
  Fighter(&e, false, 340, 60, house, "Jost");
  Fighter(&e, false, 340, 60, house, "Kunz");
  CutsceneEntry* q = cut_AllocCutscene(&e);
  ASSERT_NE(q, nullptr);
  cut_Current = q;
  cut_ResetCutInfos(q);
  me->v520 = q->id;

  s_open = OpenField{};
  cmb_ScreenDriver = [](int screen) { return screen == 3 ? 2 : 0; };
  cmb_BattleDriver = OpenFieldOrders;
  LocalRandomSeed(5);
  ASSERT_EQ(cut_ExecCutscene(q), 1) << err_LastMessage();
  for (int i = 0; i < 6; ++i) Step();

  ASSERT_GT(s_open.calls, 0) << "the battle was fought";
  EXPECT_EQ(s_open.depth, 0) << "no stage was loaded";
  EXPECT_EQ(s_open.figures, 4) << "every fighter stands in the town";
  EXPECT_EQ(s_open.cells_apart, 1) << "no two on one cell";
  const float cell = std::fabs(map->StepX);
  EXPECT_LT(s_open.defender_door, 5 * cell) << "the defenders before their door";
  EXPECT_GT(s_open.attacker_door, s_open.defender_door) << "the attackers come from further out";
  EXPECT_LT(s_open.attacker_door, 16 * cell);
  EXPECT_EQ(s_open.panels, 2) << "a panel for each own fighter";
  EXPECT_GT(s_open.numbers, 0) << "blows landed";
  EXPECT_NE(cmb_Loser, nullptr) << "the battle was decided";
  for (const CombatFigure& f : cmb_Figures) EXPECT_EQ(f.figure, nullptr) << "the fighters leave the town";
  int changed = 0;
  for (int i = 0; i < map->Size * map->Size; ++i) changed += map->Cells[i].Type != before[i];
  EXPECT_EQ(changed, 0) << "the town's grid has no closed border after the battle";
}

}  // namespace
