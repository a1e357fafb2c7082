// The default answers of the director's service table: the scene engine,
// the characters, the locations, the main view and the game model.
#include <cstring>

#include "ch.h"
#include "ch_game.h"
#include "d3.h"
#include "d3snd.h"
#include "d3t.h"
#include "err.h"
#include "gm.h"
#include "gm_later.h"
#include "lc.h"
#include "lc_universe.h"
#include "snd.h"
#include "sv_view.h"
#include "tb.h"

// Connects the sound director to the rest of the game through a table of function pointers,
// snd_Svc. Small adapters turn engine calls, global variables and array lookups into the
// signatures the table wants, checking indices and missing data where needed. defaults() puts them
// together with functions that fit unchanged, and snd_ResetServices restores that set after
// entries were replaced.
static int has_floor() { return d3_HasFloor(); }
static int camera_pos(float out[3]) { return d3_GetActiveCameraPos(out); }
static float ground_height(const float pos[3]) { return d3t_GetGroundHeight(pos); }
static int rain_particles() {
  // The list's first int32 is its particle count.
  return sv_RainParticles ? *sv_RainParticles : 0;
}
static int season() { return gm_GetSeason(&gm_Now); }
static int cur_universe() { return d3_CurrentUniverse(); }
static GebaeudeInst* cur_gebaeude() { return lc_CurGebaeude; }
static GebaeudeInst* cur_objekt_gebaeude() { return lc_CurObjektGebaeude; }
static ObjektInst* cur_raum() { return lc_CurRaum; }

// The session's current player is the first person of kind 6 (this
// machine's human player).
static int current_player() {
  for (int i = 0; i < GM_PLAYERS; ++i)
    if (gm_Players[i].Slot != GM_NO_SLOT && gm_Players[i].Kind == 6) return i;
  return -1;
}

// Buildings with Prot 30 to 32 are judged by their stock, all others by their production. One
// positive amount is enough, and a failed summary counts as no goods. g must not be null.
static int has_goods(GebaeudeInst* g) {
  gm_Summary s;
  bool ok = (g->Prot >= 30 && g->Prot <= 32) ? gm_GetStockSummary(g, &s, false)
                                             : gm_GetProductionSummary(g, &s, false);
  if (!ok) return 0;
  // At most 16 entries are read, whatever count says.
  for (int i = 0; i < s.count && i < 16; ++i)
    if (s.menge[i] > 0) return 1;
  return 0;
}

// The first market place in table order is returned; null if there is none or the table is not
// allocated.
static GebaeudeInst* market_place() {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_GEB_INST; ++i)
    if (lpGebaeudeINST[i].Prot && gm_IsMarktplatz(gm_GebTyp(&lpGebaeudeINST[i])))
      return &lpGebaeudeINST[i];
  return nullptr;
}

static int scene_pos(uint32_t obj, float out[3]) { return ch_GetSceneObjectPos(obj, out) ? 1 : 0; }
// A slot outside 0..767 counts as not selected, so callers need not check the range first.
static int selected(int slot) { return slot >= 0 && slot < 768 && sv_CharacterSelection[slot]; }
static PlayerRecord* command_list(int i) { return i >= 0 && i < 32 ? sv_CommandList[i] : nullptr; }
static void play3d(d3snd_Slot* s) { d3snd_Play(s, 0, 0, 0); }
static void free3d(d3snd_Slot* s) { d3snd_FreeSlot(s); }
// A building's sound plays at its scene object, named by the handle the
// building keeps.
static d3snd_Slot* attach3d(sb_Voice* v, uint32_t scene_obj, int max_volume, float range) {
  // The object is looked up anew on each call. If it is gone, the caller gets null and has to do
  // without the sound.
  d3_Object* o = init_SceneObject(scene_obj);
  if (!o) {
    err_Messagef("snd3d_attach(): no scene object %u", scene_obj);
    return nullptr;
  }
  return d3snd_Attach(v, o, max_volume, range);
}

static snd_Services defaults() {
  // The braces set every entry to null, so a service not assigned below can be recognised by a
  // null check before the call.
  snd_Services s{};
  s.has_floor = has_floor;
  s.camera_pos = camera_pos;
  s.ground_height = ground_height;
  s.rain_particles = rain_particles;
  s.season = season;
  s.cur_universe = cur_universe;
  s.count_characters = ch_CountCharacters;
  s.count_characters_at = ch_CountCharactersAt;
  s.cur_gebaeude = cur_gebaeude;
  s.cur_objekt_gebaeude = cur_objekt_gebaeude;
  s.cur_raum = cur_raum;
  s.work_value = lc_GetWorkValue;
  s.current_player = current_player;
  s.sympathy = gm_GetSympathy;
  s.has_goods = has_goods;
  s.market_place = market_place;
  s.scene_pos = scene_pos;
  s.selected = selected;
  s.command_list = command_list;
  s.snd3d_attach = attach3d;
  s.snd3d_set_active = d3snd_SetActive;
  s.snd3d_play = play3d;
  s.snd3d_set_volume = d3snd_SetVolume;
  s.snd3d_stop = d3snd_Stop;
  s.snd3d_free = free3d;
  s.random_next = LocalRandomNext;
  return s;
}

// Filled during static initialisation. defaults() only stores addresses, so the engine need not be
// running yet.
snd_Services snd_Svc = defaults();

void snd_ResetServices() { snd_Svc = defaults(); }
