// Savegame sections of the actions module: the laws, crimes and evidence,
// and the actions with the round report lines and ApEvents. Each reader
// reads into staging of its own, checks every count and index against its
// table, and the commit takes the staging over, so that a savegame that
// fails later leaves the running game as it was.
#include <cstring>
#include <memory>

#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he.h"
#include "he_apevent.h"
#include "he_fio.h"
#include "he_reaper.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "ls.h"
#include "ls_internal.h"
#include "mem.h"
#include "sv_control.h"
#include "vfs.h"

namespace {

// Offsets are bytes into an action's type data, except the last: Werte begins 28 bytes into an
// object record, so the field at record offset 36 is byte 8 of Werte.
enum {
  HE_OBJEKT_BAUEN_T = 12, HE_GEBAEUDE_BAUEN_T = 13, HE_TRANSPORT_T = 15, HE_KRAEUTER_SAMMELN_T = 20,
  HE_OBJEKT_EFFEKT_T = 118, HE_EVT_SENSENMANN_T = 120,
  // Type data of a construction: its builder script, its builders still at work.
  BAU_GEB_ID = 12, BAU_SCRIPT = 16, BAU_BUILDERS = 36, BAU_FELLING = 6,
  // Type data that names what lived only in the saving session.
  SENSE_LINK_A = 28, SENSE_LINK_B = 32, EFFEKT_HANDLE = 4,
  // Of a cart: the action that moves it.
  OBJ_WERTE_ACTION = 36 - 28,
};
// Files older than the first version carry no crime and evidence counts and hold fixed tables of
// 128 and 512 records; files older than the second have no participants in an action.
enum {
  V_CRIME_COUNTS = 0x10041, V_PARTICIPANTS = 0x1002F, OLD_CRIMES = 128, OLD_PAIRS = 512, TEXT_MAX = 1024,
  RESTORE_RUN = 2,
};

// ------------------------------------------------------------ crimes
struct CrimeStage {
  // Values only: the bounds of each law stay in gs_Gesetze and serve as the check while reading.
  int32_t laws[GS_GESETZE];
  int32_t counter;
  // Records read, not records in use: an older file counts its free entries here too, and the
  // commit drops them.
  int n_crimes, n_pairs;
  Straftat crimes[GS_STRAFTATEN];
  Beweis pairs[GS_BEWEISE];
};
// Filled only by a load that succeeded and emptied by the commit. A failed load leaves it null,
// and the commit then does nothing.
std::unique_ptr<CrimeStage> s_crimes;

// ------------------------------------------------------------ actions
struct ActionStage {
  int n;
  Handlung records[HE_POOL];
  // Owned by the staging until the commit hands a text to its action and nulls the entry; the
  // destructor frees whatever is left, as after a failed load.
  char* texts[HE_POOL];
  int n_lines;
  RundenBerichtEintrag lines[HE_RUNDENBERICHT];
  int n_events;
  ApEvent events[HE_APEVENTS];
  ~ActionStage() {
    for (char*& t : texts)
      if (t) m_free(t), t = nullptr;
  }
};
std::unique_ptr<ActionStage> s_actions;

// Types whose first step the commit runs again even when they lack HE_FLAG_FRAME.
bool is_restored_type(int t) {
  return t == HE_STAMMTISCH_MSG || t == HE_DROHEN_MSG || t == 47 || t == HE_MESSAGEBOX || t == 37 ||
         t == HE_PRODUKTION_FERTIG_MSG || t == 10 || t == HE_MEISTER_BESTANDEN;
}

}  // namespace

// ================================================================ crimes

