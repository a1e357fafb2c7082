// The work of workshops, mines and prospectors as actions: the workers'
// minutes become work, work becomes finished units in the store, raw
// materials run short, deposits run dry, and a search finds material.
//
// These actions carry the personal flag alone: each copy runs on the
// machine of its owner and posts its commands there; they send no state.
#include <algorithm>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_relations.h"
#include "he_gfx.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "he_works.h"
#include "io.h"
#include "ob_items.h"
#include "sim.h"
#include "sv_control.h"

namespace {

enum {
  // Production: +0 product, +8 work left on the unit, +12 work of the unit,
  // +16 workshop, +20 store, +24 last request, +28 shortage flag, +32 mood,
  // +36 minutes since the hourly update, +40 workers' vitality.
  P_PRODUCT = 0, P_LEFT = 8, P_UNIT = 12, P_GEB = 16, P_STORE = 20, P_REQ = 24, P_SHORT = 28,
  P_MOOD = 32, P_MINUTES = 36, P_VITALITY = 40,
  // Mining: +0 material, +4 work left (whole units), +8 its copy, +12 site,
  // +16 deposit, +20 store, +24 mood, +28 minutes since the hourly update.
  M_PROT = 0, M_LEFT = 4, M_COPY = 8, M_GEB = 12, M_DEPOSIT = 16, M_STORE = 20, M_MOOD = 24, M_MINUTES = 28,
  kKindLocal = 6, kKindRemote = 7,
  // A clock step that has to catch up more minutes than two days stops
  // there: the work of a longer pause is lost, not looped through.
  kCatchUpMinutes = 2 * 1440,
  kCatchUpSteps = 2 * 1440 * 12,
};

float f32(const Handlung* h, int at) {
  float v;
  memcpy(&v, h->Data + at, 4);
  return v;
}
void set_f32(Handlung* h, int at, float v) { memcpy(h->Data + at, &v, 4); }
int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
uint16_t u16(const Handlung* h, int at) {
  uint16_t v;
  memcpy(&v, h->Data + at, 2);
  return v;
}
int32_t param(const Handlung* h, int i) { return he_GetI32(h->Param, 4 * i); }
bool has_workers(const Handlung* h) { return param(h, 0) != 0 || param(h, 1) != 0; }

bool is_human(const PlayerRecord* p) { return p && (p->Kind == kKindLocal || p->Kind == kKindRemote); }

PlayerRecord* occupant_of(const GebaeudeInst* g) {
  return g && g->Occupant != GM_NO_SLOT ? gm_GetPlayerBySlot(g->Occupant) : nullptr;
}

float mood_term(const Handlung* h) {
  int32_t ids[HE_PARTICIPANTS];  // the record is packed: an aligned copy
  memcpy(ids, h->Participants, sizeof ids);
  return (gm_GetAverageSympathy(h->OwnerSlot, HE_PARTICIPANTS, ids) - 0.5f) * 0.25f;
}

// Binds again the persons that already work on the action (a loaded or a
// replicated action finds them bound to its id).
void rebind(Handlung* h, GebaeudeInst* g) {
  for (int s = 0; s < GM_PLAYERS; ++s) {
    PlayerRecord* p = gm_GetPlayerBySlot(s);
    if (p && h->Id && p->Handlung == h->Id) sv_ChangePlayerHE(g, nullptr, s, h);
  }
}

bool anyone_works(const Handlung* h) {
  for (int s = 0; s < GM_PLAYERS; ++s) {
    const PlayerRecord* p = gm_GetPlayerBySlot(s);
    if (p && h->Id && p->Handlung == h->Id) return true;
  }
  return false;
}

void release_workers(Handlung* h, GebaeudeInst* g) {
  for (int s = 0; s < GM_PLAYERS; ++s) {
    const PlayerRecord* p = gm_GetPlayerBySlot(s);
    if (p && h->Id && p->Handlung == h->Id) sv_ChangePlayerHE(g, nullptr, s, nullptr);
  }
}

void end_action(Handlung* h, GebaeudeInst* g, bool smoke) {
  if (smoke && g) cm_RequestStartSmoke(g->GebID);
  release_workers(h, g);
  he_Free(h);
}

// The work factor of the workshop: its equipment, the talent of its master
// when a human plays the master, halved under an active item 376.
float work_factor(GebaeudeInst* g) {
  float f = 1.0f + 0.01f * (float)gm_GetGebaeudeSlotValue(g, 1, true);
  const PlayerRecord* m = gm_FindPlayerByGebaeude(g);
  if (!m) m = occupant_of(g);
  if (is_human(m)) f += (float)m->Talente[1] * (1.0f / 1008.0f);
  if ((g->Flags & 0x20) && ob_IsItemActiveFor(g, 376)) f *= 0.5f;
  return f;
}

// The hourly opinion of the workers about the occupant and their mean
// vitality ratio (1 without workers found).
float hourly_workers(Handlung* h, GebaeudeInst* g) {
  const PlayerRecord* occ = occupant_of(g);
  const int w = std::clamp((int)g->Arbeitstempo, 0, 4);
  float sum = 0.0f;
  int n = 0;
  for (int i = 0; i < HE_PARTICIPANTS; ++i) {
    const PlayerRecord* p = gm_GetPlayerById(h->Participants[i]);
    if (!p) continue;
    if (occ && w != 2) cm_RequestChangeOpinion(p->PlayerID, occ->PlayerID, 2 - w, 1);
    sum += sim_GetVitalityRatio(p);
    n++;
  }
  return n ? sum / (float)n : 1.0f;
}

const char* shortage_voice(int type) {
  switch (type) {
    case 7: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_01";
    case 8: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_03";
    case 11: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_05";
    case 12: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_07";
    case 13: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_09";
    case 14: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_11";
    case 18: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_13";
    case 20: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_15";
    case 21: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_17";
    case 22: return "_NACHRICHTEN_ROHSTOFFMANGEL_HS_19";
    default: return nullptr;
  }
}

int product_name(int prot) { return 2151 + 2 * prot; }

// Tells the occupant of the workshop (a human one) about a shortage.
void shortage_box(Handlung* h, GebaeudeInst* g, int text) {
  PlayerRecord* occ = occupant_of(g);
  if (!is_human(occ)) return;
  const int prod = u16(h, P_PRODUCT);
  io_TextToBuffer(he_MsgBuffer, text, (const void*)g, product_name(prod));
  const char* voice = text == 6088 ? shortage_voice(gm_GebTyp(g)) : text == 6089 ? "_NACHRICHTEN_HS_04"
                                                                               : "_NACHRICHTEN_HS_05";
  const ObjektInst* main = gm_GetGebaeudeMainObjekt(g);
  he_MessageBoxQuickjump(occ->PlayerID, h->Id, he_MsgBuffer, 0, he_MessageIcon + 6, g->GebID,
                         main ? main->ObjID : -1, nullptr, voice);
}

ObjektInst* stack_in(ObjektInst* store, int prot) {
  return store ? gm_FindFirstObjekt(gm_ListOf(store), 1, GM_OK_PROT, prot) : nullptr;
}

// What stops the work: 6089 the product's stack is full, 6090 no room for
// it, 6088 a raw material short; 0 when everything is there.
int missing(ObjektInst* store, int prod) {
  const bool held = stack_in(store, prod) != nullptr;
  if (gm_GetFreeStorage(store, prod, 1) < 1) return held ? 6089 : 6090;
  const ObjektProt* op = gm_ObjProt(prod);
  for (int i = 0; op && i < 4; ++i) {
    if (!op->Roh[i]) continue;
    ObjektInst* s = stack_in(store, op->Roh[i]);
    if (!s || gm_GetUsableAmount(store, s) < op->RohMenge[i]) return 6088;
  }
  return 0;
}

void withdraw_box(Handlung* h) {
  for (Handlung* b = he_ff_Handlung(2, HE_KEY_TYP, HE_MESSAGEBOX, HE_KEY_TARGET, h->Id); b; b = he_fn_Handlung())
    he_Free(b);
  if (h->GfxInfo && h->GfxInfo <= HE_GFX_INFOS) he_FreeGfxInfo(&he_GfxInfos[h->GfxInfo - 1]);
  h->GfxInfo = 0;
}

void pause(Handlung* h) {
  set_i32(h, P_REQ, -1);
  gm_AddTime(&h->Next, 0, 5, 0);
  h->Extra = h->Next;
}

}  // namespace

