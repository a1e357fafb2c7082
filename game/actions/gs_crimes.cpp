// Crimes and evidence. Both tables change only in command executors
// (commands 34 to 37 and 60) in command order, so every machine holds the
// same tables; the round transition of the evaluating machine posts the
// closes of lapsed crimes.
#include <algorithm>
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_sim_later.h"
#include "gs.h"
#include "sim.h"
#include "he.h"
#include "he_pool.h"
#include "io.h"
#include "msg.h"
#include "os.h"

// Keeps the crime records and the evidence pairs that tie a person to a crime by its id. A deed
// enters through gs_CommitStraftat, which tests the law and the church protection before posting
// the record. The state of a record then drives the rest: 0 is free, 1 is open, and a larger value
// is the id of the action the crime is bound to, set and undone by gs_SetStraftatenHE.
// gs_CloseStraftat counts a crime down and finally frees it with its evidence. The list functions
// join both tables to show what one person can prove.
Straftat gs_Straftaten[GS_STRAFTATEN];
Beweis gs_Beweise[GS_BEWEISE];
int32_t gs_StraftatCounter;
int (*gs_NetworkStep)();

namespace {

enum {
  STATE_FREE = 0, STATE_OPEN = 1, CHURCH = 7, CHURCH_PROTECTION = 10, LANGUAGE_FRENCH = 2,
  HISTORIC_ROUND = 117, REQUESTS_PER_WAIT = 32, KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7,
};

bool is_human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

void free_record(Straftat& s) {
  // Ids start at 1 and a missing person is -1, so the zeros of memset alone would not mark victim
  // and offender as nobody.
  memset(&s, 0, sizeof s);
  s.st_id = -1;
  s.victim = -1;
  s.offender = -1;
  s.state = STATE_FREE;
}

// An owner of -1 is the mark of a free pair, so a missing person must not be looked up as a
// holder.
bool holds(int32_t owner, int32_t st_id) { return owner != -1 && gs_FindBeweis(owner, st_id) >= 0; }

int32_t person_of_slot(int slot) {
  const PlayerRecord* p = gm_GetPlayerBySlot(slot);
  return p ? p->PlayerID : -1;
}

// Evidence holders of the given crimes that are human players, at most 8,
// without the offender; each is told that his evidence lapsed.
void tell_holders(int32_t offender_id, const int32_t* ids, int n) {
  int32_t told[8];
  int nt = 0;
  const PlayerRecord* offender = gm_GetPlayerById(offender_id);
  for (int k = 0; k < n; ++k) {
    for (const Beweis& b : gs_Beweise) {
      // The limit of 8 guards told[]; a ninth holder gets no message.
      if (b.st_id != ids[k] || b.owner == offender_id || nt >= 8) continue;
      const int32_t owner = b.owner;
      // Someone holding evidence of three of the crimes is told once, not three times.
      if (std::find(told, told + nt, owner) != told + nt) continue;
      const PlayerRecord* holder = gm_GetPlayerById(b.owner);
      if (!is_human(holder)) continue;
      told[nt++] = b.owner;
      if (offender) msg_BeweisVerfallenNachricht(holder, offender->Slot);
    }
  }
}

// Offenders with counts, largest first (insertion keeps ties in table order).
int sort_by(int32_t* who, int* a, int* b, int n) {
  // Insertion sort by b when it is given, else by a; who and the counts move together. Counts 2,
  // 5, 5 become 5, 5, 2, and the first 5 stays ahead of the second because only a strictly larger
  // count moves up.
  for (int i = 1; i < n; ++i) {
    for (int j = i; j > 0 && (b ? b[j] > b[j - 1] : a[j] > a[j - 1]); --j) {
      std::swap(who[j], who[j - 1]);
      std::swap(a[j], a[j - 1]);
      if (b) std::swap(b[j], b[j - 1]);
    }
  }
  return n;
}

}  // namespace

void gs_ResetStraftaten() {
  // Zeroed records count as free just like those with st_id -1, since gs_InUse asks for an id
  // above 0. The laws keep their values here, unlike in gs_Init.
  memset(gs_Straftaten, 0, sizeof gs_Straftaten);
  for (Beweis& b : gs_Beweise) b = Beweis{-1, -1};
  gs_StraftatCounter = 0;
}

