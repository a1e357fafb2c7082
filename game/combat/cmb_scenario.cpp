// A combat as a cutscene: its announcement, the field set up with the
// fighters on their places, the start screen, the battle in the second
// decision round, the end screen with the booty, and the computed result
// when nobody watches. Only the machine that decides the battle posts what
// changes the game.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ch.h"
#include "ch_figure.h"
#include "ch_game.h"
#include "cm.h"
#include "cmb.h"
#include "cmb_battle.h"
#include "cmb_cut.h"
#include "cmb_frame.h"
#include "cmb_screen.h"
#include "cmb_units.h"
#include "cut.h"
#include "cut_dispatch.h"
#include "cut_exec.h"
#include "cut_info.h"
#include "cut_queue.h"
#include "cut_rnd.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3sm.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "he_msgbox.h"
#include "io.h"
#include "main_later.h"
#include "sim.h"
#include "tb.h"

namespace {

enum { KIND_LOCAL = 6, KIND_REMOTE = 7, KIND_ESCORT = 11, PROT_CARGO_SUMMARY = 477 };
enum { INFO_FIGHT = 852 - 148, INFO_BOOTY = 856 - 148 };
enum { TEXT_FACTIONS = 3464, TEXT_SETTLED_NONE = 3497, TEXT_SETTLED_MONEY = 3495, TEXT_SETTLED_STORE = 3496 };

// Whether this combat loaded a stage of its own (closed by the teardown).
bool s_stage_loaded = false;
// A grid that outlives the battle, the ground types of the cells its
// closed border covered, and that border's width.
d3_Supermap* s_border_map = nullptr;
std::vector<int32_t> s_border_saved;
int s_border = 10;
// The raided carts' object groups on the stage.
d3_Object* s_cart_groups[3] = {};

uint8_t kind_of(const CutsceneEntry* e) { return reinterpret_cast<const uint8_t*>(e)[CMB_KIND_BITS]; }
int32_t at(const CutsceneEntry* e, int off) { return gm_GetI32(e, off); }

bool is_human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL || p->Kind == KIND_REMOTE); }

bool cart_has_goods(int32_t id) {
  ObjektInst* cart = id == -1 ? nullptr : gm_GetObjektById(id);
  if (!cart) return false;
  gm_CargoSummary s;
  return gm_GetCargoSummary(cart, &s) && s.count > 0;
}

// A raid whose carts are gone or empty has nothing left to fight for.
bool carts_ready(const CutsceneEntry* e) {
  for (int i = 0; i < 3; ++i) {
    const int32_t id = at(e, CMB_CARTS + 4 * i);
    if (id != -1 && !cart_has_goods(id)) return false;
  }
  return true;
}

int drop_missing(CutsceneEntry* e, int off) {
  int left = 0;
  for (int i = 0; i < 16; ++i) {
    const int32_t id = at(e, off + 4 * i);
    if (id == -1) continue;
    if (!gm_GetPlayerById(id)) gm_SetI32(e, off + 4 * i, -1);
    else ++left;
  }
  return left;
}

const char* scene_of(const CutsceneEntry* e, int* border) {
  *border = 10;
  const uint8_t k = kind_of(e);
  if (k & CMB_K_CARTS) return k & CMB_K_IN_TOWN ? "Kampfszenario_STADT.ed3" : "Kampfszenario_BERGPASS.ed3";
  if (k & CMB_K_GUARD) return "Kampfszenario_BERGPASS.ed3";
  const GebaeudeInst* g = gm_GetGebaeudeById(e->target);
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  const int level = gp ? gp->Level : 1;
  switch (gm_GebTyp(g)) {
    case 16: *border = 15; return "Kampfszenario_RAEUBERLAGER.ed3";
    case 12: return "Kampfszenario_STEINBRUCH.ed3";
    case 11: return "Kampfszenario_WALDSTUECK.ed3";
    case 13: return "Kampfszenario_MINE.ed3";
    case 4:
      return level >= 3 ? "Kampfszenario_DIEBESORVEK.ed3" : level == 2 ? "Kampfszenario_UNTERSCHLUPF.ed3"
                                                                    : "Kampfszenario_SCHMUGGLERLOCH.ed3";
    case 19:
      return level >= 3 ? "Kampfszenario_STADTWACHE_GROSS.ed3"
                        : level == 2 ? "Kampfszenario_STADTWACHE_MITTEL.ed3" : "Kampfszenario_STADTWACHE_KLEIN.ed3";
    default: return nullptr;
  }
}