int gs_SaveStraftaten(t_vfs_file* file) {
  if (!file) return 0;
  ls_Writer w{file};
  // Written so that the reader can refuse a file whose number of laws differs from its own table.
  w.i32(GS_GESETZE);
  for (const Gesetz& g : gs_Gesetze) w.i32(g.value);
  w.i32(gs_StraftatCounter);
  // The counts stand ahead of the records in the file, so both tables are walked once to count and
  // again to write. Both walks must use the same test, or the reader loses its place.
  int nc = 0, np = 0;
  for (const Straftat& s : gs_Straftaten) nc += gs_InUse(s);
  for (const Beweis& b : gs_Beweise) np += b.st_id > 0;
  w.i32(nc);
  w.i32(np);
  for (const Straftat& s : gs_Straftaten) {
    if (!gs_InUse(s)) continue;
    // The reader takes the same 41 bytes; the two lengths must change together.
    w.put(&s, 41);  // st_id to state; seed and flag byte are not stored
  }
  for (const Beweis& b : gs_Beweise) {
    if (b.st_id <= 0) continue;
    w.i32(b.owner);
    w.i32(b.st_id);
  }
  if (!w.ok) err_Message("gs_SaveStraftaten(): the section could not be written");
  return w.ok ? 1 : 0;
}

int gs_LoadStraftaten(t_vfs_file* file) {
  s_crimes.reset();
  if (!file) return 0;
  auto st = std::make_unique<CrimeStage>();
  ls_Reader r{file};
  r.fn = "gs_LoadStraftaten";
  r.section = "laws and crimes";
  // A failed read has already cleared r.ok, so the message about the number is given only when a
  // number was read and is wrong.
  if (r.i32() != GS_GESETZE) return r.ok ? (r.fail("the number of laws is not 26"), 0) : 0;
  for (int i = 0; i < GS_GESETZE; ++i) {
    st->laws[i] = r.i32();
    if (r.ok && (st->laws[i] < gs_Gesetze[i].min || st->laws[i] > gs_Gesetze[i].max)) r.fail("a law value outside its range");
  }
  st->counter = r.i32();
  if (r.ok && st->counter < 0) r.fail("a negative crime id counter");
  if (ls_Version >= V_CRIME_COUNTS) {
    st->n_crimes = r.i32();
    st->n_pairs = r.i32();
  } else {
    st->n_crimes = OLD_CRIMES;
    st->n_pairs = OLD_PAIRS;
  }
  if (r.ok && (st->n_crimes < 0 || st->n_crimes > GS_STRAFTATEN || st->n_pairs < 0 || st->n_pairs > GS_BEWEISE))
    r.fail("more crimes or evidence pairs than the tables hold");
  for (int i = 0; r.ok && i < st->n_crimes; ++i) {
    Straftat& s = st->crimes[i];
    // The file fills just the first 41 bytes; the rest of the record must not keep stray memory.
    memset(&s, 0, sizeof s);
    r.get(&s, 41);
    // Older files hold the whole table, free records included.
    if (!gs_InUse(s)) {
      if (ls_Version >= V_CRIME_COUNTS) r.fail("a stored crime without an id");
      continue;
    }
    if (s.law >= GS_GESETZE) r.fail("a crime against a law that does not exist");
  }
  // Pairs without a crime id are accepted here, since older files hold the whole table; the commit
  // leaves them out.
  for (int i = 0; r.ok && i < st->n_pairs; ++i) {
    st->pairs[i].owner = r.i32();
    st->pairs[i].st_id = r.i32();
  }
  if (!r.ok) return 0;
  s_crimes = std::move(st);
  return 1;
}

void gs_CommitStraftaten() {
  if (!s_crimes) return;
  CrimeStage& st = *s_crimes;
  for (int i = 0; i < GS_GESETZE; ++i) gs_Gesetze[i].value = st.laws[i];
  gs_StraftatCounter = st.counter;
  // Empties the whole table first, so that no crime of the running game survives behind the loaded
  // ones. An id of -1 marks a free record.
  for (Straftat& s : gs_Straftaten) {
    memset(&s, 0, sizeof s);
    s.st_id = s.victim = s.offender = -1;
  }
  // Packs the used records to the front in file order: used entries 0, 5 and 9 of an older file
  // land in 0, 1 and 2. The table cannot overflow, because the reader limited n_crimes to its
  // size.
  int k = 0;
  for (int i = 0; i < st.n_crimes; ++i)
    if (gs_InUse(st.crimes[i])) gs_Straftaten[k++] = st.crimes[i];
  for (Beweis& b : gs_Beweise) b = Beweis{-1, -1};
  int m = 0;
  for (int i = 0; i < st.n_pairs; ++i)
    if (st.pairs[i].st_id > 0) gs_Beweise[m++] = st.pairs[i];
  s_crimes.reset();
}

