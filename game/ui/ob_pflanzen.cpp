// The forestry's plots: planting a seed on a free plantable cell of the
// floor with a 3D preview at the pointer, sending the selected workers to
// harvest a ripe plant, and the drinking party for a building's workers.
// The plant, its payment, the harvest and the party are commands.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cm.h"
#include "cm_queue.h"
#include "d2.h"
#include "d2_ui.h"
#include "d3.h"
#include "d3_scene.h"
#include "d3fl.h"
#include "d3t.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "he_pool.h"
#include "io.h"
#include "lc_plants.h"
#include "lc_universe.h"
#include "main.h"
#include "main_later.h"
#include "ob_gebaeude.h"
#include "ob_pflanzen.h"
#include "ob_site.h"
#include "snd.h"
#include "sv_box.h"
#include "sv_camera.h"
#include "sv_hover.h"
#include "sv_infopanel.h"
#include "sv_master.h"
#include "sv_view.h"
#include "tb.h"

namespace {

enum { PROT_SEED_STORE = 255, KIND_SEED = 23, MAX_SEEDS = 8, KEY_N = 49, KEY_J = 36, PICK_RADIUS = 30 };
enum { HE_ERNTEN = 40, HE_GELAGE = 56, MAX_WAIT_TICKS = 3000 };
constexpr int TXT_YOUNG = 140, TXT_RIPE = 141, TXT_NAMES = 2151, TXT_PARTY_HEAD = 5569, TXT_PARTY_ASK = 5570;
enum : uint32_t { PLANT_FLAGS = 0x677CF };

volatile int g_sink;
void plant_loop() { g_sink = 1; }
void wait_loop() { g_sink = 2; }
void party_loop() { g_sink = 3; }

PlayerRecord* me() { return main_CurPlayer >= 0 ? gm_GetPlayerBySlot(main_CurPlayer) : nullptr; }

ObjektInst* seed_store(GebaeudeInst* g) {
  return g ? gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, int(PROT_SEED_STORE), GM_OK_DEEP) : nullptr;
}

// The plantable class of the floor: the last whose name holds "PFLANZBAR".
int plantable_class(const d3_Floor* f) {
  int found = -1;
  for (int i = 0; i < D3FL_SLOTS; ++i)
    if (strstr(f->TextureNames[i], "PFLANZBAR")) found = i;
  return found;
}

void grid_point(const d3_Floor* f, int x, int y, float out[3]) {
  const int n = f->Size;
  const int h = x >= 0 && y >= 0 && x < n && y < n ? f->Heights[y * n + x] : 0;
  for (int k = 0; k < 3; ++k) out[k] = f->Origin[k] + x * f->ColumnStep[k] + y * f->RowStep[k] + h * f->HeightStep[k];
}

d3_Object* load_preview(const PflanzenTyp* t) {
  char path[160];
  snprintf(path, sizeof path, "vegetation/*pfl_%.64s_04.ogr", t->name);
  d3_Object* o = d3_LoadObjectGroup(path, nullptr, nullptr);
  if (!o) {
    err_Messagef("ob_HandleBepflanzung(): Could not load 3D-Objekt-roup '%s'...", path);
    return nullptr;
  }
  // Seen through: the preview is not a plant yet.
  o->Flags &= ~0x80;
  const uint8_t bytes[4] = {220, 0, 1, 0};
  uint32_t variant;
  memcpy(&variant, bytes, 4);
  d3_SetTreeTextureVariant(o, &variant);
  return o;
}

// Waits, bounded, for a posted request; true when it was carried out.
bool wait_for(int slot) {
  if (slot < 0) return false;
  const uint32_t until = tb_Ticks + MAX_WAIT_TICKS;
  while (cm_GetRequestState(slot) == CM_PENDING) {
    if (tb_Ticks > until) {
      err_Message("ob_HandleBepflanzung(): the new plant was not answered in time");
      return false;
    }
    if (!MASTER(wait_loop, MF_SET_PANEL)) return false;
    sv_NetworkStep();
  }
  return cm_GetRequestState(slot) == CM_DONE;
}

}  // namespace

// The info panel's plantation button while it is shown.
int ob_BepflanzungButton = -1;

int32_t ob_PlantPrice(int plant_kind) {
  const int32_t full = static_cast<int32_t>(eval_ObjektPreis2Credits(plant_kind, 100));
  const int32_t half = full / 2;
  return half < 1024 ? 1024 : half;
}

int ob_SeedCount(GebaeudeInst* g, int out[OB_MAX_SEEDS]) {
  ObjektInst* store = seed_store(g);
  if (!store) return -1;
  int n = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(store)); o && n < OB_MAX_SEEDS; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == KIND_SEED) out[n++] = o->ObjProt;
  return n;
}

