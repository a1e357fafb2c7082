// Persons and families: the person table, creation with its inheritance
// rules, death, lookups, dates and the takeover of another person.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai.h"
#include "amt.h"
#include "ch_game.h"
#include "err.h"
#include "gm.h"
#include "sim.h"
#include "gm_later.h"
#include "he.h"
#include "he_pool.h"
#include "sv_control.h"
#include "tb.h"

// The code keeps the table of persons and the table of families, and carries a person from
// creation through death to the freeing of its slot. Persons refer to each other by PlayerID,
// which gm_GetPlayerById turns into a record, while opinions and building ownership go by slot
// number. gm_CreatePlayer fills a free or dead slot. gm_KillPlayer first cuts the links to
// actions, credits and offices, then either keeps the record as a dead person or wipes it.
// gm_TakeOverPerson swaps two bodies between their slots and ends in gm_KillPlayer for the one
// left behind, so a change to the links or counters has to fit all three.
alignas(8) PlayerRecord gm_Players[GM_PLAYERS];
Dynastie gm_Dynastien[GM_DYNASTIES];
int32_t gm_LivePlayers = 0;
int32_t gm_FamilyCounter = 0;
// Doubles as the index of the next family entry in gm_CreatePlayer; freeing a person does not
// lower it, only gm_ResetPlayers here sets it back.
int32_t gm_DynastyCount = 0;
// Both indices are slots, with a separate entry for each direction. The values belong to the slot
// and not to the person id, so random_opinions has to overwrite them when a slot gets a new
// person.
int8_t gm_Opinion[GM_PLAYERS][GM_PLAYERS];
int8_t gm_OpinionMemory[GM_PLAYERS][GM_PLAYERS];

// The table starts with every slot free, before any game is set up.
static const bool s_players_init = [] {
  for (auto& p : gm_Players) {
    memset(&p, 0, sizeof p);
    // Zero is a valid slot number, so the cleared record must be marked free explicitly.
    p.Slot = GM_NO_SLOT;
    p.PlayerID = -1;
  }
  for (auto& d : gm_Dynastien) {
    memset(&d, 0, sizeof d);
    d.Number = 0xFFFF;
  }
  return true;
}();

static bool used(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT; }
// gm_KillPlayer sets both marks, but either one alone is enough to count as dead here. A dead
// person still occupies its slot and is still found by id.
static bool is_dead(const PlayerRecord& p) { return p.Alive == 0 || p.Kind == 15; }

PlayerRecord* gm_GetPlayerBySlot(int slot) {
  if (slot < 0 || slot >= GM_PLAYERS || !used(gm_Players[slot])) return nullptr;
  return &gm_Players[slot];
}

// Where a person id was last found, by the id's low bits: a hint that is
// checked on every use, so whatever rewrites the table (a creation, a death,
// a takeover, a load, a reset) cannot make the lookup answer wrong; a stale
// or missing hint falls back to the search, which renews it. It is no part
// of the model: never saved, sent or hashed.
enum { ID_HINTS = 4096 };
static_assert((ID_HINTS & (ID_HINTS - 1)) == 0 && GM_PLAYERS < 0xFFFF);
static uint16_t s_id_hint[ID_HINTS];

PlayerRecord* gm_GetPlayerById(int32_t id) {
  // The cast keeps negative ids in range: -1 lands on entry 4095. Ids 1 and 4097 share entry 1,
  // and the id comparison below tells them apart. Entries start at 0, which is just a guess at
  // slot 0 and is checked like the rest.
  uint16_t& hint = s_id_hint[static_cast<uint32_t>(id) & (ID_HINTS - 1)];
  if (hint < GM_PLAYERS) {
    PlayerRecord& p = gm_Players[hint];
    if (used(p) && p.PlayerID == id) return &p;
  }
  for (int i = 0; i < GM_PLAYERS; ++i) {
    PlayerRecord& p = gm_Players[i];
    // Free slots carry PlayerID -1, so without the used() test a lookup of -1 would return a free
    // record.
    if (used(p) && p.PlayerID == id) {
      hint = static_cast<uint16_t>(i);
      return &p;
    }
  }
  return nullptr;
}

GebaeudeInst* gm_GetWorkplace(const PlayerRecord* p) { return p ? gm_GebFromHandle(p->Arbeitsplatz) : nullptr; }
GebaeudeInst* gm_GetResidence(const PlayerRecord* p) { return p ? gm_GebFromHandle(p->Wohnung) : nullptr; }