d3_Object* first_object() { return d3_CurUniversePtr ? d3_CurUniversePtr->FirstObject : nullptr; }

// A named object anywhere in the stage, dummies and hidden ones included.
d3_Object* find_object(const char* name) {
  return d3_CurUniversePtr ? d3_FindObject(nullptr, D3_MASK_ALL, nullptr, name) : nullptr;
}

void collect_flags() {
  for (d3_Object* o = first_object(); o; o = o->Next) {
    if (!o->Name[0]) continue;
    if (strstr(o->Name, "dummy_sp_ESCAPE")) {
      d3_Object* flag = d3_CreateStockObject(nullptr, o->Position, nullptr, "ub_FLUCHTFLAGGE");
      cmb_AddFlag("sp_ESCAPE", o->Position, 0, flag);
    } else if (strstr(o->Name, "dummy_CONQUER")) {
      d3_Object* flag = d3_CreateStockObject(nullptr, o->Position, nullptr, "ub_CONQUER");
      char name[16];
      snprintf(name, sizeof name, "sp_CONQUER_%i", cmb_FlagCount);
      cmb_AddFlag(name, o->Position, 1, flag);
    } else if (strstr(o->Name, "dummy_sp_OFF_WARENSAVE") || strstr(o->Name, "dummy_sp_DEF_WARENSAVE")) {
      // The stores of each side's goods: places, not flags to take.
      cmb_AddFlag(strstr(o->Name, "OFF") ? "dummy_sp_OFF_WARENSAVE" : "dummy_sp_DEF_WARENSAVE", o->Position, 0,
                  nullptr);
    }
  }
}

bool is_ranged(int prot) { return prot == 350 || prot == 352 || prot == CMB_WEAPON_BOMB || prot == CMB_WEAPON_POT; }

void place_side(const CutsceneEntry* e, int off, const char* side) {
  int ranged = 1, melee = 1;
  for (int i = 0; i < 16; ++i) {
    CombatFigure* f = cmb_FigureById(at(e, off + 4 * i));
    if (!f) continue;
    const bool far = is_ranged(cmb_GetAnyWeapon(&f->rec)->prototype);
    char name[40];
    snprintf(name, sizeof name, far ? "dummy_%s_FERN_%02i" : "dummy_%s_NAHK_%02i", side, far ? ranged++ : melee++);
    const d3_Object* place = find_object(name);
    if (!place) continue;
    int x, y, fx, fy;
    if (!cmb_CellOf(place->Position, &x, &y)) return;
    float c[3];
    if (!cmb_FindFreeCell(x, y, &fx, &fy) || !cmb_CellPos(fx, fy, c)) continue;
    memcpy(f->pos, c, sizeof c);
    if (f->figure) {
      ch_SetPos(f->figure, c);
      if (f->figure->Mesh) {
        float rot[3] = {0, place->Rotation[1], 0};
        d3_SetObjectRotation(f->figure->Mesh, rot);
      }
    }
  }
}

// The cells the fighters of a field without entries were put on, so that
// no two stand on one.
int s_open_used[32][2];
int s_open_count = 0;

bool open_cell_taken(int x, int y) {
  for (int i = 0; i < s_open_count; ++i)
    if (s_open_used[i][0] == x && s_open_used[i][1] == y) return true;
  return false;
}

