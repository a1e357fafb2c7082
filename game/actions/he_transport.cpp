// Carts on the road: a transport drives a cart with its load from one
// building to another, through the town or out to the sites and trading
// posts, with its escort and the hazards of the road; the trading trip of
// a computer master sends its cart from stop to stop; the mission watch
// asks for the lock under which a fulfilled mission ends.
#include <algorithm>
#include <cstring>

#include "ch.h"
#include "cm.h"
#include "d3.h"
#include "d3_weather.h"
#include "d3sm.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "he_msgbox.h"
#include "he_need_pop.h"
#include "he_pool.h"
#include "he_town_scope.h"
#include "auf.h"
#include "he_transport.h"
#include "io.h"
#include "lc_scene.h"
#include "lc_stadt.h"
#include "lc_universe.h"
#include "ob_items.h"
#include "sim.h"
#include "sv_control.h"
#include "sv_weather.h"

namespace {

enum {
  T_CART = 0, T_START = 4, T_GOAL = 8, T_WAY = 12, T_SPEED = 20, T_AT = 24, T_KIND = 28, T_ESCORT = 32,
  T_UNDERWAY = 36, T_STEPS = 40, T_TARGET = 44, T_WINDOW = 60, T_MOVE = 64, T_ROBBED = 68, T_DAMAGE = 69,
  kRoad = 68, kRoadSecond = 69, kTradingPost = 71, kCartFlag = 0x40, kAiBit = 0x01,
  kCartEscort = 40 - 28,  // the cart's escort-level byte inside its values
  kMostStepsARun = 12, kKindDead = 15,
};

int32_t i32(const Handlung* h, int at) { return he_GetI32(h->Data, at); }
void set_i32(Handlung* h, int at, int32_t v) { he_SetI32(h->Data, at, v); }
float f32(const Handlung* h, int at) {
  float v;
  memcpy(&v, h->Data + at, 4);
  return v;
}
void set_f32(Handlung* h, int at, float v) { memcpy(h->Data + at, &v, 4); }
bool driving(const Handlung* h) { return (h->Flags & HE_FLAG_LOCAL) != 0; }

GebaeudeInst* first_of_prot(int prot) { return gm_FindFirstGebaeude(1, GM_GK_PROT, prot); }

bool outside(const GebaeudeInst* g) {
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  return gp && gm_IsSpecialGebaeudeType(gp->Typ);
}

ch_t* cart_figure(const ObjektInst* cart) { return cart && cart->Figur ? ch_FromHandle(cart->Figur) : nullptr; }

int snow_count() { return sv_Snow ? sv_Snow->Count : 0; }
int rain_count() { return sv_Rain ? sv_Rain->Count : 0; }

void end(Handlung* h) { h->PendingRequest = he_SendState(h, -1); }

// The trip counts by home building; a town has far fewer homes of carts.
enum { kTripHomes = 128 };
struct TripHome {
  int32_t home;
  he_TripCount count;
};
TripHome s_trip_homes[kTripHomes];
int s_trip_home_count;

he_TripCount* trip_count(const ObjektInst* cart) {
  const int32_t home = cart ? gm_GetI32(cart->Werte, 0) : 0;
  if (home <= 0) return nullptr;
  for (int i = 0; i < s_trip_home_count; ++i)
    if (s_trip_homes[i].home == home) return &s_trip_homes[i].count;
  if (s_trip_home_count >= kTripHomes) return nullptr;
  s_trip_homes[s_trip_home_count] = {home, {0, 0}};
  return &s_trip_homes[s_trip_home_count++].count;
}

bool ai_cart(const ObjektInst* cart) { return cart && (cart->Werte[32 - 28] & kAiBit); }

// The name of a trading post's town, from the town index in its record; a
// text never reads past the table for an index out of range.
const char* post_town(const GebaeudeInst* post) {
  const int32_t t = post ? gm_GetI32(post->Daten, 0) : -1;
  return t >= 0 && t < LC_TOWNS ? init_StadtRecords[t].Name : "";
}

void arrival_message(Handlung* h, const ObjektInst* cart, const GebaeudeInst* start, GebaeudeInst* goal, int kind) {
  if (!driving(h) || ai_cart(cart) || !goal) return;
  const PlayerRecord* owner = h->OwnerSlot == HE_NO_SLOT ? nullptr : gm_GetPlayerBySlot(h->OwnerSlot);
  if (!owner || (kind == 2 && owner->Kind != 6 && owner->Kind != 7)) return;
  const PlayerRecord* occ = goal->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(goal->Occupant);
  const ObjektInst* main = gm_GetGebaeudeMainObjekt(goal);
  const int32_t main_id = main ? main->ObjID : -1;
  const char* voice = nullptr;
  int32_t jump_obj = -1;
  if (gm_IsMarktplatz(gm_GebTyp(goal))) {
    io_TextToBuffer(he_MsgBuffer, 6233);
  } else if (kind == 3) {
    io_TextToBuffer(he_MsgBuffer, 6234, (const void*)goal);
    jump_obj = main_id;
  } else if (kind == 2) {
    if (io_GetLanguage() == IO_FRENCH)
      io_TextToBuffer(he_MsgBuffer, 6231, 1, 6223, (const void*)start, (const void*)goal, (int)(occ ? occ->Slot : 0));
    else
      io_TextToBuffer(he_MsgBuffer, 6231, 1, 6223, (const void*)start, (int)(occ ? occ->Slot : 0), (const void*)goal);
    jump_obj = main_id;
  } else if (goal->Prot == kTradingPost) {
    io_TextToBuffer(he_MsgBuffer, 6225, 1, 6223, post_town(goal));
    voice = "_NACHRICHTEN_HS_59";
  } else if (start && start->Prot == kTradingPost) {
    io_TextToBuffer(he_MsgBuffer, 6227, 1, 6223, post_town(start), (int)(occ ? occ->Slot : 0),
                    (const void*)goal);
    voice = "_NACHRICHTEN_HS_60";
  } else {
    io_TextToBuffer(he_MsgBuffer, 6229, 1, 6223, (int)(occ ? occ->Slot : 0), (const void*)goal);
    voice = goal->Prot == 30 ? "_NACHRICHTEN_HS_58" : goal->Prot == 31 ? "_NACHRICHTEN_HS_57"
            : goal->Prot == 32 ? "_NACHRICHTEN_HS_56" : nullptr;
  }
  he_MessageBoxQuickjump(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 3, goal->GebID, jump_obj, nullptr,
                         voice);
}

void apply_speed(const Handlung* h, ObjektInst* cart) {
  if (ch_t* f = cart_figure(cart))
    f->SpeedFactor = he_TransportSpeed(f32(h, T_SPEED), snow_count(), rain_count(), h->Data[T_DAMAGE] == 2);
}


// Where a cart drives to inside the town: a transport dummy of the goal's
// own object (else the object itself) in world coordinates, and its cell of
// the town's map. False when the goal has no object or neither place lies
// on the map; the place is then left as found.
bool town_target(const GebaeudeInst* goal, float target[3], int* cx, int* cy) {
  d3_Object* o = init_SceneObject(goal->SceneObj);
  if (!o) return false;
  const auto* map = static_cast<const d3_Supermap*>(d3_Universes[0].Supermap);
  d3_Object* dummy = he_FindTransportDummy(o);
  float height = 0;
  for (d3_Object* at : {dummy, o}) {
    if (!at) continue;
    d3_GetWorldPosition(at, at->Position, target);
    if (d3sm_3D2SuperMap(map, target, cx, cy, &height)) return true;
  }
  if (map) err_Messagef("he_TransportStadtStadt(): building %i lies off the town's map", (int)goal->GebID);
  return false;
}

// A cart at an outside site's door drives on into the site's own location
// universe. A move by building alone finds no universe for a site (it has
// no rooms of its own), so the cart goes through the gate of the site's
// outer room, the way the site's workers enter it, and then to the place
// where carts stand there. Only a site whose scene is loaded has that
// place to walk to; into one not loaded yet the cart only enters.
void drive_into_site(int32_t cart_id, GebaeudeInst* site) {
  ObjektInst* outer = gm_GetGebaeudeHauptraum(site);
  const int u = init_GetGebaeudeUniverse(site);
  if (!outer || outer->ObjProt != OBJ_OUTER_ROOM || u <= 0 || u >= D3_UNIVERSES) {
    err_Messagef("he_RunTransport(): site %i has no universe a cart can enter", (int)site->GebID);
    return;
  }
  cm_RequestChrUseGate(cart_id, site->GebID, outer->ObjID);
  d3_Universe& universe = d3_Universes[u];
  if (!universe.InUse) return;
  const int prev = d3_CurUniverse;
  if (prev != u) d3_SelectUniverse(u, 1);
  d3_Object* dummy = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, "dummy_TRANSPORTER");
  float at[3], height = 0;
  int col = 0, row = 0;
  if (dummy) d3_GetWorldPosition(dummy, dummy->Position, at);
  d3_Supermap* map = dummy ? ch_GetUniverseSupermap(&universe) : nullptr;
  const bool walk = map && d3sm_3D2SuperMap(map, at, &col, &row, &height);
  if (prev != u) d3_SelectUniverse(prev, 1);
  if (walk) cm_RequestChrWalk(cart_id, col, row, u);
}