// -------------------------------------------------------------- production

void he_AllocProduktion(Handlung* h) {
  const ObjektProt* op = gm_ObjProt(u16(h, P_PRODUCT));
  const float t = op ? (float)op->Zeit : 0.0f;
  set_f32(h, P_LEFT, t);
  set_f32(h, P_UNIT, t);
  h->Next = h->Extra = h->Start;
  gm_AddTime(&h->Next, 0, 0, 1);
  set_i32(h, P_REQ, -1);
  set_i32(h, P_SHORT, 0);
  rebind(h, gm_GetGebaeudeById(i32(h, P_GEB)));
  set_f32(h, P_VITALITY, 1.0f);
  set_f32(h, P_MOOD, mood_term(h));
}

float he_ProduktionWorkPerMinute(int qualified, int others, float F) {
  return (1.3f * (float)qualified + (float)others) * F;
}

void he_RunProduktion(Handlung* h) {
  if (h->OwnerId == -1) {
    he_Free(h);
    return;
  }
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, P_GEB));
  if (h->State < 0) {
    end_action(h, g, true);
    return;
  }
  if (h->State == 0) {
    h->State = 1;
    return;
  }
  if (h->State == 2) {
    if (has_workers(h)) {
      h->State = 1;
    } else if (!g) {
      h->State = -1;
    } else {
      end_action(h, g, true);
    }
    return;
  }
  if (h->State != 1) return;
  if (!has_workers(h)) {
    h->State = 2;
    return;
  }
  const int prod = u16(h, P_PRODUCT);
  const ObjektProt* op = gm_ObjProt(prod);
  if (!op || op->Zeit <= 0) {
    err_Messagef("he_RunProduktion(): product %i has no production time", prod);
    end_action(h, g, true);
    return;
  }
  // 1. The last command.
  const int req = i32(h, P_REQ);
  if (req != -1) {
    const int st = cm_GetRequestState(req);
    if (st == CM_PENDING) return;
    set_i32(h, P_REQ, -1);
    if (st == CM_FAILED) {
      if (!g) {
        h->State = -1;
        return;
      }
      if (anyone_works(h) && i32(h, P_SHORT) == 0 && !he_ResidentOptsOut(g)) {
        ObjektInst* store = gm_GetObjektById(i32(h, P_STORE));
        int text = missing(store, prod);
        // The command layer names its reason in the request's kind: 8, nothing
        // could be made of the materials.
        if (text == 6088 && cm_GetRequestKind(req) != 8) text = 0;
        if (text) shortage_box(h, g, text);
        if (g->Rauch != -1) cm_RequestStartSmoke(g->GebID);
        set_i32(h, P_SHORT, 1);
      }
      pause(h);
      return;
    }
  }
  // 2. The workshop and its smoke.
  if (!g) {
    h->State = -1;
    return;
  }
  if (g->Rauch == -1) cm_RequestStartSmoke(g->GebID);
  // 3..5. The factor of this step.
  const float f = work_factor(g);
  int minutes = h->Data[P_MINUTES];
  if (minutes >= 60) {
    set_f32(h, P_VITALITY, hourly_workers(h, g));
    sv_CountQualifiedWorkers(h);
    set_f32(h, P_MOOD, mood_term(h));
    minutes = 0;
  }
  minutes += gm_GetWorkMinutes(&h->Extra, &gm_Now);
  h->Data[P_MINUTES] = (uint8_t)std::min(minutes, 255);
  const int w = std::clamp((int)g->Arbeitstempo, 0, 4);
  const float F = ((float)(w - 2) * 0.1f + f + f32(h, P_MOOD)) * f32(h, P_VITALITY);
  // 6. The store.
  ObjektInst* store = gm_GetObjektById(i32(h, P_STORE));
  if (!store || (store->ObjProt != OBJ_STOCK && store->ObjProt != OBJ_GENERAL_STORE)) {
    end_action(h, g, false);
    return;
  }
  // 7. A full store or a missing material pauses the work; the occupant
  // hears of it once.
  if (const int text = missing(store, prod)) {
    if (i32(h, P_SHORT) == 0) {
      if (!he_ResidentOptsOut(g)) shortage_box(h, g, text);
      if (g->Rauch != -1) cm_RequestStartSmoke(g->GebID);
      set_i32(h, P_SHORT, 1);
    }
    pause(h);
    return;
  }
  // 8. Everything is back.
  if (i32(h, P_SHORT)) {
    withdraw_box(h);
    set_i32(h, P_SHORT, 0);
    h->Extra = h->Next;
  }
  // 9. The minutes up to now.
  if (gm_TimeDiffMinutes(&h->Next, &gm_Now) > kCatchUpMinutes) {
    h->Next = gm_Now;
    gm_AddTime(&h->Next, 0, -kCatchUpMinutes, 0);
    h->Extra = h->Next;
  }
  const float per_minute = he_ProduktionWorkPerMinute(param(h, 0), param(h, 1), F);
  while (gm_CompareTime(&h->Next, &gm_Now) < 0) {
    const int m = gm_GetWorkMinutes(&h->Extra, &h->Next);
    float left = f32(h, P_LEFT) - (float)m * per_minute;
    if (left <= 0.0f) {
      int n = 0;
      while (left <= 0.0f) {
        left += (float)op->Zeit;
        n++;
      }
      set_f32(h, P_UNIT, left);
      set_i32(h, P_REQ, cm_RequestProduce(store->ObjID, prod, n));
    }
    set_f32(h, P_LEFT, left);
    h->Extra = h->Next;
    gm_AddTime(&h->Next, 0, 1, 0);
  }
}