// The free cell nearest to (x, y) that no fighter of this field took yet.
bool open_free_cell(int x, int y, int* ox, int* oy) {
  for (int r = 0; r < 24; ++r)
    for (int row = y - r; row <= y + r; ++row) {
      const int span = r - std::abs(row - y);
      for (int col = x - span; col <= x + span; col += span > 0 ? 2 * span : 1)
        if (cmb_IsCellFree(col, row) && !open_cell_taken(col, row)) {
          *ox = col;
          *oy = row;
          return true;
        }
    }
  return false;
}

// Where a side gathers on a field that has no entry of its own (a building
// without a stage is fought over in the scene that is current): before the
// target building's door, the defenders close to it and the attackers a
// stretch further out, coming from the street. Without a door on the grid,
// the middle of the grid.
bool open_field_start(const CutsceneEntry* e, bool attackers, int* x, int* y) {
  if (!cmb_Map || !cmb_Map->Cells || cmb_Map->Size <= 0) return false;
  const GebaeudeInst* g = gm_GetGebaeudeById(e->target);
  float door[3], centre[3];
  int dx, dy;
  if (g && ch_GetDummyWorldPos(g->SceneObj, "dummy_TUER", door) && cmb_CellOf(door, &dx, &dy)) {
    float out[2] = {0.0f, 1.0f};
    if (ch_GetSceneObjectPos(g->SceneObj, centre)) {
      const float vx = door[0] - centre[0], vz = door[2] - centre[2];
      const float len = std::sqrt(vx * vx + vz * vz);
      if (len > 1e-3f) out[0] = vx / len, out[1] = vz / len;
    }
    const float cells = attackers ? 9.0f : 2.0f;
    const float sx = cmb_Map->StepX == 0 ? 1.0f : cmb_Map->StepX, sz = cmb_Map->StepZ == 0 ? 1.0f : cmb_Map->StepZ;
    const float step = cmb_CellSize();
    *x = dx + static_cast<int>(std::lround(out[0] * cells * step / sx));
    *y = dy + static_cast<int>(std::lround(out[1] * cells * step / sz));
    return true;
  }
  *x = cmb_Map->Size / 2;
  *y = cmb_Map->Size / 2 + (attackers ? 9 : 0);
  return true;
}

// The fighters of a side on a field without its entry: each on a cell of
// its own around the side's gathering place.
void gather_side(const CutsceneEntry* e, int off, bool attackers) {
  int sx, sy;
  if (!open_field_start(e, attackers, &sx, &sy)) return;
  for (int i = 0; i < 16; ++i) {
    CombatFigure* f = cmb_FigureById(at(e, off + 4 * i));
    int x, y;
    float c[3];
    if (!f || s_open_count >= 32 || !open_free_cell(sx, sy, &x, &y) || !cmb_CellPos(x, y, c)) continue;
    s_open_used[s_open_count][0] = x;
    s_open_used[s_open_count][1] = y;
    ++s_open_count;
    memcpy(f->pos, c, sizeof c);
    if (f->figure) ch_SetPos(f->figure, c);
  }
}

void create_side(const CutsceneEntry* e, int off, PlayerRecord* side, const char* entry) {
  float start[3] = {0, 0, 0};
  const d3_Object* d = find_object(entry);
  if (d) memcpy(start, d->Position, sizeof start);
  for (int i = 0; i < 16; ++i) {
    const int32_t id = at(e, off + 4 * i);
    if (id == -1) continue;
    CombatFigure* f = cmb_CreateFigure(id, entry);
    if (!f) continue;
    f->side = side;
    memcpy(f->pos, start, sizeof start);
  }
  if (!d && cmb_InCurrentScene && !cut_NoDisplay) gather_side(e, off, off == CMB_ATTACKERS);
}