// One step of the road; true when the cart has arrived (the transport ends).
bool step(Handlung* h, ObjektInst* cart, GebaeudeInst* start, GebaeudeInst* goal, GebaeudeInst* road) {
  he_InTown town;
  const int kind = i32(h, T_KIND);
  const int32_t c = cart->ObjID;
  const bool from_market = gm_IsMarktplatz(gm_GebTyp(start));
  const bool to_market = gm_IsMarktplatz(gm_GebTyp(goal));
  apply_speed(h, cart);
  ch_t* fig = cart_figure(cart);
  if (!h->Data[T_UNDERWAY]) {
    cm_RequestChrStandUp(c);
    if (kind == 3) {
      if (!from_market) cm_RequestChrFade(c, 1);
      float target[3] = {0, 0, 0};
      int cx = 0, cy = 0;
      const bool walk = town_target(goal, target, &cx, &cy);
      memcpy(h->Data + T_TARGET, target, 12);
      // A goal without a cell of the town's map sends the figure nowhere
      // (not to the map's corner): the trip then arrives by its step count.
      if (walk) cm_RequestChrWalk(c, cx, cy, 0);
      if (!from_market) set_i32(h, T_MOVE, cm_RequestMoveItem(road->GebID, start->GebID, c));
      set_i32(h, T_AT, road->GebID);
    } else {
      if (kind == 1 && !from_market) cm_RequestChrFade(c, 1);
      cm_RequestChrGotoBuilding(c, goal->GebID, -1, nullptr, kind == 1 ? 0 : 1, "Trans");
      if (kind != 1 || !from_market) set_i32(h, T_MOVE, cm_RequestMoveItem(road->GebID, start->GebID, c));
    }
    h->Data[T_UNDERWAY] = 1;
    return false;
  }
  const int steps = i32(h, T_STEPS);
  switch (kind) {
    case 1:
      if (!sv_IsKarrenAtDoor(cart, goal)) return false;
      set_i32(h, T_MOVE, cm_RequestMoveItem(goal->GebID, road->GebID, c));
      arrival_message(h, cart, start, goal, kind);
      return true;
    case 2: {
      if (fig && fig->Queue) return false;
      float at[3] = {0, 0, 0}, target[3];
      memcpy(target, h->Data + T_TARGET, 12);
      if (fig && fig->Mesh) d3_GetWorldPosition(fig->Mesh, fig->Mesh->Position, at);
      const bool near = fig && fig->Universe == &d3_Universes[0] && d3_VecEqual(at, target, 100.0f);
      if (!near && steps <= 6) return false;
      if (!to_market) {
        set_i32(h, T_MOVE, cm_RequestMoveItem(goal->GebID, road->GebID, c));
        cm_RequestChrFade(c, 0);
      }
      cm_RequestSetFieldBits(c, 19, 1, 0, kCartFlag);
      arrival_message(h, cart, start, goal, kind);
      return true;
    }
    case 3: {
      if (fig && fig->Queue) return false;
      float at[3] = {0, 0, 0}, target[3];
      memcpy(target, h->Data + T_TARGET, 12);
      if (fig && fig->Mesh) d3_GetWorldPosition(fig->Mesh, fig->Mesh->Position, at);
      if (!d3_VecEqual(at, target, 300.0f) && steps < 7) return false;
      cm_RequestSetFieldBits(c, 19, 1, 0, kCartFlag);
      if (!to_market) {
        cm_RequestChrFade(c, 0);
        set_i32(h, T_MOVE, cm_RequestMoveItem(goal->GebID, road->GebID, c));
      }
      arrival_message(h, cart, start, goal, kind);
      set_i32(h, T_AT, goal->GebID);
      return true;
    }
    case 4: {
      if (sv_IsKarrenAtDoor(cart, goal)) {
        set_i32(h, T_MOVE, cm_RequestMoveItem(goal->GebID, road->GebID, c));
        drive_into_site(c, goal);
        cm_RequestSetFieldBits(c, 19, 1, 0, kCartFlag);
        arrival_message(h, cart, start, goal, kind);
        return true;
      }
      if (steps > 16 && fig && !fig->Queue) {
        cm_RequestChrGotoBuilding(c, goal->GebID, -1, nullptr, 1, "Trans");
        set_i32(h, T_STEPS, 0);
      }
      return false;
    }
    default: err_Message("he_RunTransport: invalid type!"); return true;
  }
}