void gs_Init() {
  gs_StraftatCounter = 0;
  for (Straftat& s : gs_Straftaten) free_record(s);
  for (Beweis& b : gs_Beweise) b = Beweis{-1, -1};
  gs_ResetGesetze();
}

int gs_GetLastStraftatId(int32_t* out) {
  if (!out) return 0;
  *out = gs_StraftatCounter;
  return 1;
}

int gs_FindFreeStraftat() {
  for (int i = 0; i < GS_STRAFTATEN; ++i)
    if (!gs_InUse(gs_Straftaten[i])) return i;
  return -1;
}
int gs_GetFreeStraftat() { return gs_FindFreeStraftat(); }

Straftat* gs_FindStraftat(int32_t st_id) {
  // The pointer leads into the live table. A close frees the record in place, so keep the id, not
  // the pointer, across commands.
  int i = gs_FindStraftatIndex(st_id);
  return i < 0 ? nullptr : &gs_Straftaten[i];
}

int gs_FindStraftatIndex(int32_t st_id) {
  // Free records hold 0 or -1; without this test such an id would match a free slot.
  if (st_id <= 0) return -1;
  for (int i = 0; i < GS_STRAFTATEN; ++i)
    if (gs_Straftaten[i].st_id == st_id) return i;
  return -1;
}

int gs_FindBeweisSlot(int32_t owner, int32_t st_id) {
  int free_slot = -1;
  for (int i = 0; i < GS_BEWEISE; ++i) {
    const Beweis& b = gs_Beweise[i];
    // An existing pair outranks a free slot, so the scan goes on after a free one is found: with
    // pair 3 free and the same evidence at 10 the result is -2.
    if (b.owner == owner && b.st_id == st_id) return -2;
    // A table never cleared holds zeros; crime ids start at 1, so a pair
    // naming crime 0 is as free as one cleared to -1.
    if (free_slot < 0 && (b.st_id == -1 || b.st_id == 0)) free_slot = i;
  }
  return free_slot;
}

int gs_AddBeweis(int32_t st_id, int32_t owner) {
  int slot = gs_FindBeweisSlot(owner, st_id);
  // Both refusals, -1 for a full table and -2 for a duplicate, end here as 0.
  if (slot < 0) return 0;
  gs_Beweise[slot] = Beweis{owner, st_id};
  return 1;
}

int gs_FindBeweis(int32_t owner, int32_t st_id) {
  // Both values mark free pairs and would otherwise find one.
  if (st_id == -1 || st_id == 0) return -1;
  for (int i = 0; i < GS_BEWEISE; ++i)
    if (gs_Beweise[i].owner == owner && gs_Beweise[i].st_id == st_id) return i;
  return -1;
}

// ------------------------------------------------------------ committing

float gs_GetKirchenSchutz(const PlayerRecord* p) {
  if (!p || !lpGebaeudeINST) return 0;
  int best = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) {
    GebaeudeInst* g = &lpGebaeudeINST[i];
    if (!g->Prot || gm_GebTyp(g) != CHURCH || g->Occupant != p->Slot) continue;
    // The value is a percentage and churches do not add up: values of 25 and 50 give 0.5. A value
    // of 75 ends the search at once.
    int v = gm_GetGebaeudeSlotValue(g, CHURCH_PROTECTION, true);
    if (v == 75) return 0.75f;
    best = std::max(best, v);
  }
  return best * 0.01f;
}

int gs_CommitStraftat(int law, int32_t value, int32_t offender_id, int32_t victim_id, int32_t place_id) {
  Gesetz g;
  // A law with test 0 cannot be broken. These checks come before the draw, so a lawful act uses up
  // no random number. With a protection of 0.75 a draw of 0.6 leaves the deed unrecorded, while
  // 0.8 records it.
  if (!gs_GetGesetz(law, &g) || g.test == 0 || !gs_IsBreach(law, value)) return -1;
  float p = gs_GetKirchenSchutz(gm_GetPlayerById(offender_id));
  // Crimes are committed by the one machine whose action does the deed;
  // its draw must not move the generator every machine shares.
  if (sim_DriverFloat() < p) return -1;
  Straftat s;
  // The st_id stays 0 in the request, as neither slot nor id is chosen here; the clearing also
  // gives seed and tail defined bytes.
  memset(&s, 0, sizeof s);
  memcpy(s.time, &gm_Now, sizeof s.time);
  s.victim = victim_id;
  s.offender = offender_id;
  s.limitation = static_cast<uint16_t>(g.limitation);
  s.law = static_cast<uint8_t>(law);
  s.value = value;
  s.place = place_id;
  s.state = STATE_OPEN;
  return cm_RequestAddStraftat(&s);
}