// The raided carts on their places: each cart's group at its dummy, up to
// three of its goods shown on it in places drawn at random, each bound to
// its goods item and open to be carried off. The places are named after
// the cart and the place ("WARE_" and two digits), so that the goods of
// two carts are never mistaken for each other.
void place_carts(CutsceneEntry* e) {
  for (int j = 1; j <= 3; ++j) {
    uint8_t order[9];
    gm_ShuffleByteIndices(9, order);
    char name[40];
    snprintf(name, sizeof name, "dummy_KARREN_0%i", j);
    d3_Object* dummy = find_object(name);
    const int off = CMB_CARTS + 4 * (j - 1);
    const int32_t id = at(e, off);
    if (id == -1) {
      if (dummy) d3_ShowObjectTree(dummy, 0);
      continue;
    }
    ObjektInst* cart = gm_GetObjektById(id);
    if (!cart) {
      gm_SetI32(e, off, -1);
      continue;
    }
    if (!dummy || cut_NoDisplay) continue;
    ObjektInst* items[3];
    int count = 0;
    if (ObjektInst* cargo = gm_FindFirstObjekt(gm_ListOf(cart), 1, GM_OK_PROT, PROT_CARGO_SUMMARY))
      for (ObjektInst* o = gm_FirstChild(cargo); o && count < 3; o = gm_NextObjekt(o))
        if (o->Menge > 0) items[count++] = o;
    const char* size = cart->ObjProt == 310 ? "GROSS" : cart->ObjProt == 309 ? "MITTEL" : "KLEIN";
    char path[64];
    snprintf(path, sizeof path, "*ob_KARREN_%s_KAMPF.ogr", size);
    d3_Object* group = d3_LoadObjectGroup(path, nullptr, nullptr);
    if (!group) continue;
    float pos[3];
    d3_GetWorldPosition(dummy, dummy->Position, pos);
    d3_SetObjectPosition(group, pos);
    d3_SetObjectRotation(group, dummy->Rotation);
    s_cart_groups[j - 1] = group;
    for (int i = 0; i < 9; ++i) {
      snprintf(name, sizeof name, "WARE_0%i", order[i] + 1);
      d3_Object* place = d3_FindObject(group, D3_MASK_ALL, nullptr, name);
      if (!place) continue;
      if (i >= count) {
        d3_ShowObject(place, 0);
        continue;
      }
      snprintf(place->Name, sizeof place->Name, "WARE_%i%i", j, order[i] + 1);
      float at_pos[3];
      d3_GetWorldPosition(place, place->Position, at_pos);
      cmb_AddWare(place->Name, items[i]->ObjID, at_pos, place);
    }
  }
}