// One road step of a driving trip and its hazards, dated at the time it
// fell due; true when the trip has ended.
bool road_step(Handlung* h, ObjektInst* cart, GebaeudeInst* start, GebaeudeInst* goal, GebaeudeInst* road) {
  const bool arrived = step(h, cart, start, goal, road);
  set_i32(h, T_STEPS, i32(h, T_STEPS) + 1);
  h->Extra = h->Next;
  gm_AddTime(&h->Next, 0, 5, 0);
  if (arrived) {
    if (he_TripCount* n = trip_count(cart)) ++n->arrived;
    end(h);
    return true;
  }
  const int steps = i32(h, T_STEPS);
  if (steps == 5) {
    if (cart->Zustand < sim_DriverRandom(30)) {
      if (const PlayerRecord* owner = gm_GetPlayerBySlot(h->OwnerSlot)) {
        io_TextToBuffer(he_MsgBuffer, 6236, 2151 + 2 * (int)cart->ObjProt);
        he_MessageBox(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 3, nullptr);
      }
      cm_RequestRemoveItem(cart->ObjID);
      end(h);
      return true;
    }
  } else if (steps > 5 && h->Data[T_DAMAGE] == 0) {
    GebaeudeInst* home = gm_GetGebaeudeById(gm_GetI32(cart->Werte, 0));
    int chance = 100 + (home ? gm_GetGebaeudeSlotValue(home, 2, true) : 0);
    if (snow_count() > 100) chance -= 15;
    else if (rain_count() > 200) chance -= 10;
    const int hazard = sim_DriverRandom(105);
    if ((float)chance * 0.01f * (float)cart->Zustand >= (float)hazard) {
      h->Data[T_DAMAGE] = 1;
    } else {
      const PlayerRecord* owner = gm_GetPlayerBySlot(h->OwnerSlot);
      if (owner && (owner->Kind == 6 || owner->Kind == 7) && !ai_cart(cart)) {
        io_TextToBuffer(he_MsgBuffer, 6235);
        he_MessageBox(owner->PlayerID, -1, he_MsgBuffer, 0, he_MessageIcon + 3, nullptr);
      }
      gm_ChangeObjektZustand(cart->ObjID, -10);
      h->Data[T_DAMAGE] = 2;
    }
  }
  return false;
}