void ob_HandleBepflanzung(GebaeudeInst* g) {
  d3_Floor* floor = static_cast<d3_Floor*>(d3_CurFloor);
  PlayerRecord* p = me();
  int seeds[OB_MAX_SEEDS];
  const int n = ob_SeedCount(g, seeds);
  if (!floor || !p || n < 0) return;
  PlantRecord* map = gm_GetPlantMap(g);
  const int form = d2_LoadForm(d2_ScreenWidth - 95, 266, "Misc\\PlantBar");
  if (form <= 0) {
    err_Message("ob_HandleBepflanzung(): the form Misc\\PlantBar could not be loaded");
    return;
  }
  const int bar = d2_GetFormWindow(form, 1);
  const int radio = d2_CreateRadioGroup(0);
  if (radio >= 0) d2_RadioGroups[radio].flags |= 1;
  for (int i = 0; i < n; ++i) {
    const int icon = bar >= 0 ? d2_AddObject(26, 50 * i, 206 + seeds[i], bar) : -1;
    if (icon >= 0 && radio >= 0) d2_AddRadioButton(radio, icon);
  }
  if (radio >= 0 && n > 0) d2_SetRadioGroup(radio, 0);
  const bool panel = sv_InfoPanel.form != -1;
  if (panel) sv_ShowInfoPanelForm(0);
  const int plantable = plantable_class(floor);
  int chosen = n > 0 ? 0 : -1, loaded = -1;
  d3_Object* preview = nullptr;
  const PflanzenTyp* type = nullptr;
  bool allowed = false;
  while (MASTER(plant_loop, PLANT_FLAGS)) {
    if (di_Buttons[DI_RCLICK] || n == 0) {
      sv_MasterLeave = 1;
      continue;
    }
    if (radio >= 0) {
      d2_UpdateRadioGroup(radio);
      const int r = d2_GetRadioGroup(radio);
      if (r >= 0 && r < n) chosen = r;
    }
    if (di_Key == KEY_N) chosen = (chosen + 1) % n;
    if (di_Key == KEY_J) chosen = (chosen + n - 1) % n;
    if ((di_Key == KEY_N || di_Key == KEY_J) && radio >= 0) d2_SetRadioGroup(radio, chosen);
    if (chosen != loaded) {
      if (preview) d3_RemoveObject(preview);
      preview = nullptr;
      type = pfl_FindPlantType(seeds[chosen]);
      preview = type ? load_preview(type) : nullptr;
      if (!preview) {
        sv_MasterLeave = 1;
        continue;
      }
      loaded = chosen;
    }
    // The cell under the pointer and whether a plant may stand there.
    float cam[3];
    const int32_t pick = d3fl_PickPoint(floor, di_CursorX, di_CursorY, PICK_RADIUS, cam);
    int cx = -1, cy = -1;
    if (pick >= 0) {
      cy = pick >> 16;
      cx = pick & 0xFFFF;
      const int cls = floor->TextureIndex ? (floor->TextureIndex[cy * floor->Size + cx] & D3FL_SLOT_MASK) : -1;
      allowed = cls == plantable && plantable >= 0 && pfl_CanPlant(map, cx, cy, type->size);
      float at[3];
      grid_point(floor, cx, cy, at);
      d3_SetObjectPosition(preview, at);
    }
    if (allowed) d3_SetObjectTreeTint(preview, 255, 255, 255);
    else d3_SetObjectTreeTint(preview, 192, 64, 64);
    if (!di_Buttons[DI_LCLICK] || !allowed || pick < 0 || d2_HoverObject >= 0) continue;
    const int slot = cm_RequestSetPlant(g->GebID, cx, cy, type->id, 0, -1);
    if (!wait_for(slot)) continue;
    PlantRecord* plant = pfl_FindPlotById(map, cm_GetRequestResult(slot));
    if (!plant) continue;
    cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, ob_PlantPrice(type->id));
    init_SetPflanzenMap(plant, 0);
    if (d3_Object* o = init_SceneObject(plant->scene)) {
      float at[3], below[3];
      grid_point(floor, cx, cy, at);
      memcpy(below, at, sizeof below);
      below[1] -= 60.0f;
      d3_SetObjectPosition(o, below);
      d3t_MoveObjectTo(o, at, nullptr, 50, 32);
    }
  }
  if (preview) d3_RemoveObject(preview);
  if (radio >= 0) d2_KillRadioGroup(radio);
  if (panel) sv_ShowInfoPanelForm(1);
  d2_CloseForm(form);
}