// The field: the scene of the combat, its grid with a blocked border, the
// flags, the fighters.
void setup_scenario(CutsceneEntry* e) {
  cmb_ResetBattle();
  cmb_ClearDamageNumbers();
  int border = 10;
  const char* scene = scene_of(e, &border);
  s_border = border;
  s_stage_loaded = scene && !cut_NoDisplay && cut_LoadScene(scene);
  cmb_InCurrentScene = !scene;
  cmb_Attacker = gm_GetPlayerById(e->participants[0]);
  cmb_Defender = gm_GetPlayerById(e->participants[1]);
  GebaeudeInst* base = gm_GetGebaeudeById(at(e, CMB_BASE));
  GebaeudeInst* target = gm_GetGebaeudeById(e->target);
  if (base) cmb_AttackerFaction = cmb_GetFaction(base);
  if (target) cmb_DefenderFaction = cmb_GetFaction(target);
  // The field's grid is the current scene's, the stage's or, for a building
  // without one, the scene the combat is fought in, made from its floor when
  // it has none yet; without a scene the battle keeps the grid it was given.
  if ((s_stage_loaded || cmb_InCurrentScene) && d3_CurUniversePtr && !cut_NoDisplay)
    ch_GetUniverseSupermap(d3_CurUniversePtr);
  if (d3_CurUniversePtr && d3_CurUniversePtr->Supermap) cmb_Map = static_cast<d3_Supermap*>(d3_CurUniversePtr->Supermap);
  if (!cut_NoDisplay) collect_flags();
  // The raided carts' places: one item of the small dagger to the last
  // created person, as the raid's deciding machine has always done.
  if ((kind_of(e) & CMB_K_CARTS) && cmb_IsDecider()) {
    cm_BeginBatch();
    for (int i = 0; i < 3; ++i)
      if (at(e, CMB_CARTS + 4 * i) != -1) cm_RequestSellObjekt(-2, -1, 340, 1, gm_CurrentTown, 0);
    cm_EndBatch();
    while (cm_CheckBatch() == 0 && cut_Loops.net_step()) {
    }
  }
  s_open_count = 0;
  create_side(e, CMB_ATTACKERS, cmb_Attacker, "dummy_OFFENSE_ENTRY");
  create_side(e, CMB_DEFENDERS, cmb_Defender, "dummy_DEFENSE_ENTRY");
  // The weapons are loaded on the fighters' machines only; the items are
  // shared, so the deciding machine loads them everywhere by command.
  if (cmb_IsDecider())
    for (const CombatFigure& f : cmb_Figures) {
      if (f.rec.Slot == GM_NO_SLOT) continue;
      ObjektInst* item = cmb_GetCarriedWeaponItem(&f.rec);
      if (!item) continue;
      const int32_t shots = gm_GetI32(item, CMB_SHOTS);
      if (cm_BeginFieldPatch(item, item->ObjID) && cm_AddFieldSet(4, 1, CMB_SHOTS, &shots) == 0) cm_RequestSetFields();
    }
  // The grid again from the floor and the stage's objects as they stand
  // now, its outer rings closed.
  if (s_stage_loaded && cmb_Map && d3_CurFloor) d3sm_Build(cmb_Map, d3_CurFloor);
  if (kind_of(e) & CMB_K_CARTS) place_carts(e);
  s_border_map = nullptr;
  s_border_saved.clear();
  if (cmb_Map && cmb_Map->Cells) {
    const int n = cmb_Map->Size;
    // A grid that is not the stage's outlives the battle: its closed rings
    // are opened again at the teardown.
    if (!s_stage_loaded) s_border_map = cmb_Map;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (x < border || y < border || x >= n - border || y >= n - border) {
          if (s_border_map) s_border_saved.push_back(cmb_Map->Cells[y * n + x].Type);
          cmb_Map->Cells[y * n + x].Type = D3SM_BORDER;
        }
  }
  // A building's defences (its installed objects of class 6) sharpen the
  // blows fought over it.
  cmb_HitFactor = target ? 1.4f + static_cast<float>(gm_GetGebaeudeSlotValue(target, 6, false)) : 1.0f;
}

void teardown(const CutsceneEntry* e) {
  cut_FadeBlack();
  (void)e;
  const bool write = cmb_IsDecider() || !cut_IsNetworkGame();
  for (CombatFigure& f : cmb_Figures) {
    if (f.rec.Slot == GM_NO_SLOT) continue;
    PlayerRecord* p = gm_GetPlayerById(f.rec.PlayerID);
    if (write && p && p->Kind != KIND_ESCORT && f.rec.VitMod != p->VitMod) sim_ChangeVitality(p->Slot, f.rec.VitMod - p->VitMod);
    if (f.figure) ch_Kill(f.figure);
    f.figure = nullptr;
  }
  for (int i = 0; i < cmb_FlagCount; ++i) {
    if (cmb_Flags[i].object) d3_RemoveObject(cmb_Flags[i].object);
    if (cmb_Flags[i].banner) d3_RemoveObject(cmb_Flags[i].banner);
    cmb_Flags[i].object = cmb_Flags[i].banner = nullptr;
  }
  cmb_FlagCount = 0;
  for (d3_Object*& g : s_cart_groups) {
    if (g) d3_RemoveObject(g);
    g = nullptr;
  }
  if (s_border_map && s_border_map == cmb_Map && s_border_map->Cells) {
    const int n = s_border_map->Size;
    size_t k = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if ((x < s_border || y < s_border || x >= n - s_border || y >= n - s_border) && k < s_border_saved.size())
          s_border_map->Cells[y * n + x].Type = s_border_saved[k++];
  }
  s_border_map = nullptr;
  s_border_saved.clear();
  // The stage goes with the combat that loaded it.
  if (s_stage_loaded) cut_CloseScene();
  s_stage_loaded = false;
  cmb_InCurrentScene = 0;
}