void release_cart(Handlung* h) {
  for (int i = 0; lpObjekteINST && i < GM_OBJ_INST; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    if (!o->ObjProt || o->ObjID != i32(h, T_CART)) continue;
    if (driving(h) && sim_DriverRandom(100) > 75) gm_ChangeObjektZustand(o->ObjID, -2);
    if (gm_GetI32(o->Werte, 36 - 28) == h->Id) gm_SetI32(o->Werte, 36 - 28, 0);
    o->b19 &= (uint8_t)~kCartFlag;
    break;
  }
  set_i32(h, T_WINDOW, -1);
}

}  // namespace

float he_TransportBaseSpeed(int condition, int cart_prot, int home_slot_value) {
  float f = 0.9f + (float)condition * 0.01f * 0.5f;
  if (cart_prot == OBJ_CART_BIG) f -= 0.4f;
  if (cart_prot == OBJ_CART_MIDDLE) f += 0.3f;
  return f * (1.0f + 0.01f * (float)home_slot_value);
}

float he_TransportSpeed(float base, int snow, int rain, bool damaged) {
  float f = snow > 100 ? base * 0.7f : rain > 200 ? base * 0.8f : base;
  return damaged ? f * 0.8f : f;
}

int he_TransportEscort(float cargo_value, int draw) {
  if (cargo_value <= 0.0f) return 0;
  return std::min(2, draw + (int)(cargo_value / 16000.0f));
}

d3_Object* he_FindTransportDummy(d3_Object* object) {
  d3_Object* found[32];
  int n = 0;
  struct Arg {
    d3_Object** out;
    int* n;
  } arg{found, &n};
  auto collect = [](d3_Object* o, void* a) -> signed char {
    Arg* x = static_cast<Arg*>(a);
    if (*x->n < 32 && strstr(o->Name, "dummy_TRANSPORTER")) x->out[(*x->n)++] = o;
    return 1;
  };
  // A building of the town is a top-level object and so carries the root
  // flag: its own subtree is still the one searched, or a cart would drive
  // to the dummy of any building of the town. Only no object at all means
  // the whole universe.
  if (!object) d3_WalkObjects(nullptr, nullptr, D3_MASK_ALL, collect, &arg);
  else d3_WalkObjects(nullptr, object, D3_MASK_ALL | D3_MASK_SUBTREE, collect, &arg);
  return n ? found[sim_DriverRandom(n)] : nullptr;
}

GebaeudeInst* he_TransportGoal(int32_t cart_id) {
  if (cart_id == -1) return nullptr;
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& t = Handlungen[i];
    if (t.Typ == HE_TRANSPORT && i32(&t, T_CART) == cart_id) return gm_GetGebaeudeById(i32(&t, T_GOAL));
  }
  return nullptr;
}