// ================================================================ actions

int he_SaveHandlungen(t_vfs_file* file) {
  if (!file) return 0;
  ls_Writer w{file};
  int n = 0;
  for (const Handlung& h : Handlungen) n += h.Typ != 0;
  w.i32(n);
  // The size of the type data goes into the file, so that a reader with a larger Data can still
  // take it.
  w.i32(HE_DATA);
  for (const Handlung& h : Handlungen) {
    if (!h.Typ) continue;
    // The fields go out one by one, and the reader must take them in this order and width.
    // PendingRequest is left out, as it names a request of this session.
    w.u8(h.Typ);
    w.i32(h.Id);
    w.u16(h.OwnerSlot);
    w.i32(h.OwnerId);
    w.i32(h.Target);
    w.put(h.Param, HE_PARAM_BYTES);
    w.put(&h.Start, 14);
    w.put(&h.Next, 14);
    w.put(&h.Extra, 14);
    w.i32(h.State);
    w.u8(h.Flags);
    w.put(h.Participants, sizeof h.Participants);
    const char* text = he_GetText(&h);
    // An action without a text stores length 0 and no bytes, even if TextLen says otherwise.
    int32_t len = text && h.TextLen > 0 ? h.TextLen : 0;
    w.i32(len);
    if (len) w.put(text, len);
    w.put(h.Data, HE_DATA);
  }
  int lines = 0;
  for (const RundenBerichtEintrag& l : he_RundenBericht) lines += l.record != 0;
  w.i32(lines);
  for (const RundenBerichtEintrag& l : he_RundenBericht) {
    if (!l.record) continue;
    w.i32(l.record);
    w.u8(l.rounds);
    w.i32(l.has_amount);
    w.i32(l.player_id);
    w.i32(l.amount);
    w.put(&l.time, 14);
    w.put(l.text, HE_BERICHT_TEXT);
  }
  auto used = [](const ApEvent& e) { return e.slot != 0 || e.ap_delta != 0 || (e.money_delta & 0xFF) != 0; };
  // The same test counts and selects the events, so the number written matches the records that
  // follow.
  int events = 0;
  for (const ApEvent& e : he_ApEvents) events += used(e);
  w.i32(events);
  for (const ApEvent& e : he_ApEvents) {
    if (!used(e)) continue;
    w.u8(static_cast<uint8_t>(e.rounds));
    w.i32(e.slot);
    w.i32(e.ap_delta);
    w.i32(e.money_delta);
    w.put(e.text, HE_APEVENT_TEXT);
  }
  if (!w.ok) err_Message("he_SaveHandlungen(): the section could not be written");
  return w.ok ? 1 : 0;
}