void reconcile_start(CutsceneEntry* e) {
  const CutInfo* a = cmb_InfoOf(cmb_Attacker);
  const CutInfo* d = cmb_InfoOf(cmb_Defender);
  cmb_Settled = 0;
  cmb_SettledBooty = 0;
  // The attacker's call-off wins over everything.
  if (is_human(cmb_Attacker) && a && gm_GetI32(a->data, INFO_FIGHT) == 0) {
    cmb_Settled = 1;
    return;
  }
  if (!(kind_of(e) & CMB_K_CARTS)) return;
  GebaeudeInst* base = gm_GetGebaeudeById(at(e, CMB_BASE));
  int share = 0;
  if (is_human(cmb_Defender)) {
    share = d ? gm_GetI32(d->data, INFO_BOOTY) : 0;
    if (share <= 0) return;
  } else {
    bool defenders = false;
    for (int i = 0; i < 16; ++i) defenders |= at(e, CMB_DEFENDERS + 4 * i) != -1;
    const int escort = at(e, CMB_ESCORT_KIND);
    if (defenders && cut_rnd(5) <= escort) return;
    static const int kOffers[4] = {10, 90, 50, 50};
    share = kOffers[cut_rnd(4)];
  }
  // Every machine draws the raiders' answer from the shared generator at
  // the same place, so all agree without a message; the goods move once.
  if (!cmb_RansomTaken(share, cut_rnd(90))) {
    cmb_SettledBooty = -1;
    return;
  }
  cmb_Settled = 1;
  cmb_SettledBooty = cmb_IsDecider() ? cmb_LootCarts(e, base, cmb_Attacker, cmb_Defender, share * 0.01f) : 1;
}

void settlement_box(const CutsceneEntry* e) {
  const int32_t me = cut_LocalCharacter();
  if (!cmb_SettledBooty || !cmb_Attacker || cmb_Attacker->PlayerID != me || cut_NoDisplay) return;
  GebaeudeInst* base = gm_GetGebaeudeById(at(e, CMB_BASE));
  const bool store = base && gm_FindFirstObjekt(gm_ListOf(base), 2, GM_OK_PROT, OBJ_GENERAL_STORE, GM_OK_DEEP);
  const int text = cmb_SettledBooty < 1 ? TEXT_SETTLED_NONE : store ? TEXT_SETTLED_STORE : TEXT_SETTLED_MONEY;
  char line[HE_MSG_BUFFER];
  io_TextToBuffer(line, text, cmb_SettledBooty);
  he_MessageBox(me, -1, line, 0, he_MessageIcon, nullptr);
}

}  // namespace

int cmb_RansomTaken(int b, int draw) { return draw + 10 <= b ? 1 : 0; }

int cmb_ComputedOutcome(int32_t attack_sum, int32_t defence_sum, int attack_draw, int defence_draw) {
  return attack_sum + attack_draw > defence_sum + defence_draw ? 1 : 0;
}