void he_AllocTransport(Handlung* h) {
  set_i32(h, T_WINDOW, -1);
  set_i32(h, T_STEPS, 0);
  h->Data[T_UNDERWAY] = 0;
  h->Next = h->Extra = h->Start;
  GebaeudeInst* start = gm_GetGebaeudeById(i32(h, T_START));
  GebaeudeInst* goal = gm_GetGebaeudeById(i32(h, T_GOAL));
  if (!start || !goal) {
    he_Free(h);
    return;
  }
  const bool a = outside(start), b = outside(goal);
  const int kind = !a && b ? 1 : a && !b ? 2 : !a && !b ? 3 : 4;
  if (kind == 4 && start == goal) {
    err_Message("he_AllocTransport(): Start and goal are the same!");
    he_Free(h);
    return;
  }
  set_i32(h, T_KIND, kind);
  set_i32(h, T_WAY, start->Weg + goal->Weg);
  set_i32(h, T_AT, start->GebID);
  gm_AddTime(&h->Next, 0, 0, 1);
  ObjektInst* cart = gm_GetObjektById(i32(h, T_CART));
  if (!cart) {
    he_Free(h);
    return;
  }
  GebaeudeInst* home = gm_GetGebaeudeById(gm_GetI32(cart->Werte, 0));
  const float speed = he_TransportBaseSpeed(cart->Zustand, cart->ObjProt, home ? gm_GetGebaeudeSlotValue(home, 17, true) : 0);
  set_f32(h, T_SPEED, speed);
  if (ch_t* f = cart_figure(cart)) f->SpeedFactor = speed;
  cart->b19 |= kCartFlag;
  if (driving(h)) cm_RequestSetFieldBits(cart->ObjID, 19, 1, kCartFlag, 0);
  gm_SetI32(cart->Werte, 36 - 28, h->Id);
  h->Target = cart->ObjID;
  if (ai_cart(cart)) {
    gm_CargoSummary sum;
    const float value = gm_GetCargoSummary(cart, &sum) ? sum.value : 0.0f;
    const int level = value <= 0.0f ? 0 : he_TransportEscort(value, sim_DriverRandom(1));
    set_i32(h, T_ESCORT, level);
    cart->Werte[kCartEscort] = (uint8_t)level;
    if (level > 0 && driving(h)) cm_RequestForceMoveWare(-1, h->OwnerId, gm_CurrentTown, gm_GetEskorteKosten((int32_t)value, level));
  }
  h->PendingRequest = -1;
  set_i32(h, T_MOVE, -1);
}

void he_RunTransport(Handlung* h) {
  if (driving(h) && h->PendingRequest != -1) {
    if (cm_GetRequestState(h->PendingRequest) == CM_PENDING) return;
    h->PendingRequest = -1;
  }
  GebaeudeInst* road = first_of_prot(kRoad);
  GebaeudeInst* second = first_of_prot(kRoadSecond);
  GebaeudeInst* start = gm_GetGebaeudeById(i32(h, T_START));
  GebaeudeInst* goal = gm_GetGebaeudeById(i32(h, T_GOAL));
  if ((!road || !second || !start || !goal) && h->State >= 0) h->State = -1;
  ObjektInst* cart = gm_GetObjektById(i32(h, T_CART));
  if (!cart && h->State != -1) {
    he_Free(h);
    return;
  }
  switch (h->State) {
    case 0:
      if (!driving(h) || !he_Drives(h)) return;
      set_i32(h, T_WINDOW, -1);
      gm_AddTime(&h->Next, 0, 0, 1);
      h->PendingRequest = he_SendState(h, 1);
      return;
    case 1: {
      if (!driving(h) || !he_Drives(h)) return;
      const int move = i32(h, T_MOVE);
      if (move != -1) {
        const int st = cm_GetRequestState(move);
        if (st == CM_PENDING) return;
        if (st == CM_FAILED) {
          end(h);
          return;
        }
        set_i32(h, T_MOVE, -1);
      }
      // The road steps that have fallen due since the last run, each dated
      // at its own time: the trip keeps a step every five game minutes
      // however far one clock step jumps and however long its last state
      // took to come back (at most an hour's steps a run; a trip further
      // behind goes on catching up at the next).
      for (int n = 0; n < kMostStepsARun && (n == 0 || gm_CompareTime(&gm_Now, &h->Next) > 0); ++n) {
        // A move into or out of a building is awaited before the next step.
        if (i32(h, T_MOVE) != -1) break;
        if (road_step(h, cart, start, goal, road)) return;
      }
      // The steps are this machine's alone; every machine keeps the trip's
      // times, place, step count and damage as the driver left them (the
      // owner check that runs everywhere goes by the place), so they go
      // out as the action's state, and the next run waits for it.
      h->PendingRequest = he_SendState(h, 1);
      return;
    }
    case 2: {
      if (!driving(h) || !he_Drives(h)) return;
      const int move = i32(h, T_MOVE);
      if (move != -1 && cm_GetRequestState(move) == CM_PENDING) return;
      set_i32(h, T_MOVE, -1);
      uint8_t body[124] = {};
      memcpy(body, &goal->GebID, 4);
      const int32_t none = -1;
      memcpy(body + 4, &none, 4);
      cm_RequestSysMessage(4, body, (int)sizeof body);
      end(h);
      return;
    }
    case -2: {
      const PlayerRecord* lord = gm_GetPlayerById(gm_StadtHerr);
      he_SetOwner(h, lord ? lord->Slot : (uint16_t)HE_NO_SLOT);
      const int32_t at = i32(h, T_AT);
      if (at == i32(h, T_START) || (road && at == road->GebID)) h->PendingRequest = he_SendState(h, 1);
      else if (at == i32(h, T_GOAL)) end(h);
      return;
    }
    case -1:
      release_cart(h);
      he_Free(h);
      return;
    default: return;
  }
}