float gm_GetPlayerAge(uint16_t slot) {
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  return p ? static_cast<float>(p->Age) : 0.0f;
}

Dynastie* gm_GetDynasty(const PlayerRecord* p) {
  // The top bit of Family marks a number that points into gm_Dynastien, and the low four bits are
  // the index: 0x8003 gives entry 3. The shared value 0x7FFF and plain family numbers below it
  // lack the bit and give no family.
  if (!p || p->Kind < 5 || p->Kind > 7 || !(p->Family & 0x8000)) return nullptr;
  return &gm_Dynastien[p->Family & 0x0F];
}

// Families count downwards from GM_FAMILY_PATCH_ID, so entry 2 becomes GM_FAMILY_PATCH_ID - 2, and
// gm_FamilyFromPatchId subtracts again to get 2 back. A pointer outside the table gives -1.
int32_t gm_FamilyPatchId(const Dynastie* d) {
  if (!d || d < gm_Dynastien || d >= gm_Dynastien + GM_DYNASTIES) return -1;
  return GM_FAMILY_PATCH_ID - static_cast<int32_t>(d - gm_Dynastien);
}

Dynastie* gm_FamilyFromPatchId(int32_t id) {
  const int32_t index = GM_FAMILY_PATCH_ID - id;
  if (index < 0 || index >= GM_DYNASTIES) return nullptr;
  Dynastie* d = &gm_Dynastien[index];
  // The id may be in range while the entry is still free, so a caller gets a family only once
  // gm_CreatePlayer has numbered it.
  return d->Number == 0xFFFF ? nullptr : d;
}

// The name lists (male first names from index 151, female from 348, family
// names from 470) lie in the text table from text 448 on, past the titles,
// professions, worker classes and offices that hold the texts below it.
enum { NAME_TEXTS = 448 };

static void copy_text(char* dst, int size, int text_id) {
  const char* s = gm_TextSource ? gm_TextSource(text_id) : nullptr;
  // Text longer than the field is cut and still terminated; a missing text source or text leaves
  // an empty name.
  snprintf(dst, size, "%s", s ? s : "");
}

static void set_family_ids_none(PlayerRecord& p) {
  p.Spouse = p.Father = p.Mother = -1;
  for (auto& c : p.Children) c = -1;
}

// Enters a child in the first free child slot (-1 or a dead child).
static void enter_child(PlayerRecord* parent, int32_t child_id) {
  for (auto& c : parent->Children) {
    PlayerRecord* k = c == -1 ? nullptr : gm_GetPlayerById(c);
    // An id that no longer resolves counts as free too, as happens when the dead child's slot was
    // given to someone else. With five living children nothing is entered, though the child's own
    // parent ids are set by the caller.
    if (c == -1 || !k || is_dead(*k)) {
      c = child_id;
      return;
    }
  }
}

static void age_vitality(PlayerRecord& p) {
  // VitLoss must be set before the call, and persons up to VitCrossAge (12 at creation) keep their
  // full VitMax.
  if (p.Age <= p.VitCrossAge) return;
  int years = p.Age - static_cast<int>(p.VitCrossAge);
  float x = p.VitMax, k = p.VitLoss;
  for (int i = 0; i < years; ++i) {
    // Each year takes k off and gives k / x back, so the loss slows as x gets small. With VitMax
    // 1000, VitLoss 30 and age 14 there are two years: 1000 becomes 970.03, then about 940.06. The
    // floor of 1 keeps the next division well defined.
    x = k / x + (x - k);
    if (x < 1) x = 1;
  }
  p.VitMax = x;
}

static void random_opinions(uint16_t s) {
  for (int j = 0; j < GM_PLAYERS; ++j) {
    if (j == s || !used(gm_Players[j])) continue;
    gm_Opinion[j][s] = static_cast<int8_t>(RandomInt(64) - 32);
    gm_Opinion[s][j] = static_cast<int8_t>(RandomInt(64) - 32);
    // The memory is cleared in both directions so that nothing remembered about the slot's
    // previous person carries over.
    gm_OpinionMemory[j][s] = 0;
    gm_OpinionMemory[s][j] = 0;
  }
}

static void finish_desire(DesireValue& d) {
  // The step is a thousandth of the value, so a value of 50 gives 0.05; it has to be recomputed
  // whenever value is replaced.
  d.step = d.value * 0.001f;
  d.limit = 900.0f + RandomInt(10);
}