int cmb_Resolve(CutsceneEntry* e) {
  cmb_Attacker = gm_GetPlayerById(e->participants[0]);
  cmb_Defender = gm_GetPlayerById(e->participants[1]);
  if (!cmb_Attacker || !cmb_Defender) return 0;
  int32_t sums[2] = {0, 0};
  const int offs[2] = {CMB_DEFENDERS, CMB_ATTACKERS};
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 16; ++i) {
      PlayerRecord* p = gm_GetPlayerById(at(e, offs[side] + 4 * i));
      if (!p || p->Alive == CMB_STATE_OUT || p->Alive == CMB_STATE_POISONED) continue;
      sums[side] = static_cast<int32_t>(sums[side] + cmb_GetDamageFactor(p));
      sim_ChangeVitality(p->Slot, -20 * LocalRandomInt(10));
    }
  const int a = LocalRandomInt(30), d = LocalRandomInt(30);
  const int won = cmb_ComputedOutcome(sums[1], sums[0], a, d);
  for (int off : offs)
    for (int i = 0; i < 16; ++i)
      if (PlayerRecord* p = gm_GetPlayerById(at(e, off + 4 * i))) cmb_CheckWeaponLoss(p);
  GebaeudeInst* base = gm_GetGebaeudeById(at(e, CMB_BASE));
  if (won && (kind_of(e) & CMB_K_BUILDING))
    cmb_PayBooty(gm_GetGebaeudeById(e->target), base, cmb_Attacker, cmb_Defender);
  else if (won && (kind_of(e) & CMB_K_CARTS))
    cmb_LootCarts(e, base, cmb_Attacker, cmb_Defender, 1.0f);
  return won ? 1 : 0;
}

int cmb_CountUp(const PlayerRecord* master) {
  int n = 0;
  for (const CombatFigure& f : cmb_Figures)
    if (f.rec.Slot != GM_NO_SLOT && f.side == master && cmb_IsUp(&f)) ++n;
  return n;
}

int cmb_CheckVictory() {
  if (cmb_Loser || !cmb_Attacker || !cmb_Defender) return 0;
  const PlayerRecord* loser = nullptr;
  if (cmb_CountUp(cmb_Attacker) == 0) loser = cmb_Attacker;
  else if (cmb_CountUp(cmb_Defender) == 0) loser = cmb_Defender;
  int conquer = 0, held = 0;
  for (int i = 0; i < cmb_FlagCount; ++i) {
    if (!cmb_Flags[i].conquer) continue;
    ++conquer;
    const CombatFigure* h = cmb_FigureById(cmb_Flags[i].holder);
    if (h && h->side == cmb_Attacker) ++held;
  }
  if (conquer && held == conquer) loser = cmb_Defender;
  if (!loser) return 0;
  cmb_PostDefeat(loser);
  return 1;
}

PlayerRecord* cmb_Winner() {
  if (cmb_Loser) return cmb_Loser == cmb_Attacker ? cmb_Defender : cmb_Attacker;
  return cmb_CountUp(cmb_Attacker) > cmb_CountUp(cmb_Defender) ? cmb_Attacker : cmb_Defender;
}

int cmb_TimeOut() {
  if (cmb_Loser || !cmb_IsDecider()) return 0;
  const PlayerRecord* loser = cmb_CountUp(cmb_Attacker) <= cmb_CountUp(cmb_Defender) ? cmb_Attacker : cmb_Defender;
  return cmb_PostDefeat(loser) >= 0;
}