void he_ResumeTransport(Handlung* h) {
  if (!h || h->Typ != HE_TRANSPORT || h->State != 1 || !driving(h) || h->PendingRequest == -1) return;
  if (cm_GetRequestState(h->PendingRequest) == CM_PENDING || gm_CompareTime(&gm_Now, &h->Next) <= 0) return;
  // An owner who is gone is found by the owner check of the next clock
  // step, on every machine at the same place; the trip waits for it.
  if (h->OwnerSlot != HE_NO_SLOT) {
    const PlayerRecord* p = h->OwnerSlot < GM_PLAYERS ? &gm_Players[h->OwnerSlot] : nullptr;
    if (!p || p->PlayerID != h->OwnerId || p->Kind == kKindDead) return;
  }
  he_RunDriven(h);
}

// --------------------------------------------------------- trading trips

he_TripCount he_TripsOfHome(int32_t geb_id) {
  for (int i = 0; i < s_trip_home_count; ++i)
    if (s_trip_homes[i].home == geb_id) return s_trip_homes[i].count;
  return {0, 0};
}

void he_ClearTripCounts() { s_trip_home_count = 0; }

int32_t he_TripBuyPrice(float market_price, bool market_place, float price_factor) {
  return (int32_t)(market_price * (market_place ? 1.1f : price_factor));
}
int32_t he_TripSellPrice(float market_price) { return (int32_t)(market_price * 0.9f); }
int32_t he_TripDumpPrice(float market_price) { return (int32_t)(market_price * 0.8f); }

namespace {

enum {
  W_CART = 0, W_DEST = 4, W_MASTER = 8, W_SELL_AT = 12, W_BUY_AT = 24, W_SELL = 36, W_BUY = 42, W_AMOUNT = 48,
  W_DEAL = 60, W_TRIP = 64, W_WAITS = 68, W_STAY = 69,
};

uint16_t ware(const Handlung* h, int base, int i) {
  uint16_t v;
  memcpy(&v, h->Data + base + 2 * i, 2);
  return v;
}
void set_ware(Handlung* h, int base, int i, uint16_t v) { memcpy(h->Data + base + 2 * i, &v, 2); }

ObjektInst* store_of(GebaeudeInst* g) {
  ObjektInst* s = gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)OBJ_STOCK, GM_OK_DEEP);
  return s ? s : gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, (int)OBJ_GENERAL_STORE, GM_OK_DEEP);
}

// A trading post of another town has no store of its own: it takes in what
// its town buys (the first post store) and offers what it sells (the
// second), as its trade dialog does.
ObjektInst* trade_store(GebaeudeInst* g, bool buying) {
  if (g->Prot != kTradingPost) return store_of(g);
  return gm_FindFirstObjekt(gm_ListOf(g), 2, GM_OK_PROT, buying ? (int)OBJ_POST_STORE2 : (int)OBJ_POST_STORE1,
                            GM_OK_DEEP);
}

// Sends the cart from `from` to `to` with a transport of this trip.
int post_trip(const Handlung* h, int32_t from, int32_t to) {
  HandlungRequest r;
  memset(&r, 0, sizeof r);
  r.Typ = 15;
  r.Owner = h->OwnerId;
  r.Target = -1;
  r.Flags = HE_FLAG_LOCAL;
  r.Start = h->Start;
  const int32_t cart = i32(h, W_CART);
  memcpy(r.Daten + 0, &cart, 4);
  memcpy(r.Daten + 4, &from, 4);
  memcpy(r.Daten + 8, &to, 4);
  return cm_RequestCreateHE(&r);
}

bool pending(Handlung* h, int at) {
  const int slot = i32(h, at);
  if (slot == -1) return false;
  if (cm_GetRequestState(slot) == CM_PENDING) return true;
  set_i32(h, at, -1);
  return false;
}

}  // namespace

void he_AllocAiWatchTransport(Handlung* h) {
  for (Handlung* o = he_ff_Handlung(2, HE_KEY_TYP, 11, HE_KEY_TARGET, h->Target); o; o = he_fn_Handlung()) {
    if (o != h && o->Id != h->Id && i32(o, W_CART) == i32(h, W_CART)) {
      he_Free(h);
      return;
    }
  }
  h->Next = h->Start;
  gm_AddTime(&h->Next, 0, 1, 0);
  set_i32(h, W_DEAL, -1);
  set_i32(h, W_TRIP, -1);
  if (!gm_GetObjektById(i32(h, W_CART))) {
    he_Free(h);
    return;
  }
  if (h->Data[W_STAY]) gm_AddTime(&h->Next, 1, 30, 0);
  else set_i32(h, W_TRIP, post_trip(h, h->Target, i32(h, W_DEST)));
  h->Data[W_WAITS] = gm_GetPlayerById(i32(h, W_MASTER)) ? 4 : 0;
}