// ------------------------------------------------------------------ mining

void he_AllocAbbau(Handlung* h) {
  const ObjektProt* op = gm_ObjProt(u16(h, M_PROT));
  const int32_t t = op ? op->Zeit : 0;
  set_i32(h, M_LEFT, t);
  set_f32(h, M_COPY, (float)t);
  h->Next = h->Extra = h->Start;
  set_f32(h, M_MOOD, mood_term(h));
  h->Data[M_MINUTES] = 0;
  rebind(h, gm_GetGebaeudeById(i32(h, M_GEB)));
  gm_AddTime(&h->Next, 0, 0, 1);
}

void he_RunAbbau(Handlung* h) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, M_GEB));
  if (!g) {
    end_action(h, nullptr, false);
    return;
  }
  if (h->State < 0) {
    end_action(h, g, false);
    return;
  }
  if (h->State == 0) {
    h->State = 1;
    return;
  }
  if (h->State == 2) {
    if (has_workers(h)) h->State = 1;
    else end_action(h, g, false);
    return;
  }
  if (h->State != 1) return;
  if (!has_workers(h)) {
    h->State = 2;
    return;
  }
  const int prot = u16(h, M_PROT);
  const ObjektProt* op = gm_ObjProt(prot);
  if (!op || op->Zeit <= 0 || op->Einheiten == 0) {
    err_Messagef("he_RunAbbau(): material %i has no production time or batch size", prot);
    end_action(h, g, false);
    return;
  }
  PlayerRecord* occ = occupant_of(g);
  if (occ && occ->PlayerID == gm_StadtHerr) occ = nullptr;
  const float f = 1.0f + 0.01f * (float)gm_GetGebaeudeSlotValue(g, 1, true);
  int minutes = h->Data[M_MINUTES];
  if (minutes >= 60) {
    if (occ) {
      hourly_workers(h, g);
      set_f32(h, M_MOOD, mood_term(h));
    }
    minutes = 0;
  }
  minutes += gm_GetWorkMinutes(&h->Extra, &gm_Now);
  h->Data[M_MINUTES] = (uint8_t)std::min(minutes, 255);
  const float F = f + f32(h, M_MOOD);
  const float rate = (2.0f * (float)param(h, 0) + (float)param(h, 1)) * F;
  ObjektInst* deposit = gm_GetObjektById(i32(h, M_DEPOSIT));
  ObjektInst* store = gm_GetObjektById(i32(h, M_STORE));
  // What this run has taken already: the stack shrinks only when the
  // commands run.
  int32_t taken = 0;
  int steps = 0;
  while (gm_CompareTime(&h->Next, &gm_Now) < 0 && steps++ < kCatchUpSteps) {
    const int m = gm_GetWorkMinutes(&h->Extra, &h->Next);
    int32_t left = (int32_t)((float)i32(h, M_LEFT) - (float)m * rate);
    while (left <= 0) {
      ObjektInst* stack = deposit ? gm_FindFirstObjekt(gm_ListOf(deposit), 2, GM_OK_PROT, prot, GM_OK_DEEP) : nullptr;
      // A store keeps its reserve unit back.
      const int32_t have = stack ? gm_GetUsableAmount(deposit, stack) - taken : 0;
      if (have <= 0 || !store) {
        if (const PlayerRecord* owner = gm_GetPlayerBySlot(h->OwnerSlot)) {
          io_TextToBuffer(he_MsgBuffer, 6093, product_name(prot), (const void*)g);
          he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, -1, nullptr,
                                 "_NACHRICHTEN_HS_07");
        }
        end_action(h, g, false);
        return;
      }
      const int32_t batch = std::min<int32_t>(op->Einheiten, have);
      cm_RequestSellObjekt(store->ObjID, deposit->ObjID, prot, batch, gm_CurrentTown, 0);
      taken += batch;
      left += op->Zeit;
      set_f32(h, M_COPY, (float)left);
    }
    set_i32(h, M_LEFT, left);
    h->Extra = h->Next;
    gm_AddTime(&h->Next, 0, 0, 5);
  }
  if (gm_CompareTime(&h->Next, &gm_Now) < 0) h->Extra = h->Next = gm_Now;
}