void ob_HandleErnte(GebaeudeInst* g, PlantRecord* map) {
  if (!g || !map || !sv_Hover.object) return;
  PlantRecord* plant = nullptr;
  for (d3_Object* o = sv_Hover.object; o && !plant; o = o->Parent) plant = pfl_FindPlotByObject(map, o);
  if (!plant) return;
  const bool ripe = plant->stage > 1 && plant->stage != PFL_EMPTY;
  PlayerRecord* p = me();
  if (p && sv_Hover.selected_count > 0 && (ripe || main_GodMode) && di_Buttons[DI_LCLICK] &&
      !ob_ActionNotBuilt(HE_ERNTEN, "ob_HandleErnte")) {
    for (int slot = 0; slot < GM_PLAYERS; ++slot) {
      if (!sv_CharacterSelection[slot]) continue;
      PlayerRecord* worker = gm_GetPlayerBySlot(slot);
      if (!worker) continue;
      HandlungRequest r;
      memset(&r, 0, sizeof r);
      r.Typ = HE_ERNTEN;
      r.Owner = p->PlayerID;
      r.Target = g->GebID;
      r.Params[0] = 1;
      r.Params[1] = 0;
      r.Flags = 1;
      r.Start = gm_Now;
      he_SetI32(r.Daten, 0, g->GebID);
      he_SetI32(r.Daten, 4, worker->PlayerID);
      he_SetI32(r.Daten, 12, plant->id);
      cm_RequestCreateHE(&r);
      snd_WorkerCommandComment();
    }
  }
  char text[256];
  if (ripe) io_TextToBuffer(text, TXT_RIPE, TXT_NAMES + 2 * plant->type);
  else io_TextToBuffer(text, TXT_YOUNG);
  d2_SetInfoText(text);
}

int32_t ob_PartyMaximum(int32_t cash_coins) { return cash_coins <= 1000 ? cash_coins : 1000; }

void ob_Gelage(GebaeudeInst* g) {
  PlayerRecord* p = me();
  if (!g || !p) return;
  const int form = d2_LoadForm(0, 0, "special\\gelage");
  if (form <= 0) {
    err_Message("ob_Gelage(): cannot open the form special\\gelage");
    return;
  }
  d2_CenterForm(form);
  const int frame = d2_GetFormWindow(form, 0);
  if (frame >= 0) {
    d2_Window& w = d2_Windows[frame];
    w.margin_left = w.margin_right = w.margin_top = w.margin_bottom = 14;
  }
  d2_SetForm(form, 1);
  io_Text(TXT_PARTY_HEAD);
  d2_SetForm(form, 2);
  io_Text(TXT_PARTY_ASK, io_Game.town_name ? io_Game.town_name() : "");
  const int32_t top = ob_PartyMaximum(gm_FromTownCurrency(gm_GetPlayerCash(p), gm_CurrentTown));
  const int win = d2_GetFormWindow(form, 2);
  int field = -1;
  // Below 100 there is nothing to give a party with.
  if (top >= 100 && win >= 0) {
    field = d2_OpenInputIconOnWindow(16, 60, 140, 24, D2_IN_NUMBER, win);
    if (field >= 0) d2_SetValue(field, 100, top > 100 ? top : 101, 100);
  }
  while (MASTER(party_loop, MF_SET_PANEL)) {
    if (di_Buttons[DI_RCLICK] || d2_Clicked == D2_ID_CANCEL) {
      sv_MasterLeave = 1;
      continue;
    }
    if (d2_Clicked != D2_ID_OK || field < 0) continue;
    if (ob_ActionNotBuilt(HE_GELAGE, "ob_Gelage")) {
      sv_MasterLeave = 1;
      continue;
    }
    intptr_t v = d2_GetValue(field);
    if (v < 100) v = 100;
    if (v > top) v = top;
    const int32_t credits = gm_ToTownCurrency(static_cast<int32_t>(v), gm_CurrentTown);
    HandlungRequest r;
    memset(&r, 0, sizeof r);
    r.Typ = HE_GELAGE;
    r.Owner = p->PlayerID;
    r.Target = g->GebID;
    r.Flags = 1;
    r.Start = gm_Now;
    he_SetI32(r.Daten, 0, credits);
    cm_RequestGroupBegin("party");
    cm_RequestMoveWare(-1, p->PlayerID, gm_CurrentTown, credits);
    cm_RequestCreateHE(&r);
    cm_RequestGroupEnd("party");
    sv_MasterLeave = 1;
  }
  d2_CloseForm(form);
  sv_RestoreCamera();
}