int he_LoadHandlungen(t_vfs_file* file) {
  s_actions.reset();
  if (!file) return 0;
  auto st = std::make_unique<ActionStage>();
  memset(st->texts, 0, sizeof st->texts);
  ls_Reader r{file};
  r.fn = "he_LoadHandlungen";
  r.section = "actions";
  st->n = r.i32();
  int32_t data_size = r.i32();
  if (r.ok && (st->n < 0 || st->n > HE_POOL)) r.fail("more actions than the pool holds");
  // A smaller block is allowed: the record is zeroed before reading, so the bytes of Data beyond
  // data_size stay 0.
  if (r.ok && (data_size < 0 || data_size > HE_DATA)) r.fail("type data larger than an action holds");
  int frame = 0;
  for (int i = 0; r.ok && i < st->n; ++i) {
    Handlung& h = st->records[i];
    memset(&h, 0, sizeof h);
    h.Typ = r.u8();
    h.Id = r.i32();
    h.OwnerSlot = r.u16();
    h.OwnerId = r.i32();
    h.Target = r.i32();
    r.get(h.Param, HE_PARAM_BYTES);
    r.get(&h.Start, 14);
    r.get(&h.Next, 14);
    r.get(&h.Extra, 14);
    h.State = r.i32();
    h.Flags = r.u8();
    // For older files the participants keep the zeros of the memset.
    if (ls_Version >= V_PARTICIPANTS) r.get(h.Participants, sizeof h.Participants);
    int32_t len = r.i32();
    // Stops before the checks below, which would otherwise judge fields that were never read and
    // report the wrong cause.
    if (!r.ok) break;
    // Both table entries must exist, because the commit may call he_RunTable for the type without
    // testing it again.
    if (h.Typ == 0 || h.Typ >= HE_TYPES || !he_AllocTable[h.Typ] || !he_RunTable[h.Typ]) {
      r.fail("an action of a type that does not exist");
      break;
    }
    if (h.OwnerSlot != HE_NO_SLOT && h.OwnerSlot >= GM_PLAYERS) {
      r.fail("an action whose owner slot is outside the person table");
      break;
    }
    // Counted here because the commit looks for a free place in he_FrameList and has no way to
    // report that none is left.
    if ((h.Flags & HE_FLAG_FRAME) && ++frame > HE_FRAME_LIST) {
      r.fail("more every-frame actions than their list holds");
      break;
    }
    if (len < 0 || len > TEXT_MAX) {
      r.fail("an action text longer than 1024 bytes");
      break;
    }
    if (len) {
      // The buffer has the full 1024 bytes whatever the length, and the length was checked above,
      // so the read cannot run past it.
      char* t = static_cast<char*>(m_alloc_debug(TEXT_MAX, "messagebox"));
      if (!t) {
        r.fail("no memory for an action text");
        break;
      }
      memset(t, 0, TEXT_MAX);
      // Handed to the staging before the read, so that its destructor frees the buffer if the read
      // fails. The terminator below replaces the last byte of a text that fills all 1024.
      st->texts[i] = t;
      r.get(t, len);
      t[TEXT_MAX - 1] = 0;
      h.TextLen = len;
    }
    r.get(h.Data, data_size);
    // No request of the saving session is waited for; -1 means none is pending.
    h.PendingRequest = -1;
  }
  st->n_lines = r.i32();
  if (r.ok && (st->n_lines < 0 || st->n_lines > HE_RUNDENBERICHT)) r.fail("more report lines than the table holds");
  for (int i = 0; r.ok && i < st->n_lines; ++i) {
    RundenBerichtEintrag& l = st->lines[i];
    memset(&l, 0, sizeof l);
    l.record = r.i32();
    l.rounds = r.u8();
    l.has_amount = r.i32();
    l.player_id = r.i32();
    l.amount = r.i32();
    r.get(&l.time, 14);
    r.get(l.text, HE_BERICHT_TEXT);
    l.text[HE_BERICHT_TEXT - 1] = 0;
  }
  st->n_events = r.i32();
  if (r.ok && (st->n_events < 0 || st->n_events > HE_APEVENTS)) r.fail("more ApEvents than the table holds");
  for (int i = 0; r.ok && i < st->n_events; ++i) {
    ApEvent& e = st->events[i];
    // The byte is read back as signed: -1 was stored as 255 and becomes -1 again.
    e.rounds = static_cast<int8_t>(r.u8());
    e.slot = r.i32();
    e.ap_delta = r.i32();
    e.money_delta = r.i32();
    r.get(e.text, HE_APEVENT_TEXT);
    e.text[HE_APEVENT_TEXT - 1] = 0;
  }
  if (!r.ok) return 0;
  s_actions = std::move(st);
  return 1;
}