// ------------------------------------------------------------------ searches

void he_AllocVorkommenSuchen(Handlung* h) {
  h->Next = h->Start;
  gm_AddTime(&h->Next, 4, sim_DriverRandom(60), 0);
}

void he_AllocNeueVorkommenSuchen(Handlung* h) {
  h->Next = h->Start;
  gm_AddTime(&h->Next, 7, 30 + sim_DriverRandom(30), 0);
}

namespace {

void found_box(GebaeudeInst* g, int prot, int32_t amount) {
  PlayerRecord* occ = occupant_of(g);
  if (!occ) return;
  io_TextToBuffer(he_MsgBuffer, 6094, product_name(prot), (const void*)g, amount);
  he_MessageBoxQuickjump(occ->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon, g->GebID, -1, nullptr,
                         "_NACHRICHTEN_HS_08");
}

// The common frame of both searches; the building when the find is due.
GebaeudeInst* search_due(Handlung* h, int geb_at) {
  GebaeudeInst* g = gm_GetGebaeudeById(i32(h, geb_at));
  if (h->State < 0) {
    end_action(h, g, false);
    return nullptr;
  }
  if (h->State == 0) {
    h->State = 1;
    return nullptr;
  }
  if (!has_workers(h)) {
    end_action(h, g, false);
    return nullptr;
  }
  if (gm_CompareTime(&gm_Now, &h->Next) <= 0) return nullptr;
  if (!g) h->State = -1;
  return g;
}

}  // namespace