// ------------------------------------------------------------ closing

int gs_CloseStraftat(int32_t st_id, int32_t forced) {
  int i = gs_FindStraftatIndex(st_id);
  if (i < 0) return 3;
  Straftat& s = gs_Straftaten[i];
  // Each call takes one round off, even when the close is then refused. A limitation of 6 gives 2
  // for five unforced calls, and the sixth reaches 0 and closes an open crime.
  if (s.limitation > 0) --s.limitation;
  if (s.limitation != 0 && !forced) return 2;
  // A crime bound to an action goes only by force.
  if (s.state != STATE_OPEN && (!forced || s.state == STATE_FREE)) return 1;
  // Place and law are needed here, so this must come before free_record wipes them.
  sim_RemoveCrime(s.place, s.law);
  const PlayerRecord* me = he_CurrentPlayer();
  const PlayerRecord* offender = gm_GetPlayerById(s.offender);
  for (Beweis& b : gs_Beweise) {
    if (b.st_id != st_id) continue;
    // Each machine tells only its own player. A forced close stays silent because the clearing
    // functions tell the holders themselves through tell_holders.
    if (me && b.owner == me->PlayerID && offender && !forced) msg_BeweisVerfallenNachricht(me, offender->Slot);
    b = Beweis{-1, -1};
  }
  free_record(s);
  return 0;
}

void gs_UpdateStraftaten() {
  // Posts one close per open crime; the countdown itself happens in gs_CloseStraftat. Calling this
  // twice in a round would therefore age the crimes by two rounds.
  int posted = 0, last = -1;
  auto post = [&](int32_t st_id, int forced) {
    last = cm_RequestCloseStraftat(st_id, forced);
    // After every 32 requests it waits until the newest is no longer pending, so 70 closes pause
    // after the 32nd and the 64th. The wait also ends when the network step returns 0.
    if (++posted % REQUESTS_PER_WAIT == 0 && gs_NetworkStep && last >= 0) {
      while (cm_GetRequestState(last) == CM_PENDING && gs_NetworkStep()) os_Sleep(10);
    }
  };
  // Closes carried out during a wait free records in place and move none, so the loop keeps its
  // position.
  for (const Straftat& s : gs_Straftaten) {
    if (!gs_InUse(s)) continue;
    // A state above 1 names an action. If that action no longer exists, nothing would bring the
    // crime to an end, so it is closed by force.
    if (s.state == STATE_OPEN) post(s.st_id, 0);
    else if (s.state > STATE_OPEN && !he_ff_Handlung(1, HE_KEY_ID, s.state)) post(s.st_id, 1);
  }
}

int gs_ClearStraftaten(int32_t offender_id, int n) {
  // The ids are collected before anything is posted, so the choice of the first n open crimes does
  // not depend on when the closes take effect.
  int32_t ids[GS_STRAFTATEN];
  int count = 0;
  for (const Straftat& s : gs_Straftaten) {
    if (count >= n) break;
    if (gs_InUse(s) && s.offender == offender_id && s.state == STATE_OPEN) ids[count++] = s.st_id;
  }
  for (int k = 0; k < count; ++k) cm_RequestCloseStraftat(ids[k], 1);
  tell_holders(offender_id, ids, count);
  return count;
}

int gs_ClearStraftatenList(int32_t offender_id, int count, const int32_t* st_ids) {
  if (!st_ids || count <= 0) return 0;
  int32_t ids[GS_STRAFTATEN];
  int n = 0;
  for (int k = 0; k < count && n < GS_STRAFTATEN; ++k) {
    const Straftat* s = gs_FindStraftat(st_ids[k]);
    // The state is not tested, so crimes bound to an action are closed too, unlike in
    // gs_ClearStraftaten. Ids of another offender's crimes are skipped.
    if (s && s->offender == offender_id) ids[n++] = s->st_id;
  }
  for (int k = 0; k < n; ++k) cm_RequestCloseStraftat(ids[k], 1);
  tell_holders(offender_id, ids, n);
  return n;
}