void he_CommitHandlungen() {
  if (!s_actions) return;
  ActionStage& st = *s_actions;
  he_FreeAll();
  // Starts at the running game's next id and only rises: with 40 here and loaded ids 12 and 57, it
  // ends at 58. An id of INT32_MAX is passed over, since adding 1 would overflow.
  int32_t next = he_NextId;
  for (int i = 0; i < st.n; ++i) {
    Handlung& h = Handlungen[i];
    h = st.records[i];
    if (st.texts[i]) {
      he_SetText(&h, st.texts[i], h.TextLen);
      // The action has the text now; without this the staging's destructor would free it as well.
      st.texts[i] = nullptr;
    }
    if (h.Flags & HE_FLAG_FRAME) {
      for (int f = 0; f < HE_FRAME_LIST; ++f) {
        if (!he_FrameList[f]) {
          he_FrameList[f] = &h;
          // Keeps the highest used place of the list.
          if (f > he_FrameListLast) he_FrameListLast = f;
          break;
        }
      }
    }
    // New actions must not take an id a loaded one holds.
    if (h.Id >= next && h.Id < INT32_MAX) next = h.Id + 1;
    if (h.Typ == HE_GEBAEUDE_BAUEN_T) {
      // No builder script runs in a loaded game: none is waited for.
      he_SetI32(h.Data, BAU_SCRIPT, -1);
      if (h.State == BAU_FELLING) he_SetI32(h.Data, BAU_BUILDERS, 0);
    }
    // An object purchase (type 12) keeps all it needs in its type data:
    // nothing of it is rebuilt here.
  }
  he_Count = st.n;
  // The index of the last record, not a count: five actions give 4, while one action and none both
  // give 0.
  Handlungen_LAST = st.n > 0 ? st.n - 1 : 0;
  he_NextId = next;
  he_ClearRundenBericht();
  memcpy(he_RundenBericht, st.lines, sizeof(RundenBerichtEintrag) * static_cast<size_t>(st.n_lines));
  he_ClearApEvents();
  memcpy(he_ApEvents, st.events, sizeof(ApEvent) * static_cast<size_t>(st.n_events));
  s_actions.reset();
  // The windows and event-bar entries of the message actions are not
  // stored: their first step runs again, without the new-message sound.
  for (int i = 0; i < HE_POOL; ++i) {
    Handlung& h = Handlungen[i];
    // An action still in state 0 is skipped, because its first step is yet to come in normal play.
    if (!h.Typ || h.State == 0 || !(is_restored_type(h.Typ) || (h.Flags & HE_FLAG_FRAME))) continue;
    int32_t state = h.State;
    h.State = 0;
    // Set only around the one call, so that steps run later in normal play do not take themselves
    // for a restore.
    ls_RestoreMode = RESTORE_RUN;
    if (h.Typ == HE_MESSAGEBOX) {
      h.Data[HE_MB_FLAGS] &= static_cast<uint8_t>(~HE_MB_SECOND_TEXT);
      // A voice handle of the saving session names nothing here.
      he_SetI32(h.Data, HE_MB_VOICE, 0);
    }
    he_RunTable[h.Typ](&h);
    ls_RestoreMode = 0;
    // The step may have freed the action, as he_RunFestMsg does when the guest or the feast is
    // gone; a free record must not get a state. Only State is put back, and whatever else the step
    // changed stays.
    if (Handlungen[i].Typ) Handlungen[i].State = state;
  }
  // What the types keep outside their records: the construction's scaffold,
  // a cart's link to its transport, and handles of the saving session.
  for (int i = 0; i < HE_POOL; ++i) {
    Handlung& h = Handlungen[i];
    switch (h.Typ) {
      case HE_GEBAEUDE_BAUEN_T:
        // A construction whose building no longer exists gets no scaffold.
        if (gm_GetGebaeudeById(he_GetI32(h.Data, BAU_GEB_ID))) he_CreateBauObjects(&h);
        break;
      case HE_TRANSPORT_T:
        // Target names the cart. The link is written anew from the loaded action's id, whatever
        // the cart held before.
        if (ObjektInst* cart = gm_GetObjektById(h.Target)) gm_SetI32(cart->Werte, OBJ_WERTE_ACTION, h.Id);
        break;
      case HE_EVT_SENSENMANN_T:
        he_SensenmannForget(h.Id);
        he_SetI32(h.Data, SENSE_LINK_A, 0);
        he_SetI32(h.Data, SENSE_LINK_B, 0);
        break;
      case HE_OBJEKT_EFFEKT_T:
        he_SetI32(h.Data, EFFEKT_HANDLE, 0);
        break;
      case HE_KRAEUTER_SAMMELN_T:
        // The workers are counted again, and the first byte of the type data is set from two
        // parameters: 3 and 4 give 7.
        sv_CountQualifiedWorkers(&h);
        h.Data[0] = static_cast<uint8_t>(h.Param[0] + h.Param[4]);
        break;
      default:
        break;
    }
  }
}