void he_RunAiWatchTransport(Handlung* h) {
  if (h->State == -2) {
    const PlayerRecord* lord = gm_GetPlayerById(gm_StadtHerr);
    h->State = 0;
    he_SetOwner(h, lord ? lord->Slot : (uint16_t)HE_NO_SLOT);
  }
  if (h->State < 0) {
    he_Free(h);
    return;
  }
  if (pending(h, W_DEAL) || pending(h, W_TRIP)) {
    gm_AddTime(&h->Next, 0, 1, 0);
    return;
  }
  ObjektInst* cart = gm_GetObjektById(i32(h, W_CART));
  GebaeudeInst* at = gm_GetGebaeudeById(i32(h, W_DEST));
  PlayerRecord* master = gm_GetPlayerById(i32(h, W_MASTER));
  if (!cart || !at) {
    he_Free(h);
    return;
  }
  for (Handlung* t = he_ff_Handlung(2, HE_KEY_TYP, 15, HE_KEY_OWNERSLOT, (int)h->OwnerSlot); t; t = he_fn_Handlung()) {
    if (i32(t, T_CART) != cart->ObjID) continue;
    if (i32(t, T_GOAL) == at->GebID) gm_AddTime(&h->Next, 0, 5, 0);
    else he_Free(h);
    return;
  }
  if (!h->Data[W_STAY] && !ob_IsKarrenAmZiel(at, cart)) {
    he_Free(h);
    return;
  }
  ObjektInst* load = gm_FindFirstObjekt(gm_ListOf(cart), 2, GM_OK_PROT, (int)OBJ_CARGO, GM_OK_DEEP);
  const int k = load ? std::min<int>(load->Werte[0], 3) : 0;
  bool any_sell = false, any_buy = false;
  for (int i = 0; i < k; ++i) {
    any_sell = any_sell || ware(h, W_SELL, i);
    any_buy = any_buy || ware(h, W_BUY, i);
  }
  const bool market = gm_IsMarktplatz(gm_GebTyp(at));
  const int town = gm_CurrentTown;
  bool waiting = false;
  if (!any_sell && !any_buy) {
    // Home: unload everything into the store.
    ObjektInst* store = store_of(at);
    for (ObjektInst* o = load ? gm_ListFirst(gm_ListOf(load)) : nullptr; o && store; o = gm_NextObjekt(o))
      if (o->Menge > 0) set_i32(h, W_DEAL, cm_RequestSellObjekt(store->ObjID, load->ObjID, o->ObjProt, o->Menge, town, 0));
    if (i32(h, W_DEAL) == -1) he_Free(h);
    else gm_AddTime(&h->Next, 0, 5, 0);
    return;
  }
  if (!any_sell) {
    PlayerRecord* occ = nullptr;
    if (GebaeudeInst* w = master ? gm_GetWorkplace(master) : nullptr)
      occ = w->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(w->Occupant);
    int64_t money = occ ? gm_GetPlayerCurrency(occ, town) : 0;
    for (int i = 0; i < k; ++i) {
      const uint16_t w = ware(h, W_BUY, i);
      if (!w || i32(h, W_BUY_AT + 4 * i) != at->GebID) continue;
      ObjektInst* src = market ? gm_FindInMarket(w) : trade_store(at, true);
      const int32_t price = std::max(1, he_TripBuyPrice(gm_GetMarketPrice(w, town), market, at->Preisfaktor));
      ObjektInst* stack = src ? gm_FindFirstObjekt(gm_ListOf(src), 2, GM_OK_PROT, (int)w, GM_OK_DEEP) : nullptr;
      int32_t amount = i32(h, W_AMOUNT + 4 * i);
      if (stack) {
        const int64_t usable = gm_GetUsableAmount(src, stack) -
                               (int64_t)gm_GetCapacity(src) * gm_GetI32(stack->Werte, 0) / 4;
        if (amount > usable) amount = (int32_t)std::max<int64_t>(0, usable);
      } else {
        amount = 0;
      }
      amount = (int32_t)std::max<int64_t>(0, std::min<int64_t>(amount, money / price));
      if (amount > 0 && load) {
        set_i32(h, W_DEAL, cm_RequestSellObjekt(load->ObjID, src->ObjID, w, amount, town, price));
        money -= (int64_t)price * amount;
      }
      if (amount > 0 || h->Data[W_WAITS] == 0) {
        set_ware(h, W_BUY, i, 0);
        set_i32(h, W_BUY_AT + 4 * i, -1);
      } else {
        waiting = true;
      }
    }
  } else {
    for (int i = 0; i < k; ++i) {
      const uint16_t w = ware(h, W_SELL, i);
      if (!w || i32(h, W_SELL_AT + 4 * i) != at->GebID) continue;
      ObjektInst* stack = load ? gm_FindFirstObjekt(gm_ListOf(load), 2, GM_OK_PROT, (int)w, GM_OK_DEEP) : nullptr;
      const int32_t v = stack ? gm_GetUsableAmount(load, stack) : 0;
      ObjektInst* target = market ? gm_FindInMarket(w) : trade_store(at, false);
      const int32_t room = target ? gm_GetFreeStorage(target, w, v) : 0;
      const int32_t sold = std::max(0, std::min(v, room));
      const float mp = gm_GetMarketPrice(w, town);
      if (sold > 0) set_i32(h, W_DEAL, cm_RequestSellObjekt(target->ObjID, load->ObjID, w, sold, town, he_TripSellPrice(mp)));
      if (he_TripCount* n = v > 0 ? trip_count(cart) : nullptr) n->delivered += v;
      if (sold < v)
        set_i32(h, W_DEAL, cm_RequestSellObjekt(-1, load->ObjID, w, v - sold, town, he_TripDumpPrice(mp)));
      set_ware(h, W_SELL, i, 0);
      set_i32(h, W_SELL_AT + 4 * i, -1);
    }
  }
  if (waiting && h->Data[W_WAITS] > 0) {
    if (gm_Now.hour >= 20) {
      gm_AddTime(&h->Next, 0, 5, 0);
      h->Data[W_WAITS] = 0;
    } else {
      gm_AddTime(&h->Next, 0, 30, 0);
      h->Data[W_WAITS]--;
    }
    return;
  }
  int32_t next = -1;
  for (int i = 0; i < 3 && next == -1; ++i)
    if (i32(h, W_SELL_AT + 4 * i) != -1 && i32(h, W_SELL_AT + 4 * i) != 0) next = i32(h, W_SELL_AT + 4 * i);
  for (int i = 0; i < 3 && next == -1; ++i)
    if (i32(h, W_BUY_AT + 4 * i) != -1 && i32(h, W_BUY_AT + 4 * i) != 0) next = i32(h, W_BUY_AT + 4 * i);
  if (next == -1) next = h->Target;
  if (h->Data[W_STAY]) {
    gm_AddTime(&h->Next, 1, 30, 0);
  } else if (next == at->GebID) {
    gm_AddTime(&h->Next, 0, 5, 0);
  } else {
    set_i32(h, W_TRIP, post_trip(h, at->GebID, next));
    gm_AddTime(&h->Next, 0, 10, 0);
  }
  set_i32(h, W_DEST, next);
}