int gs_SetStraftatenHE(int32_t accuser, int32_t offender, int32_t value, int32_t bind) {
  int n = 0;
  for (Straftat& s : gs_Straftaten) {
    if (!gs_InUse(s)) continue;
    // With bind 1 the open crimes of the offender that the accuser can prove take the action's id:
    // value 340 turns state 1 into 340. With bind 0 every crime in state 340 returns to 1, and
    // accuser and offender play no part.
    if (bind == 1) {
      if (s.state == STATE_OPEN && s.offender == offender && holds(accuser, s.st_id)) {
        s.state = value;
        ++n;
      }
    } else if (bind == 0 && s.state == value) {
      s.state = STATE_OPEN;
      ++n;
    }
  }
  return n;
}

// ------------------------------------------------------------ queries

int gs_CountOpenStraftaten(int32_t offender_id) {
  int n = 0;
  // Crimes bound to an action are not open and do not count.
  for (const Straftat& s : gs_Straftaten) n += gs_InUse(s) && s.state == STATE_OPEN && s.offender == offender_id;
  return n;
}

int gs_SumSchwere(int32_t offender_id) {
  // Adds the severity of the laws broken: open crimes against laws 3 and 13 give 2 + 3 = 5. The
  // law number is checked because the byte can exceed the table.
  int sum = 0;
  for (const Straftat& s : gs_Straftaten)
    if (gs_InUse(s) && s.state == STATE_OPEN && s.offender == offender_id && s.law < GS_GESETZE)
      sum += gs_Gesetze[s.law].severity;
  return sum;
}

int gs_ListStraftatenOfHE(int32_t handlung_id, int out[GS_LIST]) {
  // The results are table indexes, good only until the tables change.
  int n = 0;
  for (int i = 0; i < GS_STRAFTATEN && n < GS_LIST; ++i)
    if (gs_InUse(gs_Straftaten[i]) && gs_Straftaten[i].state == handlung_id) out[n++] = i;
  return n;
}

int gs_ListAccusable(int32_t offenders[GS_LIST], int counts[GS_LIST], int slot) {
  int32_t me = person_of_slot(slot);
  int n = 0;
  if (me == -1) return 0;
  for (const Straftat& s : gs_Straftaten) {
    if (!gs_InUse(s) || s.state != STATE_OPEN || !holds(me, s.st_id)) continue;
    const int32_t who = s.offender;
    int k = static_cast<int>(std::find(offenders, offenders + n, who) - offenders);
    if (k == n) {
      // When the list is full a new offender is left out, but crimes of those already listed are
      // still counted.
      if (n >= GS_LIST) continue;
      offenders[n] = who;
      counts[n++] = 0;
    }
    ++counts[k];
  }
  return sort_by(offenders, counts, nullptr, n);
}

int gs_ListCases(int32_t offenders[GS_LIST], int open[GS_LIST], int totals[GS_LIST], int slot) {
  int32_t me = person_of_slot(slot);
  int n = 0;
  if (me == -1) return 0;
  for (const Straftat& s : gs_Straftaten) {
    // Bound crimes are included here. They raise totals but not open, and the order follows
    // totals, so 1 open of 4 comes before 3 open of 3.
    if (!gs_InUse(s) || !holds(me, s.st_id)) continue;
    const int32_t who = s.offender;
    int k = static_cast<int>(std::find(offenders, offenders + n, who) - offenders);
    if (k == n) {
      if (n >= GS_LIST) continue;
      offenders[n] = who;
      open[n] = totals[n] = 0;
      ++n;
    }
    ++totals[k];
    open[k] += s.state == STATE_OPEN;
  }
  return sort_by(offenders, open, totals, n);
}

int gs_ListBeweisSlots(int32_t offender_id, int out[GS_LIST], int slot) {
  int32_t me = person_of_slot(slot);
  if (me == -1 || !gm_GetPlayerById(offender_id)) return 0;
  int n = 0;
  for (int i = 0; i < GS_STRAFTATEN && n < GS_LIST; ++i) {
    const Straftat& s = gs_Straftaten[i];
    if (gs_InUse(s) && s.offender == offender_id && holds(me, s.st_id)) out[n++] = i;
  }
  return n;
}

int gs_ListBeweisIds(int32_t offender_id, int32_t out[GS_LIST], int slot) {
  int idx[GS_LIST];
  int n = gs_ListBeweisSlots(offender_id, idx, slot);
  // Ids stay meaningful after a slot is freed and reused, which indexes do not.
  for (int k = 0; k < n; ++k) out[k] = gs_Straftaten[idx[k]].st_id;
  return n;
}