void he_RunVorkommenSuchen(Handlung* h) {
  GebaeudeInst* g = search_due(h, 4);
  if (!g) return;
  const int prot = u16(h, 0);
  const ObjektProt* op = gm_ObjProt(prot);
  const int u = op ? op->Einheiten : 0;
  const int32_t amount = (40 * u + sim_DriverRandom(40 * u)) * (param(h, 0) + param(h, 1));
  cm_RequestSellObjekt(i32(h, 8), -1, prot, amount, gm_CurrentTown, 0);
  found_box(g, prot, amount);
  end_action(h, g, false);
}

void he_RunNeueVorkommenSuchen(Handlung* h) {
  GebaeudeInst* g = search_due(h, 0);
  if (!g) return;
  ObjektInst* tools = gm_GetObjektById(i32(h, 4));
  ObjektInst* tool = nullptr;
  for (ObjektInst* o = tools ? gm_ListFirst(gm_ListOf(tools)) : nullptr; o; o = gm_NextObjekt(o)) {
    if (gm_ObjKind(o->ObjProt) == 23 && o->Menge == 1) {
      tool = o;
      break;
    }
  }
  if (tool) {
    const int tprot = tool->ObjProt;
    cm_RequestSellObjekt(tools->ObjID, -1, tprot, 1, gm_CurrentTown, 0);
    // The listing says whether it worked; the count is beside the list.
    const int n = gm_ListVorkommenObjekte(g) == 0 ? gm_VorkommenCount : 0;
    for (int i = 0; i < n && i < GM_OBJ_PROTS; ++i) {
      const int p = gm_VorkommenList[i];
      const ObjektProt* op = gm_ObjProt(p);
      if (!op || op->Kind == 23) continue;
      bool all = true;
      for (int k = 0; k < 4 && all; ++k) {
        if (!op->Roh[k] || op->Roh[k] == tprot) continue;
        const ObjektInst* s = stack_in(tools, op->Roh[k]);
        all = s && s->Menge >= 2;
      }
      if (all) cm_RequestSellObjekt(tools->ObjID, -1, p, 3, gm_CurrentTown, 0);
    }
    const ObjektProt* tp = gm_ObjProt(tprot);
    const int u = tp ? tp->Einheiten : 0;
    const int32_t amount = (30 * u + sim_DriverRandom(30 * u)) * (param(h, 0) + param(h, 1));
    cm_RequestSellObjekt(i32(h, 8), -1, tprot, amount, gm_CurrentTown, 0);
    found_box(g, tprot, amount);
  }
  end_action(h, g, false);
}

// A find is told by the search's own box: this message action is a left-over
// that should never be posted.
void he_RunNeueVorkommenSuchenMsg(Handlung* h) {
  const ObjektProt* op = gm_ObjProt(u16(h, 0));
  err_Messagef("HE_NEUE_VORKOMMEN_SUCHEN_MSG: Ich bin ein Bug !!! %s gefunden!!", op ? op->Name : "");
  he_Free(h);
}