// Replaces the value of the last desire with 16 for a draw of 0 or 24 for a draw of 1. It runs
// after the loop over all desires, whose finish_desire call supplies the limit that is kept here.
static void last_desire(PlayerRecord& p) {
  DesireValue& d = p.Desires[13];
  d.value = (2.0f + RandomInt(2)) * 8.0f;
  d.step = d.value * 0.001f;
}

static int best_talent(const PlayerRecord& p) {
  int b = 0;
  for (int i = 1; i < 5; ++i)
    if (p.Talente[i] > p.Talente[b]) b = i;
  return b;
}

// Returns the new slot, or GM_NO_SLOT when the table or the family list is full. A person counts
// as a child only if both parent ids resolve; otherwise it is made from its profession. The random
// draws are made in a fixed order, so adding or moving one changes what every later draw is used
// for.
uint16_t gm_CreatePlayer(int kind, int32_t father_id, int32_t mother_id, int age,
                         GebaeudeInst* building, int beruf, int klasse, int sex) {
  PlayerRecord* father = father_id == -1 ? nullptr : gm_GetPlayerById(father_id);
  PlayerRecord* mother = mother_id == -1 ? nullptr : gm_GetPlayerById(mother_id);
  bool child = father && mother;
  // Checked before a slot is chosen, so a refusal changes nothing. The same condition guards the
  // use of gm_DynastyCount as an index further down.
  if (!child && kind >= 5 && kind <= 7 && gm_DynastyCount >= GM_DYNASTIES) {
    err_Message("gm_CreatePlayer(): Too many families");
    return GM_NO_SLOT;
  }
  int s = -1;
  for (int i = 0; i < GM_PLAYERS && s < 0; ++i)
    if (!used(gm_Players[i])) s = i;
  if (s < 0) {
    for (int i = 0; i < GM_PLAYERS && s < 0; ++i)
      if (gm_Players[i].Kind == 15) s = i;
    if (s < 0) {
      err_Message("gm_CreatePlayer(): Too many persons, the person table is full");
      return GM_NO_SLOT;
    }
    // A dead record that was kept is still counted in gm_LivePlayers, so it is taken off here and
    // the increment below leaves the total unchanged.
    --gm_LivePlayers;
  }
  PlayerRecord& p = gm_Players[s];
  memset(&p, 0, sizeof p);
  p.Slot = static_cast<uint16_t>(s);
  p.Kind = static_cast<uint8_t>(kind);
  p.PlayerID = gm_TakeId();
  p.Age = static_cast<uint16_t>(age);
  p.Beruf = static_cast<uint8_t>(beruf);
  p.ArbeiterKlasse = static_cast<uint8_t>(klasse);
  set_family_ids_none(p);
  p.Alive = 100;
  p.Stand = 1;
  p.APGranted = 4;
  p.Portrait = -1;
  p.v520 = -1;
  p.Target = -1;
  p.WealthTrend = 1.0f;
  p.v532 = 1;
  ++gm_LivePlayers;
  if (kind == 3 || kind == 16 || kind == 19) {
    p.Flags484 |= 1;
    p.Stand = 2;
  }
  p.VitMax = 1000;
  p.VitMaxCross = 1000;
  p.VitCrossAge = 12;

  if (kind == 16) {
    // Kind 16 is only a request: the record is stored as Kind 3 either way. If ai_TakeAvatar
    // succeeds, the few values below are set and the function returns; if not, creation goes on as
    // for kind 3.
    p.Kind = 3;
    if (ai_TakeAvatar(&p)) {
      p.PersFactor = 0.25f + 0.5f * gm_RandFloat();
      p.Family = 0x7FFF;
      int r = RandomInt(8);
      p.Appearance = r < 2 ? 88 : r < 4 ? 92 : r < 6 ? 194 : 60;
      p.VitLoss = 30 + 7 * gm_RandSignedSquare();
      p.VitInit = 230.0f + RandomInt(200);
      // Needs the VitLoss set just above, because the early return skips the common call at the
      // end.
      age_vitality(p);
      return p.Slot;
    }
    kind = 3;
  }

  if (building) {
    int t = gm_GebTyp(building);
    // Building type 1 becomes the home. Types 4 to 22 except 10, 15 and 17 become the workplace,
    // and other types set neither.
    if (t == 1) p.Wohnung = gm_GebHandle(building);
    else if (t >= 4 && t <= 22 && t != 10 && t != 15 && t != 17) p.Arbeitsplatz = gm_GebHandle(building);
  }
  if (p.Amt) p.Stand = 2;
  if (kind != 6 && kind != 7 && kind < 10) p.Piety = static_cast<uint8_t>(RandomInt(8));
  // A sex of 2 asks for a random draw; other values are taken as given.
  p.Sex = static_cast<uint8_t>(sex == 2 ? RandomInt(2) : sex);
  if (kind < 4 || kind == 11) {
    // The worker class goes before the profession. Only a result of 0 overrides the sex chosen
    // above.
    int force = klasse ? gm_SexOfArbeiterKlasse(klasse) : gm_SexOfBeruf(beruf);
    if (force == 0) p.Sex = 0;
  }
  if (gm_Opt.god_mode) p.APGranted = p.APLeft = 10;
  p.Wappen = 1342;

  if (child) {
    PlayerRecord* lead = father;
    // The father leads unless he is outside kinds 5 to 7 and the mother is either inside them or
    // of higher Stand. The lead parent passes on faith, personality factor and appearance, but not
    // necessarily the family.
    if (!(father->Kind >= 5 && father->Kind <= 7) &&
        ((mother->Kind >= 5 && mother->Kind <= 7) || mother->Stand > father->Stand))
      lead = mother;
    p.Faith = lead->Faith;
    p.PersFactor = lead->PersFactor;
    p.Appearance = lead->Appearance;
    for (int d = 0; d < 14; ++d) {
      float t = gm_RandFloat();
      // One random weight per desire slides between the parents: father 40, mother 80 and t 0.25
      // give 50.
      p.Desires[d].value = (1 - t) * father->Desires[d].value + t * mother->Desires[d].value;
      finish_desire(p.Desires[d]);
    }
    last_desire(p);
    int bf = best_talent(*father), bm = best_talent(*mother);
    for (int i = 0; i < 5; ++i) {
      // Each parent's best talent is passed on at half its value, without blending. The mother is
      // tested first, so hers counts when both have the same best talent. The others are blended
      // and halved: 80 and 120 at t 0.5 give 50.
      if (i == bm) p.Talente[i] = mother->Talente[i] / 2;
      else if (i == bf) p.Talente[i] = father->Talente[i] / 2;
      else {
        float t = gm_RandFloat();
        p.Talente[i] = static_cast<uint8_t>(((1 - t) * father->Talente[i] + t * mother->Talente[i]) / 2);
      }
    }
    p.Father = father_id;
    p.Mother = mother_id;
    enter_child(father, p.PlayerID);
    enter_child(mother, p.PlayerID);
    // This choice differs from lead: a mother in kinds 5 to 7 gives family, arms and name even if
    // the father is in them too, while a higher Stand alone does not.
    PlayerRecord* fam = (mother->Kind >= 5 && mother->Kind <= 7) ? mother : father;
    p.Family = fam->Family;
    p.Wappen = fam->Wappen;
    p.Generation = static_cast<uint8_t>(fam->Generation + 1);
    memcpy(p.FamilyName, fam->FamilyName, sizeof p.FamilyName);
    // The weights add up to 1: a fresh draw counts 0.6 and each parent 0.2. With 30 for all three
    // the result is 18 + 12 = 30.
    p.VitLoss = 0.6f * (30 + 7 * gm_RandSignedSquare()) + 0.2f * (mother->VitLoss + father->VitLoss);
    p.VitInit = 230.0f + RandomInt(200);
    random_opinions(p.Slot);
    // Must follow random_opinions, which would otherwise replace these high mutual opinions with
    // ordinary ones.
    for (PlayerRecord* par : {father, mother}) {
      gm_Opinion[p.Slot][par->Slot] = static_cast<int8_t>(127 - RandomInt(32));
      gm_Opinion[par->Slot][p.Slot] = static_cast<int8_t>(127 - RandomInt(32));
    }
    p.Stand = 1;
  } else {
    p.Amt = 0;
    int g = gm_GetProfessionGroup(beruf);
    int r = RandomInt(8);
    if (kind == 3) p.Appearance = (g == 11 || g == 12) ? (r <= 2 ? 88 : r <= 5 ? 92 : 194) : (r <= 2 ? 60 : r <= 5 ? 92 : 88);
    else p.Appearance = (g == 11 || g == 12) ? (r < 4 ? 78 : 86) : (r <= 2 ? 62 : r <= 5 ? 86 : 78);
    for (int d = 0; d < 14; ++d) {
      float lo = 0, hi = 0;
      ai_GetDesireRange(g, d, &lo, &hi);
      p.Desires[d].value = lo + gm_RandFloat() * (hi - lo);
      finish_desire(p.Desires[d]);
    }
    last_desire(p);
    random_opinions(p.Slot);
    if (father) p.Faith = father->Faith;
    else if (mother) p.Faith = mother->Faith;
    else p.Faith = static_cast<uint8_t>(RandomInt(2));
    p.PersFactor = 0.25f + 0.5f * gm_RandFloat();
    // The worker class row is used only when there is no profession; the Stand below is read from
    // the profession row in both cases.
    const uint8_t* row = (klasse && !beruf) ? gm_GetArbeiterTalente(klasse) : gm_GetBerufTalente(beruf);
    for (int i = 0; i < 5; ++i) p.Talente[i] = gm_RandomTalent(row[i]);
    // The row decides, also when it gives 0 (no profession).
    if (kind != 6 && kind != 7) p.Stand = gm_GetBerufTalente(beruf)[5];
    p.Generation = 1;
    p.Mother = mother_id;
    // A known mother without a known father still gets the child entered and passes on the
    // generation count. A father alone passes on only his faith, and the Father link stays -1.
    if (mother) {
      p.Generation = static_cast<uint8_t>(mother->Generation + 1);
      enter_child(mother, p.PlayerID);
    }
    if (kind >= 5 && kind <= 7) {
      int idx = gm_DynastyCount;
      // Entry 2 becomes 0x8002, the form gm_GetDynasty decodes.
      p.Family = static_cast<uint16_t>(0x8000 + idx);
      gm_Dynastien[idx].Number = p.Family;
      gm_Dynastien[idx].v128 = -1.0f;
      // Kind 6 keeps the 1342 set earlier. The others take the lowest number from 1342 to 1349
      // that no other used record holds, whatever that record's Kind, and stay at 1342 when all
      // eight are taken. The person itself is skipped because it already holds 1342.
      if (kind != 6) {
        for (int w = 1342; w <= 1349; ++w) {
          bool taken = false;
          for (auto& o : gm_Players)
            if (&o != &p && used(o) && o.Wappen == w) taken = true;
          if (!taken) {
            p.Wappen = w;
            break;
          }
        }
      }
      ++gm_DynastyCount;
    } else if (kind < 10) {
      p.Family = static_cast<uint16_t>(gm_FamilyCounter++);
    } else {
      p.Family = 0x7FFF;
    }
    p.VitLoss = 30 + 7 * gm_RandSignedSquare();
    p.VitInit = 230.0f + RandomInt(200);
    copy_text(p.FamilyName, sizeof p.FamilyName, NAME_TEXTS + 470 + RandomInt(149));
  }
  // Repeated after both branches because a child of such a kind has just inherited its parents'
  // family number.
  if (kind >= 10) p.Family = 0x7FFF;
  // With a draw of 0 the male list starts at text 448 + 151 = 599 and the female list at 448 + 348
  // = 796.
  copy_text(p.FirstName, sizeof p.FirstName, NAME_TEXTS + (p.Sex == 0 ? 151 + RandomInt(191) : 348 + RandomInt(112)));
  // Placed after both branches, since each of them sets the VitLoss it depends on.
  age_vitality(p);
  gm_ChooseHead(&p);
  memset(p.MeisterState, 0, sizeof p.MeisterState);
  if ((kind == 1 || kind == 2) && beruf) ai_ResetMeisterState(&p);
  if (kind == 2 || kind == 3 || kind == 4 || kind == 19) {
    // Raises one of talents 2 to 4 by 42. The cap matters because the field is one byte: 230 + 42
    // = 272 would wrap to 16 instead of stopping at 255.
    int t = 2 + RandomInt(3);
    int v = p.Talente[t] + 42;
    p.Talente[t] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  return p.Slot;
}

// The person leaves the action it works on: out of its workers, whose
// counts are taken again, and the person's action link is cleared.
static void end_work_action(PlayerRecord& p) {
  // The id is saved first because the link is cleared before the early returns, so a link to an
  // action that no longer exists is dropped as well.
  const int32_t id = p.Handlung;
  p.Handlung = 0;
  p.UiState = 0;
  if (id == 0 || id == -1) return;
  Handlung* h = he_FindById(id);
  if (!h) return;
  for (int i = 0; i < HE_PARTICIPANTS; ++i)
    if (h->Participants[i] == p.PlayerID) h->Participants[i] = -1;
  sv_CountQualifiedWorkers(h);
}

// Needs the record intact, since the actions, credits and offices are found through its PlayerID
// and fields; gm_KillPlayer therefore calls it before wiping anything.
void gm_RemovePersonLinks(PlayerRecord* p) {
  if (!p || p->Slot == GM_NO_SLOT) return;
  end_work_action(*p);
  // The actions the person takes part in, and the credits naming it.
  he_OnCharacterLeaves(p->PlayerID);
  he_OnKreditPartner(p->PlayerID);
  amt_RemoveFromOffices(p);
}

// With clear at 0 the record stays as a dead person of Kind 15, so relatives and dates still work.
// With clear set the slot becomes free. A kept dead person can be cleared by a second call, which
// skips the death block and finds figure and home already at 0.
void gm_KillPlayer(uint16_t slot, int clear) {
  if (slot >= GM_PLAYERS) return;
  PlayerRecord& p = gm_Players[slot];
  bool was_used = used(p);
  if (was_used && p.Kind != 15) {
    p.Alive = 0;
    p.DeathRound = static_cast<int16_t>(gm_Now.round);
    gm_RemovePersonLinks(&p);
    p.Kind = 15;
    he_ReleaseCrimesOfOffender(p.PlayerID);
  }
  gm_FreeObjektList(gm_ListOf(&p));
  if (p.Figur) {
    ch_DestroyFigure(p.Figur);
    p.Figur = 0;
  }
  if (GebaeudeInst* w = gm_GetResidence(&p))
    if (gm_GebTyp(w) == 1 && w->Daten[0] > 0) --w->Daten[0];
  p.Wohnung = 0;
  p.Arbeitsplatz = 0;
  if (!clear) return;
  if (was_used) --gm_LivePlayers;
  // Saved before the record is wiped, so that the links other persons hold to this id can be set
  // to -1.
  int32_t id = p.PlayerID;
  if (was_used)
    for (auto& o : gm_Players) {
      if (!used(o)) continue;
      if (o.Spouse == id) o.Spouse = -1;
      if (o.Father == id) o.Father = -1;
      if (o.Mother == id) o.Mother = -1;
      for (auto& c : o.Children)
        if (c == id) c = -1;
    }
  memset(&p, 0, sizeof p);
  p.Slot = GM_NO_SLOT;
  p.PlayerID = -1;
  set_family_ids_none(p);
}

void gm_ResetPlayers() {
  // Every slot goes through gm_KillPlayer first so that objects, figures and home counts are
  // released; zeroing the table alone would lose the handles to them.
  for (int i = 0; i < GM_PLAYERS; ++i) gm_KillPlayer(static_cast<uint16_t>(i), 1);
  for (auto& d : gm_Dynastien) {
    memset(&d, 0, sizeof d);
    d.Number = 0xFFFF;
  }
  gm_LivePlayers = 0;
  gm_FamilyCounter = 0;
  gm_DynastyCount = 0;
  sim_ClearReservations();
}

// Two results: the number of living children goes to out, which may be null, and the return value
// tells whether one of them is 12 or older. A null person gives 0 and false.
bool gm_CountChildren(const PlayerRecord* p, int* out) {
  int n = 0;
  bool older = false;
  if (p)
    for (int32_t c : p->Children) {
      PlayerRecord* k = c == -1 ? nullptr : gm_GetPlayerById(c);
      if (k && k->Alive) {
        ++n;
        if (k->Age > 11) older = true;
      }
    }
  if (out) *out = n;
  return older;
}

// Kinds 6 and 7 are the ones looked for: such a person, or one linked to them as spouse, parent or
// child, gives false.
bool gm_HasNoHumanRelatives(const PlayerRecord* p) {
  if (!p) return false;
  if (p->Kind == 6 || p->Kind == 7) return false;
  int free_slots = 0;
  for (auto& h : gm_Players) {
    if (!used(h)) {
      ++free_slots;
      continue;
    }
    if (h.Kind != 6 && h.Kind != 7) continue;
    if (h.Spouse == p->PlayerID || h.Father == p->PlayerID || h.Mother == p->PlayerID) return false;
    int entries = 0;
    bool is_child = false;
    for (int32_t c : h.Children) {
      if (c != -1) ++entries;
      if (c == p->PlayerID) is_child = true;
    }
    // A child entry protects the person only while the list has room; once all five entries are
    // filled, dead children included, it no longer does.
    if (is_child && entries < 5) return false;
  }
  // The loop has counted the whole table by now. With 31 free slots the answer is true without
  // asking about crimes; with 32 or more the crime check below decides.
  if (free_slots < 32) return true;
  // An unknown crime state keeps the person.
  return he_IsCrimeVictim(p->PlayerID) == 0;
}

PlayerRecord* gm_FindPlayerByGebaeude(const GebaeudeInst* g) {
  if (!g) return nullptr;
  gm_Handle h = gm_GebHandle(g);
  // The workplace first: it rules out nearly every record, and the scan
  // then reads one place of each record instead of two.
  for (auto& p : gm_Players)
    if (p.Arbeitsplatz == h && used(p) && (p.Kind == 1 || p.Kind == 2 || p.Kind == 6 || p.Kind == 7) && p.Beruf)
      return &p;
  return nullptr;
}

// Mixes the year with the first four bytes of the first name. Month and day are thus not stored
// but come out the same each time for the same name and year.
static uint32_t date_key(const PlayerRecord* p, const GameDate& d) {
  uint32_t name;
  memcpy(&name, p->FirstName, 4);
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(d.year))) ^ name;
}