// ------------------------------------------------------------ mission watch
// +0 the request of the lock.

void he_AllocMissionSupervisor(Handlung* h) {
  h->Next = h->Start;
  gm_AddTime(&h->Next, 0, 10, 0);
  h->Extra = h->Start;
  h->State = 0;
  set_i32(h, 0, -1);
}

void he_RunMissionSupervisor(Handlung* h) {
  const int mode = auf_GetAuftragMode();
  if (mode < 0 || mode == 255 || mode == 254 || h->State < 0) {
    he_Free(h);
    return;
  }
  const int m = auf_FindActiveAuftrag(h->OwnerId);
  if (m < 0) {
    gm_AddTime(&h->Next, 0, 30, 0);
    return;
  }
  switch (h->State) {
    case 0:
      if (auf_GetAuftragDone(m) || gm_Now.hour > 21 || !auf_CheckAuftrag(m)) {
        gm_AddTime(&h->Next, 0, 10, 0);
      } else {
        auf_SetAuftragDone(m, 1);
        gm_AddTime(&h->Next, 0, 1, 0);
        h->State = 1;
      }
      return;
    case 1:
      gm_AddTime(&h->Next, 0, 1, 0);
      if (auf_GetAuftragDone(m) == 1 && gm_Now.hour < 22 && cm_LockHolder == -1) {
        uint8_t body[124] = {};
        const int32_t who = h->OwnerId;
        memcpy(body, &who, 4);
        set_i32(h, 0, cm_RequestSysMessage(8, body, (int)sizeof body));
        h->State = 2;
      } else {
        gm_AddTime(&h->Next, 1, 0, 0);
      }
      return;
    case 2: {
      gm_AddTime(&h->Next, 0, 1, 0);
      const int st = cm_GetRequestState(i32(h, 0));
      if (st == CM_PENDING) return;
      if (st == CM_DONE) {
        h->State = 0;
        gm_AddTime(&h->Next, 24, 0, 0);
      } else {
        h->State = 1;
      }
      return;
    }
    default: return;
  }
}