int gs_CountBeweise(int32_t offender_id, int slot) {
  int32_t me = person_of_slot(slot);
  if (me == -1) return 0;
  int n = 0;
  for (const Straftat& s : gs_Straftaten) {
    // Counting stops at 33, which tells the caller that there is more than a list of 32 can hold.
    if (gs_InUse(s) && s.offender == offender_id && holds(me, s.st_id) && ++n > GS_LIST) break;
  }
  return n;
}

void gs_SortStraftaten(int count, Straftat* records) {
  if (!records) return;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (records[j].law < records[i].law) std::swap(records[i], records[j]);
}

int gs_GetStraftatText(char* buffer, size_t size, const Straftat* s, int form) {
  if (!buffer || size == 0 || !s) return 0;
  buffer[0] = 0;
  GameTime t;
  // The record stores the time as raw bytes, so it is copied into a real GameTime before use.
  memcpy(&t, s->time, sizeof t);
  const PlayerRecord* victim = gm_GetPlayerById(s->victim);
  int V = victim ? victim->Slot : -2;
  char place[128] = "";
  if (s->place != -1) {
    if (const GebaeudeInst* g = gm_GetGebaeudeById(s->place)) io_TextToBuffer(place, "%s", g->Name);
  }
  // The entries are GS_LAW_TEXT + 5 * law + 3, for law 13 4154 + 65 + 3 = 4222, and 0 where a law
  // has no crime text. Forms 0 and 1 take the text after it.
  static const int k_text[GS_GESETZE] = {0,    0,    4167, 4172, 4177, 0,    0,    0,    0,
                                         0,    0,    0,    0,    4222, 0,    4232, 4237, 4242,
                                         4247, 4252, 4257, 4262, 4267, 4272, 4277, 4282};
  if (s->law >= GS_GESETZE) return 0;
  int text = k_text[s->law];
  if (!text) {
    snprintf(buffer, size, "%s", "Hm, das ist doch nicht verboten");
    return 0;
  }
  if (form < 2) ++text;
  const void* T = &t;
  switch (s->law) {
    case 2: {
      // The text id shifts with the round of the deed: value 2 gives 4154 from round 117 on and
      // 4152 before.
      int id = 4152 + s->value - (t.round < HISTORIC_ROUND ? 2 : 0);
      io_TextToBufferN(buffer, size, text, T, id);
      break;
    }
    // The arguments must follow the placeholders of each text, which is why the cases differ only
    // in their order and number.
    case 3: case 16: case 17: io_TextToBufferN(buffer, size, text, T); break;
    case 15: case 18: case 21: case 24: io_TextToBufferN(buffer, size, text, V, T); break;
    case 23:
      if (io_GetLanguage() == LANGUAGE_FRENCH) io_TextToBufferN(buffer, size, text, T, place, V);
      else io_TextToBufferN(buffer, size, text, T, V, place);
      break;
    default: io_TextToBufferN(buffer, size, text, T, V); break;
  }
  return 1;
}

// A dead offender's crimes go with him, on every machine alike (the death
// runs in the lockstep): the records and their evidence are freed, and the
// local human player, when he held evidence and is not the dead man himself,
// learns that it has lapsed.
int he_ReleaseCrimesOfOffender(int32_t player_id) {
  const PlayerRecord* me = nullptr;
  for (const PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == KIND_LOCAL_HUMAN) {
      me = &p;
      break;
    }
  const PlayerRecord* offender = gm_GetPlayerById(player_id);
  bool tell = false;
  for (Straftat& s : gs_Straftaten) {
    if (!gs_InUse(s) || s.offender != player_id) continue;
    for (Beweis& b : gs_Beweise) {
      if (b.st_id != s.st_id) continue;
      // Only noted here, so that the player gets one message however many crimes lapse.
      if (me && b.owner == me->PlayerID && me->PlayerID != player_id) tell = true;
      b = Beweis{-1, -1};
    }
    free_record(s);
  }
  if (tell && offender) msg_BeweisVerfallenNachricht(me, offender->Slot);
  return 0;
}

int he_IsCrimeVictim(int32_t player_id) {
  // Crimes bound to an action count as well as open ones.
  for (const Straftat& s : gs_Straftaten)
    if (gs_InUse(s) && s.state != STATE_FREE && s.victim == player_id) return 1;
  return 0;
}