bool gm_GetBirthDate(const PlayerRecord* p, GameDate* out) {
  if (!p) return false;
  // Age is subtracted as a number of rounds. For the dead the count starts at DeathRound, so the
  // birth date stays put while the game goes on.
  int r = (is_dead(*p) ? p->DeathRound : gm_Now.round) - p->Age;
  GameTime t = {r, 0, 0, 0};
  gm_GetDate(&t, out);
  uint32_t k = date_key(p, *out);
  // The round may be negative for persons born before the game starts, which can make the sum
  // negative. The unsigned cast keeps the month within 1 to 12: 2 + -5 = -3 wraps to 4294967293,
  // whose remainder by 12 is 1, so month 2.
  uint32_t sum = static_cast<uint32_t>(static_cast<int32_t>((k >> 3) % 13) + r % 11);
  out->month = static_cast<uint8_t>(sum % 12 + 1);
  // Days stop at 28, so the date exists in every month.
  out->day = static_cast<uint8_t>((k >> 5) % 28 + 1);
  return true;
}

bool gm_GetDeathDate(const PlayerRecord* p, GameDate* out) {
  if (!p || !is_dead(*p)) return false;
  GameTime t = {p->DeathRound, 0, 0, 0};
  gm_GetDate(&t, out);
  uint32_t k = date_key(p, *out);
  uint32_t sum = static_cast<uint32_t>(static_cast<int32_t>((k >> 3) % 7) + p->DeathRound % 19);
  out->month = static_cast<uint8_t>(sum % 12 + 1);
  out->day = static_cast<uint8_t>((k >> 5) % 28 + 1);
  return true;
}