int cmb_CutAnnounce(CutsceneEntry* e) {
  if (!e) return 0;
  PlayerRecord* a = gm_GetPlayerById(e->participants[0]);
  PlayerRecord* d = gm_GetPlayerById(e->participants[1]);
  if (!a || !d || a == d) return 0;
  const uint8_t k = kind_of(e);
  if ((k & CMB_K_CARTS) && !carts_ready(e)) return 0;
  if (!gm_GetGebaeudeById(at(e, CMB_BASE))) return 0;
  char to_a[HE_MSG_BUFFER], to_d[HE_MSG_BUFFER], closing[HE_MSG_BUFFER];
  GebaeudeInst* target = gm_GetGebaeudeById(e->target);
  char tname[96];
  cmb_BuildingName(target, tname, sizeof tname);
  if (k & CMB_K_CARTS) {
    io_TextToBuffer(to_a, 3651, d->FirstName);
    io_TextToBuffer(to_d, 3652, a->FirstName);
    io_TextToBuffer(closing, 3653);
  } else if (k & CMB_K_BUILDING) {
    char faction[64];
    io_TextToBuffer(faction, TEXT_FACTIONS + cmb_GetFaction(gm_GetGebaeudeById(at(e, CMB_BASE))));
    io_TextToBuffer(to_a, 3654, faction, d->FirstName, tname);
    io_TextToBuffer(to_d, 3655, a->FirstName, faction, tname);
    io_TextToBuffer(closing, 3656);
  } else if (k & CMB_K_GUARD) {
    io_TextToBuffer(to_a, 3657, d->FirstName);
    io_TextToBuffer(to_d, 3658, a->FirstName);
    io_TextToBuffer(closing, 3659);
  } else {
    return 1;
  }
  strncat(to_a, closing, sizeof to_a - strlen(to_a) - 1);
  strncat(to_d, closing, sizeof to_d - strlen(to_d) - 1);
  cut_Announce(a->PlayerID, e, to_a, nullptr);
  cut_Announce(d->PlayerID, e, to_d, nullptr);
  return 1;
}

int cmb_CutChoice(CutInfo* info, void*) {
  if (!info || !cmb_Cutscene) return 0;
  if (cut_ChoiceRoundCount == 0) {
    // What this machine's start screen settled travels in the record.
    const PlayerRecord* me = gm_GetPlayerById(info->participant);
    int32_t fight = 1, share = 0;
    if (me == cmb_Attacker && cmb_Settled && cmb_SettledBooty == 0) fight = 0;
    if (me == cmb_Defender && cmb_Settled) fight = 0, share = cmb_StartShare;
    gm_SetI32(info->data, INFO_FIGHT, fight);
    gm_SetI32(info->data, INFO_BOOTY, share);
    return 1;
  }
  return cmb_BattleLoop(info);
}

int cmb_CutMain(CutsceneEntry* e) {
  if (!e) return 0;
  const int32_t seed = cut_getrandseed();
  drop_missing(e, CMB_DEFENDERS);
  const int attackers = drop_missing(e, CMB_ATTACKERS);
  if ((kind_of(e) & CMB_K_CARTS) && !carts_ready(e)) return 0;
  if (!gm_GetGebaeudeById(at(e, CMB_BASE)) || attackers == 0) return 0;
  cmb_Cutscene = e;
  cmb_MasterId = e->master;
  if (cut_NoDisplay) {
    // Nobody watches: the machine that decides computes the result, once.
    if (cmb_IsDecider()) cmb_Resolve(e);
    cmb_Cutscene = nullptr;
    return 1;
  }
  cut_DecisionLimit = 200;
  setup_scenario(e);
  place_side(e, CMB_ATTACKERS, "OFF");
  place_side(e, CMB_DEFENDERS, "DEF");
  cmb_Loser = nullptr;
  cmb_Settled = 0;
  cmb_SettledBooty = 0;
  cmb_StartScreen(e);
  cut_randseed(seed);
  cut_ChoiceRound(e, nullptr);
  reconcile_start(e);
  if (!cmb_Loser && !cmb_Settled) {
    // The records of the battle: every slot free before the first order.
    for (CutInfo& c : cut_Infos)
      for (int i = 0; i < CUT_UNIT_SLOTS; ++i) gm_SetI32(c.data, i * CMB_SLOT_BYTES, -1);
    cut_ChoiceRound(e, nullptr);
  }
  if (!cmb_Settled) {
    cmb_ClearDamageNumbers();
    cmb_EndScreen(e);
  } else {
    settlement_box(e);
  }
  teardown(e);
  cmb_Cutscene = nullptr;
  return 1;
}