// The object list hangs on the record and moves with it when records are swapped, so the ids
// stored in the objects must be rewritten to the new PlayerID afterwards.
static void set_holders(PlayerRecord& p) {
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(&p)); o; o = gm_NextObjekt(o)) {
    o->HolderID = p.PlayerID;
    o->OwnerID = p.PlayerID;
  }
}

// The player keeps slot, id, kind, standing and home, and gets the body, inventory and relatives
// of the chosen person. Returns the player's slot, -1 if the player is unknown, or -2 if the
// chosen person is unknown or is the player.
int gm_TakeOverPerson(int32_t player_id, int32_t person_id) {
  PlayerRecord* pl = gm_GetPlayerById(player_id);
  if (!pl) return -1;
  PlayerRecord* ch = gm_GetPlayerById(person_id);
  if (!ch || ch == pl) return -2;
  uint16_t ps = pl->Slot, cs = ch->Slot;
  gm_Svc.reset_mission(pl);
  // Outside sites the player occupies return to the town's owner.
  PlayerRecord* herr = gm_GetPlayerById(gm_StadtHerr);
  uint16_t herr_slot = herr ? herr->Slot : static_cast<uint16_t>(GM_NO_SLOT);
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (g->Prot && g->Occupant == ps && gm_GetGebaeudeCategory(gm_GebTyp(g)) == 2)
      gm_SetGebaeudeOwner(g, herr_slot, herr_slot);
  }
  // Read while the player's own record is still in place; after the swap it holds the chosen
  // person's values, and this figure is written back at the end.
  int32_t wealth = gm_GetPlayerWealth(ps);
  gm_Svc.person_taken_over(player_id);
  gm_Svc.person_taken_over(person_id);
  // The family is set and the offices are cleared before the copies are taken, so both changes
  // carry over into the swapped records.
  ch->Family = pl->Family;
  pl->Amt = pl->Amt2 = pl->Amt3 = 0;

  PlayerRecord old = *pl;
  PlayerRecord chosen = *ch;
  PlayerRecord np = chosen;
  np.Slot = ps;
  np.Kind = old.Kind;
  np.PlayerID = old.PlayerID;
  np.Stand = old.Stand;
  np.Wohnung = old.Wohnung;
  int grp = gm_GetProfessionGroup(chosen.Beruf);
  Dynastie* dyn = gm_GetDynasty(&old);
  np.Beruf = old.Beruf;
  if (grp >= 1 && grp <= 12) {
    // The chosen person's profession is taken only if it ranks above the family's entry for that
    // group: rank 3 against 2 replaces it and updates the entry, while 3 against 3 keeps the
    // player's old one. With no entry or no family it is taken.
    int fam = dyn ? dyn->Berufe[grp] : 0;
    bool family_higher = fam && gm_GetRankInGroup(fam) >= gm_GetRankInGroup(chosen.Beruf);
    if (!family_higher) {
      np.Beruf = chosen.Beruf;
      if (dyn) dyn->Berufe[grp] = chosen.Beruf;
    }
  } else if (grp == 13) {
    np.Beruf = chosen.Beruf;
  }
  if (chosen.Sex == old.Sex) {
    memcpy(np.Model, old.Model, sizeof np.Model);
    np.Portrait = old.Portrait;
  } else {
    // The figure must suit the new sex: it comes from the appearance row of
    // that sex and the profession the player ends up with.
    char model[sizeof np.Model] = {};
    int head = 0;
    if (gm_Svc.appearance_row(chosen.Sex, np.Beruf, model, sizeof model, &head)) {
      model[sizeof model - 1] = 0;
      memcpy(np.Model, model, sizeof np.Model);
      np.Portrait = 1462 + head;
    } else {
      memset(np.Model, 0, sizeof np.Model);
      np.Portrait = chosen.Portrait;
    }
  }
  // The old body goes on under the chosen person's slot and id. Kind 9 makes gm_KillPlayer treat
  // it as a living person that still has to die.
  PlayerRecord body = old;
  body.Slot = cs;
  body.PlayerID = chosen.PlayerID;
  body.Kind = 9;
  *pl = np;
  *ch = body;
  set_holders(*pl);
  set_holders(*ch);
  for (auto& o : gm_Players) {
    if (!used(o)) continue;
    int32_t* ids[8] = {&o.Spouse, &o.Father, &o.Mother, &o.Children[0], &o.Children[1],
                       &o.Children[2], &o.Children[3], &o.Children[4]};
    for (int32_t* f : ids) {
      // Swaps the two ids in one pass; the else keeps an id just changed from being changed back.
      // If the player takes over a son, his Father link held player_id and now holds person_id,
      // the id under which the old body is known.
      if (*f == player_id) *f = person_id;
      else if (*f == person_id) *f = player_id;
    }
  }
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(ch)); o;) {
    // The next object is fetched first because gm_AddObjekt may change lists. The money has to be
    // credited before gm_KillPlayer frees this inventory.
    ObjektInst* next = gm_NextObjekt(o);
    if (gm_ObjKind(o->ObjProt) == KIND_MONEY) gm_AddObjekt(player_id, o->ObjProt, o->Menge);
    o = next;
  }
  // A player of Kind 5 leaves no record behind; for other kinds the old body stays as a dead
  // person. This follows the id swap, since clearing sets the links to person_id to -1.
  gm_KillPlayer(cs, old.Kind == 5);
  pl->Wealth = wealth;
  pl->APGranted = 4;
  pl->Flags456 = 0;
  return ps;
}
