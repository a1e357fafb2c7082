// The savegame reader. Every section is read into staging and checked there
// (counts, slots, links, ids); the running game is replaced only after the
// whole file was read, so a broken savegame leaves it as it was.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ai.h"
#include "cm.h"
#include "cut_queue.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "gs.h"
#include "he_pool.h"
#include "lc_stadt.h"
#include "ls_internal.h"
#include "mem.h"
#include "txt.h"
#include "ui_fio.h"

namespace {

struct Stage {
  ls_HeaderRec header;
  uint16_t thumb[MENU_THUMB_H][MENU_THUMB_W];
  // Globals.
  int32_t next_id;
  GameTime now;
  int town;
  int32_t stadt_herr, family_counter, dynasty_count, live_players;
  int32_t he_next_id, last_crime_id;
  ls_HeldGlobals held;
  // Objects and buildings, in the order of the file.
  int32_t n_obj;
  ObjektInst obj[GM_OBJ_INST];
  int32_t n_geb;
  GebaeudeInst geb[GM_GEB_INST];
  PlantRecord plants[GM_GEB_INST][GM_PLANT_RECORDS];
  int32_t n_bk;
  BKSize bk[LC_BKSIZE_MAX];
  Dynastie dyn[GM_DYNASTIES];
  // Persons by slot; links held as GebIDs until the commit.
  uint16_t local_slot;
  int32_t judges[2], temp[8];
  bool used[GM_PLAYERS];
  PlayerRecord players[GM_PLAYERS];
  int32_t work_id[GM_PLAYERS], home_id[GM_PLAYERS];
  MarktRecord markt[GM_TOWNS];
  StadtRecord staedte[LC_TOWNS];
  bool have_opinions;
  int8_t opinion[GM_PLAYERS][GM_PLAYERS];
  int8_t memory[GM_PLAYERS][GM_PLAYERS];
  // The command tables are read straight into the command layer's idle set
  // (cm_IdleTables), which the commit makes live.
  bool have_commands;
  // The Next link of every record of each table, gathered while its run is
  // read: the chain checks walk these instead of the records.
  uint32_t pool_next[CM_POOL];
  uint32_t out_next[CM_SLOTS];
  cm_QueueState queue;
  int32_t requ_count;
  gm_LastCreatedIds last;
  bool sections[LS_SEC_COUNT];  // read by their owners, to be committed
};

}  // namespace

// --------------------------------------------------------------- header

static bool read_header(ls_Reader& r, ls_HeaderRec* h, uint16_t thumb[MENU_THUMB_H][MENU_THUMB_W]) {
  memset(h, 0, sizeof *h);
  r.section = "header";
  h->version = static_cast<uint32_t>(r.i32());
  if (!r.ok) return false;
  if (h->version < LS_OLDEST || h->version > LS_VERSION)
    return r.fail("version 0x%X outside 0x%X..0x%X", h->version, (unsigned)LS_OLDEST,
                  (unsigned)LS_VERSION);
  uint32_t v = h->version;
  h->flags = r.u8();
  r.get(h->town, 32);
  h->town[31] = 0;
  h->karten_pos[0] = r.i32();
  h->karten_pos[1] = r.i32();
  h->max_player = r.u8();
  if (v >= 0x10033) h->humans = r.u8();
  h->gebaeude = h->raum = -1;
  if (v > 0x10027) {
    r.get(&h->time, sizeof h->time);
    r.get(h->name, 16);
    h->name[15] = 0;
    h->beruf = r.u8();
    h->amt = r.u8();
    h->stand = r.u8();
    h->wealth = r.i32();
    h->sex = r.u8();
    h->slot = r.u8();
  }
  if (v >= 0x1002B) {
    h->gebaeude = r.i32();
    h->raum = r.i32();
  }
  if (v > 0x10033)
    for (int32_t& c : h->confirm) c = r.i32();
  if (v > 0x10027) {
    uint8_t* rgb = static_cast<uint8_t*>(m_alloc_debug(LS_THUMB_BYTES, "ls:tmp"));
    if (!rgb) return r.fail("no memory for the thumbnail");
    r.get(rgb, LS_THUMB_BYTES);
    const uint8_t* s = rgb;
    for (int y = 0; y < MENU_THUMB_H; ++y)
      for (int x = 0; x < MENU_THUMB_W; ++x, s += 3)
        thumb[y][x] = static_cast<uint16_t>(((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3));
    m_free(rgb);
  }
  h->difficulty = v >= 0x10038 ? r.i32() : 2;
  if (v >= 0x10039) {
    r.get(h->description, LS_DESC_STORED);
    h->description[LS_DESC_STORED] = 0;
  } else {
    snprintf(h->description, sizeof h->description, "Savegame");
  }
  if (r.ok && (h->difficulty < 0 || h->difficulty > 4))
    return r.fail("difficulty %i outside 0..4", (int)h->difficulty);
  return r.ok;
}

int ls_ReadHeader(t_vfs_file* file, ls_HeaderRec* out) {
  if (!file || !out) return 0;
  auto thumb = std::make_unique<uint16_t[]>(MENU_THUMB_W * MENU_THUMB_H);
  ls_Reader r{file};
  auto* t = reinterpret_cast<uint16_t(*)[MENU_THUMB_W]>(thumb.get());
  if (!read_header(r, out, t)) return 0;
  if (out->version > 0x10027) memcpy(menu_Thumbnail, thumb.get(), sizeof menu_Thumbnail);
  return 1;
}

// -------------------------------------------------------------- globals

static bool read_globals(ls_Reader& r, Stage& s, uint32_t v) {
  r.section = "game globals";
  s.next_id = r.i32();
  s.he_next_id = r.i32();
  r.get(&s.now, sizeof s.now);
  s.town = r.u8();
  s.stadt_herr = r.i32();
  s.family_counter = r.i32();
  s.dynasty_count = r.i32();
  s.live_players = r.i32();
  s.held.reserved = r.i32();
  r.get(s.held.ai_clock, sizeof s.held.ai_clock);
  if (r.ok && !ai_CheckClock(s.held.ai_clock)) return r.fail("computer players' clock record out of range");
  s.held.cut_next_id = v > 0x1002F ? r.i32() : cut_NextId;
  s.last_crime_id = v >= 0x1003D ? r.i32() : 1000000;
  if (!r.ok) return false;
  if (s.town >= GM_TOWNS) return r.fail("town index %i outside 0..8", s.town);
  if (s.next_id < 0 || s.he_next_id < 0 || s.last_crime_id < 0) return r.fail("negative id counter");
  if (s.now.hour > 23 || s.now.minute < 0 || s.now.minute > 59 || s.now.second < 0 ||
      s.now.second > 59 || s.now.round < 0)
    return r.fail("game time outside the calendar");
  if (s.dynasty_count < 0 || s.dynasty_count > 0x7FFF || s.family_counter < 0)
    return r.fail("family counters out of range");
  return true;
}

// ------------------------------------------------------------- sections

static bool read_objekte(ls_Reader& r, Stage& s) {
  r.section = "objects";
  s.n_obj = r.count(GM_OBJ_INST, "object count");
  for (int i = 0; i < s.n_obj && r.ok; ++i) {
    ObjektInst& o = s.obj[i];
    memset(&o, 0, sizeof o);
    // The stored fields of a record follow each other: 20 bytes from its
    // start, then its 31 kind values.
    uint8_t rec[51];
    r.get(rec, sizeof rec);
    memcpy(&o, rec, 20);
    memcpy(reinterpret_cast<uint8_t*>(&o) + 28, rec + 20, 31);
    if (r.ok && (o.ObjProt == 0 || o.ObjProt >= GM_OBJ_PROTS))
      return r.fail("object %i has prototype %i", i, o.ObjProt);
  }
  return r.ok;
}

static bool read_gebaeude(ls_Reader& r, Stage& s, uint32_t v) {
  r.section = "buildings";
  s.n_geb = r.count(GM_GEB_INST, "building count");
  for (int i = 0; i < s.n_geb && r.ok; ++i) {
    GebaeudeInst& g = s.geb[i];
    memset(&g, 0, sizeof g);
    static const struct {
      uint8_t ofs, n;
    } k_head[] = {{0, 1},  {1, 4},  {5, 32}, {37, 2}, {39, 2}, {41, 2}, {43, 4},
                  {47, 1}, {52, 1}, {53, 4}, {57, 4}, {61, 4}, {65, 4}, {69, 4}};
    for (auto& fl : k_head) r.at(&g, fl.ofs, fl.n);
    if (v > 0x10027) r.at(&g, 73, 4);
    if (v < 0x10032) r.i32();  // a word of older files, dropped
    r.at(&g, 90, 2);
    r.at(&g, 92, 1);
    g.Name[31] = 0;
    if (r.ok && (g.Prot == 0 || g.Prot >= GM_GEB_PROTS))
      return r.fail("building %i has prototype %i", i, g.Prot);
    // Person slots and the room prototype index tables elsewhere.
    if (r.ok && ((g.Owner != GM_NO_SLOT && g.Owner >= GM_PLAYERS) ||
                 (g.Occupant != GM_NO_SLOT && g.Occupant >= GM_PLAYERS) || g.Hauptraum >= GM_OBJ_PROTS))
      return r.fail("building %i names person slot %i, %i or room %i", i, g.Owner, g.Occupant,
                    g.Hauptraum);
    if (g.Prot == 30) {
      for (int k = 0; k < GM_PLANT_RECORDS; ++k) {
        PlantRecord& p = s.plants[i][k];
        memset(&p, 0, sizeof p);
        p.id = r.i32();
        r.get(p.pad4, 4);
        p.x = r.u8();
        p.y = r.u8();
        p.type = r.u16();
        p.v16 = r.i32();
        p.size = r.u8();
        p.stage = r.u8();
      }
    } else {
      r.at(&g, 101, 48);
    }
    if (v >= 0x10043) {
      r.at(&g, 153, 16);
    } else {
      g.Meister[0] = 1;
      g.Meister[3] = 0xFFFFFFFFu;
    }
    g.Weg = 5000;
    g.Rauch = -1;
    if (g.Arbeitstempo > 4 || g.Arbeitstempo < 0) g.Arbeitstempo = 2;
  }
  s.n_bk = r.count(LC_BKSIZE_MAX, "building-plot size rows");
  for (int i = 0; i < s.n_bk && r.ok; ++i) {
    r.get(&s.bk[i], 96);
    s.bk[i].Name[63] = 0;
  }
  return r.ok;
}

static bool read_dynastien(ls_Reader& r, Stage& s, uint32_t v) {
  r.section = "families";
  for (Dynastie& d : s.dyn) {
    memset(&d, 0, sizeof d);
    r.at(&d, 0, 2);
    r.at(&d, 2, 16);
    d.Name[15] = 0;
    for (uint8_t o : k_dyn_words)
      if (o != 40 || v >= 0x1002C) r.at(&d, o, 4);
    r.at(&d, 112, 14);
    r.at(&d, 128, 4);
    r.at(&d, 132, 16);
    r.at(&d, 148, 12);
    r.at(&d, 160, 4);
    r.at(&d, 108, 4);
  }
  return r.ok;
}

static bool read_players(ls_Reader& r, Stage& s, uint32_t v) {
  r.section = "persons";
  s.local_slot = r.u16();
  int32_t n = r.count(GM_PLAYERS, "person count");
  s.judges[0] = r.i32();
  s.judges[1] = r.i32();
  for (int32_t& t : s.temp) t = r.i32();
  if (r.ok && s.local_slot != GM_NO_SLOT && s.local_slot >= GM_PLAYERS)
    return r.fail("local person slot %i", s.local_slot);
  for (int i = 0; i < n && r.ok; ++i) {
    PlayerRecord p;
    memset(&p, 0, sizeof p);
    p.Slot = r.u16();
    p.v520 = v >= 0x1003E ? r.i32() : -1;
    p.Kind = r.u8();
    p.PlayerID = r.i32();
    r.at(&p, 8, 1);
    r.at(&p, 9, 1);
    r.at(&p, 10, 2);
    r.at(&p, 12, 1);
    r.at(&p, 13, 1);
    r.at(&p, 16, 24);
    if (v >= 0x1003B) {
      r.at(&p, 40, 2);
      r.at(&p, 44, 4);
    }
    r.at(&p, 48, 16);
    if (v >= 0x10031) r.at(&p, 64, 16);
    p.FirstName[15] = p.FamilyName[15] = 0;
    r.at(&p, 80, 2);
    int32_t wappen = r.i32();
    r.at(&p, 88, 1);
    r.at(&p, 92, 32);
    r.at(&p, 124, 4);
    r.at(&p, 128, 5);
    r.at(&p, 136, 168);
    r.at(&p, 356, 1);
    r.at(&p, 357, 1);
    r.at(&p, 358, 1);
    r.at(&p, 359, 3);
    int32_t work = r.i32(), home = r.i32();
    r.at(&p, 372, 4);
    int32_t he = r.i32();
    r.at(&p, 384, 1);
    int32_t portrait = r.i32();
    r.at(&p, 400, 4);
    if (v < 0x1003E) p.APGranted = 4;
    r.at(&p, 404, 28);
    r.at(&p, 432, 2);
    r.at(&p, 436, 16);
    r.at(&p, 456, 8);
    r.at(&p, 464, 16);
    r.at(&p, 480, v >= 0x1002A ? 16 : 12);
    r.at(&p, 453, 1);
    r.i32();  // the figure: figures are made again by the scene
    r.at(&p, 496, 24);
    p.Model[23] = 0;
    if (v >= 0x10036) {
      r.at(&p, 524, 4);
      r.at(&p, 528, 5);
    }
    if (!r.ok) break;
    if (p.Slot >= GM_PLAYERS) return r.fail("person slot %i outside 0..%i", p.Slot, GM_PLAYERS - 1);
    if (s.used[p.Slot]) return r.fail("person slot %i given twice", p.Slot);
    if (wappen < -LS_WAPPEN_BASE || wappen > 0x7FFFFFFF - LS_WAPPEN_BASE)
      return r.fail("coat of arms %i out of range", (int)wappen);
    if (portrait < -0x40000000 || portrait > 0x40000000)
      return r.fail("portrait %i out of range", (int)portrait);
    if (he < -1) return r.fail("action id %i", (int)he);
    p.Wappen = wappen + LS_WAPPEN_BASE;
    p.Portrait = portrait + ls_Session.portrait_base;
    p.Handlung = he < 0 ? 0 : he;
    s.used[p.Slot] = true;
    s.players[p.Slot] = p;
    s.work_id[p.Slot] = work;
    s.home_id[p.Slot] = home;
  }
  if (r.ok && s.local_slot != GM_NO_SLOT && !s.used[s.local_slot])
    return r.fail("the local person's slot %i holds no person", s.local_slot);
  s.live_players = n;
  return r.ok;
}

static bool read_staedte(ls_Reader& r, Stage& s, uint32_t v) {
  r.section = "markets and towns";
  // The fields that are not stored keep the values they had.
  memcpy(s.markt, gm_Markt, sizeof s.markt);
  for (MarktRecord& m : s.markt) {
    r.at(&m, 0, 16);
    for (MarktWare& e : m.Goods) {
      r.at(&e, 0, 2);
      r.at(&e, 4, 4);
      r.at(&e, 8, 4);
      r.at(&e, 12, 4);
      r.at(&e, 32, 4);
      r.at(&e, 36, 4);
      r.at(&e, 48, 4);
      r.at(&e, 52, 4);
      r.at(&e, 56, 4);
      r.at(&e, 60, 2);
      r.at(&e, 44, 4);
      if (r.ok && e.ObjProt >= GM_OBJ_PROTS) return r.fail("market good %i", e.ObjProt);
    }
  }
  memcpy(s.staedte, init_StadtRecords, sizeof s.staedte);
  for (StadtRecord& t : s.staedte) {
    r.get(t.Name, 32);
    t.Name[31] = 0;
    r.at(&t, 64, 8);
    r.at(&t, 72, 1);
    r.at(&t, 76, 4);
    r.at(&t, 80, 4);
    r.at(&t, 84, 2);
    r.at(&t, 86, 8);
    r.at(&t, 96, 1);
    r.at(&t, 97, 1);
    r.at(&t, 104, 80);
    r.at(&t, 184, 80);
    r.at(&t, 98, 2);
    r.at(&t, 264, 16);
    r.at(&t, 280, 16);
    r.at(&t, 296, 4);
    r.at(&t, 300, 11);
    r.at(&t, 311, 12);
    r.at(&t, 324, 144);
    r.at(&t, 468, 8);
    r.at(&t, 476, 208);
    // Older files end the record before the map offset: it keeps its value.
    if (v > 0x10036) r.at(&t, 748, 8);
    if (r.ok && t.Waehrung >= GM_OBJ_PROTS) return r.fail("town currency %i", t.Waehrung);
  }
  return r.ok;
}

static bool read_sympathie(ls_Reader& r, Stage& s, uint32_t v) {
  r.section = "opinions";
  int n = ls_OpinionPersons(v);
  // What the file does not hold keeps its value; a table the file holds
  // whole is not copied first, as it would be overwritten at once.
  if (n != GM_PLAYERS) memcpy(s.opinion, gm_Opinion, sizeof s.opinion);
  if (n != GM_PLAYERS || v < 0x10036) memcpy(s.memory, gm_OpinionMemory, sizeof s.memory);
  // Rows of the full width lie in the file as in the table: one read.
  if (n == GM_PLAYERS) {
    r.get(s.opinion, n * n);
    if (v >= 0x10036) r.get(s.memory, n * n);
  } else {
    for (int a = 0; a < n; ++a) r.get(s.opinion[a], n);
    if (v >= 0x10036)
      for (int a = 0; a < n; ++a) r.get(s.memory[a], n);
  }
  s.have_opinions = r.ok;
  return r.ok;
}

// A chain of links from a head through the Next links of one table: every
// link inside the table, no record twice (seen marks records of every chain).
static bool check_chain(ls_Reader& r, const uint32_t* next, int size, uint32_t head,
                        std::unique_ptr<bool[]>& seen, const char* what) {
  for (uint32_t h = head; h;) {
    if (h > static_cast<uint32_t>(size)) return r.fail("%s links to record %u", what, h - 1);
    if (seen[h - 1]) return r.fail("%s meets record %u twice", what, h - 1);
    seen[h - 1] = true;
    h = next[h - 1];
  }
  return true;
}

// Reads n records into tab, their links turned into table links (index + 1,
// 0 none) and each Next link also put into next.
static bool read_command_table(ls_Reader& r, cm_Command* tab, uint32_t* next_of, int n, int size) {
  // The records lie one after the other in the file as in the table. They
  // are read in runs that the cache still holds when their links are turned
  // into table links; a read that fails reports before a bad link does.
  enum { RUN = 1024 };
  int bad = -1;
  for (int at = 0; at < n; at += RUN) {
    const int k = std::min<int>(RUN, n - at);
    if (!r.get(tab + at, static_cast<int>(sizeof(cm_Command)) * k)) return false;
    for (int i = at; i < at + k; ++i) {
      cm_Command& c = tab[i];
      int32_t prev, next;
      memcpy(&prev, &c.Prev, 4);
      memcpy(&next, &c.Next, 4);
      if (prev < -1 || prev >= size || next < -1 || next >= size) {
        if (bad < 0) bad = i;
        continue;
      }
      c.Prev = static_cast<uint32_t>(prev + 1);
      c.Next = static_cast<uint32_t>(next + 1);
      next_of[i] = c.Next;
    }
  }
  if (bad >= 0) return r.fail("command record %i links outside the table", bad);
  return r.ok;
}

static uint32_t head_of(ls_Reader& r, int size, const char* what) {
  int32_t h = r.i32();
  if (r.ok && (h < -1 || h >= size)) r.fail("%s %i outside the table", what, (int)h);
  return r.ok ? static_cast<uint32_t>(h + 1) : 0;
}

static bool read_commands(ls_Reader& r, Stage& s, uint32_t v) {
  r.section = "command layer";
  const int n_out = v >= 0x1003C ? CM_SLOTS : 8192;
  cm_Tables& t = *cm_IdleTables();
  // Everything the file does not hold is done with no result.
  for (int i = n_out; i < CM_SLOTS; ++i) t.RequestStates[i] = cm_RequestState{CM_DONE, CM_RESULT_NONE, -1, 0};
  memset(t.OutRecords + n_out, 0, sizeof(cm_Command) * static_cast<size_t>(CM_SLOTS - n_out));
  if (!read_command_table(r, t.Pool, s.pool_next, CM_POOL, CM_POOL)) return false;
  s.queue.in_head = head_of(r, CM_POOL, "execution queue head");
  s.queue.free_head = head_of(r, CM_POOL, "free list head");
  if (!read_command_table(r, t.OutRecords, s.out_next, n_out, n_out)) return false;
  s.queue.out_head = head_of(r, n_out, "outgoing queue head");
  s.requ_count = r.i32();
  static_assert(sizeof(cm_RequestState) == 10, "request states lie packed in the file");
  r.get(t.RequestStates, static_cast<int>(sizeof(cm_RequestState)) * n_out);
  for (int i = 0; i < n_out && r.ok; ++i) {
    const cm_RequestState& st = t.RequestStates[i];
    if (r.ok && (st.State > CM_FAILED || st.Kind > CM_RESULT_CUTSCENE || st.Slot < -1 ||
                 st.Slot >= CM_SLOTS))
      return r.fail("request state %i", i);
  }
  s.queue.batch_first = r.i32();
  s.queue.batch_end = r.i32();
  s.last.person = r.i32();
  s.last.building = r.i32();
  s.last.object = r.i32();
  if (!r.ok) return false;
  if (s.requ_count < 0) return r.fail("request counter %i", (int)s.requ_count);
  if (s.queue.batch_first < 0 || s.queue.batch_end < s.queue.batch_first ||
      s.queue.batch_end - s.queue.batch_first > CM_SLOTS)
    return r.fail("batch %i..%i", (int)s.queue.batch_first, (int)s.queue.batch_end);
  auto seen = std::make_unique<bool[]>(CM_POOL);
  if (!check_chain(r, s.pool_next, CM_POOL, s.queue.in_head, seen, "the execution queue")) return false;
  if (!check_chain(r, s.pool_next, CM_POOL, s.queue.free_head, seen, "the free list")) return false;
  // What waits for execution runs through the executors: it must be a
  // command that a receiver would have accepted.
  for (uint32_t h = s.queue.in_head; h; h = t.Pool[h - 1].Next) {
    cm_Command& c = t.Pool[h - 1];
    int len = cm_GetCommandSize(&c);
    if (len <= 0) return r.fail("queued command %u (id %i) is malformed", h - 1, c.Id);
  }
  auto seen_out = std::make_unique<bool[]>(CM_SLOTS);
  if (!check_chain(r, s.out_next, n_out, s.queue.out_head, seen_out, "the outgoing queue")) return false;
  for (uint32_t h = s.queue.out_head; h; h = t.OutRecords[h - 1].Next)
    if (cm_GetCommandSize(&t.OutRecords[h - 1]) <= 0) return r.fail("outgoing command %u is malformed", h - 1);
  s.have_commands = true;
  return true;
}

static bool owned(ls_Reader& r, Stage& s, int sec) {
  if (!r.ok) return false;
  const ls_SectionIO& io = ls_Owned[sec];
  r.section = io.name;
  if (!io.load || !io.load(r.f)) return r.fail("not read by its owner");
  s.sections[sec] = true;
  return true;
}

// ---------------------------------------------------------------- commit

// Ids of the staged records, for the links of the commit and its checks.
// Ids handed out by counting up lie in a span a few times their number: they
// index a flat array. Others go to an open-addressing table whose slots are
// kept from one load to the next and emptied by a new generation.
struct IdTable {
  struct Row {
    int32_t id;
    int32_t index;
    uint32_t gen;  // the row is in use when it equals the table's
  };
  bool flat = false;
  int64_t base = 0, span = 0;
  std::vector<int32_t> direct;  // by id - base: the index, -1 none
  std::vector<Row> rows;
  uint32_t mask = 0, gen = 0;
  int shift = 32;

  // Fills the table with n rows, row(k, &id, &index) giving each; false
  // when an id is there twice.
  template <class RowOf>
  bool build(int n, RowOf row) {
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int k = 0; k < n; ++k) {
      int32_t id, index;
      row(k, &id, &index);
      lo = std::min<int64_t>(lo, id);
      hi = std::max<int64_t>(hi, id);
    }
    flat = n == 0 || hi - lo < 4 * static_cast<int64_t>(n) + 64;
    if (flat) {
      base = n ? lo : 0;
      span = n ? hi - lo + 1 : 0;
      direct.assign(static_cast<size_t>(span), -1);
      for (int k = 0; k < n; ++k) {
        int32_t id, index;
        row(k, &id, &index);
        int32_t& at = direct[static_cast<size_t>(id - base)];
        if (at >= 0) return false;
        at = index;
      }
      return true;
    }
    reset(n);
    for (int k = 0; k < n; ++k) {
      int32_t id, index;
      row(k, &id, &index);
      if (!add(id, index)) return false;
    }
    return true;
  }
  // The index of the record with the id, -1 none.
  int find(int32_t id) const {
    if (flat) {
      const int64_t at = id - base;
      return at >= 0 && at < span ? direct[static_cast<size_t>(at)] : -1;
    }
    for (uint32_t k = slot(id);; k = (k + 1) & mask) {
      const Row& row = rows[k];
      if (row.gen != gen) return -1;
      if (row.id == id) return row.index;
    }
  }

 private:
  void reset(int n) {
    size_t want = 16;
    while (want < static_cast<size_t>(n) * 2) want <<= 1;
    if (rows.size() < want) {
      rows.assign(want, Row{0, 0, 0});
      gen = 0;
      mask = static_cast<uint32_t>(want - 1);
      shift = 32;
      for (size_t w = want; w > 1; w >>= 1) --shift;
    }
    if (++gen == 0) {
      for (Row& row : rows) row.gen = 0;
      gen = 1;
    }
  }
  uint32_t slot(int32_t id) const { return (static_cast<uint32_t>(id) * 0x9E3779B1u) >> shift; }
  bool add(int32_t id, int index) {
    for (uint32_t k = slot(id);; k = (k + 1) & mask) {
      Row& row = rows[k];
      if (row.gen != gen) {
        row = Row{id, index, gen};
        return true;
      }
      if (row.id == id) return false;
    }
  }
};
struct IdMaps {
  IdTable geb, obj, player;
  // Per staged object: the index of the object whose ObjID its HolderID
  // names, -1 none.
  std::vector<int32_t> obj_holder;
  // Scratch of the checks and the commit, kept from one load to the next
  // like the tables: fresh pages for them on every load cost more than
  // filling them.
  std::vector<int32_t> mark;
  std::vector<gm_Handle> geb_tail, player_tail, obj_tail;
};

// The smallest id that the n ids hold twice (the one a table reports).
template <class IdOf>
static int32_t smallest_twice(int n, IdOf id_of) {
  std::vector<int32_t> ids;
  for (int i = 0; i < n; ++i) ids.push_back(id_of(i));
  std::sort(ids.begin(), ids.end());
  for (size_t i = 1; i < ids.size(); ++i)
    if (ids[i] == ids[i - 1]) return ids[i];
  return 0;
}

static bool check_links(ls_Reader& r, Stage& s, IdMaps& m) {
  r.section = "links";
  if (!m.geb.build(s.n_geb, [&](int k, int32_t* id, int32_t* index) { *id = s.geb[k].GebID, *index = k; }))
    return r.fail("GebID %i twice", (int)smallest_twice(s.n_geb, [&](int i) { return int32_t{s.geb[i].GebID}; }));
  if (!m.obj.build(s.n_obj, [&](int k, int32_t* id, int32_t* index) { *id = s.obj[k].ObjID, *index = k; }))
    return r.fail("ObjID %i twice", (int)smallest_twice(s.n_obj, [&](int i) { return int32_t{s.obj[i].ObjID}; }));
  int32_t used_ids[GM_PLAYERS], used_slots[GM_PLAYERS];
  int n_used = 0;
  for (int i = 0; i < GM_PLAYERS; ++i)
    if (s.used[i]) {
      used_ids[n_used] = s.players[i].PlayerID;
      used_slots[n_used++] = i;
    }
  if (!m.player.build(n_used, [&](int k, int32_t* id, int32_t* index) { *id = used_ids[k], *index = used_slots[k]; }))
    return r.fail("PlayerID %i twice", (int)smallest_twice(n_used, [&](int i) { return used_ids[i]; }));
  if (m.player.find(s.stadt_herr) < 0) return r.fail("the town owner %i is no person", (int)s.stadt_herr);
  for (int i = 0; i < GM_PLAYERS; ++i) {
    if (!s.used[i]) continue;
    if (s.work_id[i] != -1 && m.geb.find(s.work_id[i]) < 0) s.work_id[i] = -1;
    if (s.home_id[i] != -1 && m.geb.find(s.home_id[i]) < 0) s.home_id[i] = -1;
  }
  std::vector<int32_t>& holder = m.obj_holder;
  holder.resize(static_cast<size_t>(s.n_obj));
  for (int i = 0; i < s.n_obj; ++i) holder[i] = m.obj.find(int32_t{s.obj[i].HolderID});
  // An object held by nothing that exists, or inside itself, would hang in
  // no list; a chain of objects holding each other would hang in a loop.
  // Each chain of holders is walked once: a walk that meets its own marks
  // has found a loop, one that meets an earlier walk's marks is done.
  std::vector<int32_t>& mark = m.mark;
  mark.assign(static_cast<size_t>(s.n_obj), -1);
  const int done = s.n_obj;
  for (int i = 0; i < s.n_obj; ++i) {
    int k = i;
    while (k >= 0 && mark[k] < 0) {
      mark[k] = i;
      k = holder[k];
    }
    if (k >= 0 && mark[k] == i) return r.fail("object %i holds itself", (int)s.obj[k].ObjID);
    for (k = i; k >= 0 && mark[k] == i; k = holder[k]) mark[k] = done;
  }
  return true;
}

// Appends the object at the end of the list whose last member is tail.
static void append(gm_List l, gm_Handle& tail, ObjektInst* o) {
  gm_Handle h = gm_ObjHandle(o);
  // Lists start empty after the clear.
  if (!tail) memcpy(l.head, &h, sizeof h);
  else gm_ObjFromHandle(tail)->Next = h;
  tail = h;
}

static void commit(Stage& s, IdMaps& m, bool world_only) {
  // A receiver that reads no town scene keeps its own: its links become ids
  // before the old buildings go, and find the new buildings by id.
  if (!s.sections[LS_SEC_SCENE]) {
    ls_SceneLinks old;
    ls_LinksToIds(&old);
  }
  ls_Header = s.header;
  if (s.header.version > 0x10027) memcpy(menu_Thumbnail, s.thumb, sizeof menu_Thumbnail);
  gm_NextId = s.next_id;
  gm_Now = s.now;
  cm_ClockTarget = s.now;
  gm_CurrentTown = s.town;
  gm_StadtHerr = s.stadt_herr;
  ls_Held = s.held;
  ai_LoadClock(ls_Held.ai_clock);
  cut_SetCutsceneCounter(ls_Held.cut_next_id);
  // The live counters: the actions' commit raises the next id above every
  // loaded action; the crimes section holds the crime counter once more.
  he_NextId = s.he_next_id;
  gs_StraftatCounter = s.last_crime_id;

  // The old world goes as a whole: no person dies and no object moves on
  // its way out, so nothing is posted and no other module is asked.
  for (PlayerRecord& p : gm_Players) {
    memset(&p, 0, sizeof p);
    p.Slot = GM_NO_SLOT;
    p.PlayerID = -1;
    p.Spouse = p.Father = p.Mother = -1;
    for (auto& c : p.Children) c = -1;
  }
  for (int i = 0; i < GM_GEB_INST; ++i) {
    // Frees a garden's plant map; its persons and contents are cleared here.
    GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.Prot == 30) {
      g.Child = 0;
      gm_RemoveGebaeude(&g);
    }
  }
  // The staged records replace the first rows whole; the rows behind them
  // are emptied.
  memset(lpGebaeudeINST + s.n_geb, 0, sizeof(GebaeudeInst) * static_cast<size_t>(GM_GEB_INST - s.n_geb));
  memcpy(lpObjekteINST, s.obj, sizeof(ObjektInst) * static_cast<size_t>(s.n_obj));
  memset(lpObjekteINST + s.n_obj, 0, sizeof(ObjektInst) * static_cast<size_t>(GM_OBJ_INST - s.n_obj));
  gm_LiveObjekte = s.n_obj;
  for (int i = 0; i < s.n_geb; ++i) {
    lpGebaeudeINST[i] = s.geb[i];
    if (s.geb[i].Prot == 30)
      if (PlantRecord* pm = gm_NewPlantMap(&lpGebaeudeINST[i]))
        for (int k = 0; k < GM_PLANT_RECORDS; ++k) {
          pm[k] = s.plants[i][k];
          pm[k].scene = 0;
        }
  }
  rd_BKSizeCount = s.n_bk;
  memcpy(rd_BKSizes, s.bk, sizeof(BKSize) * static_cast<size_t>(s.n_bk));
  memcpy(gm_Dynastien, s.dyn, sizeof gm_Dynastien);
  for (int i = 0; i < GM_PLAYERS; ++i) {
    if (!s.used[i]) continue;
    PlayerRecord& p = gm_Players[i];
    p = s.players[i];
    p.Arbeitsplatz = s.work_id[i] < 0 ? 0 : gm_GebHandle(&lpGebaeudeINST[m.geb.find(s.work_id[i])]);
    p.Wohnung = s.home_id[i] < 0 ? 0 : gm_GebHandle(&lpGebaeudeINST[m.geb.find(s.home_id[i])]);
    p.Figur = 0;
    p.Child = 0;
  }
  gm_LivePlayers = s.live_players;
  gm_FamilyCounter = s.family_counter;
  gm_DynastyCount = s.dynasty_count;
  ls_Session.local_slot = s.local_slot;
  memcpy(ls_Judges, s.judges, sizeof ls_Judges);
  memcpy(ls_TempPersons, s.temp, sizeof ls_TempPersons);
  if (world_only) ls_Judges[0] = ls_Judges[1] = -1;
  memcpy(gm_Markt, s.markt, sizeof gm_Markt);
  memcpy(init_StadtRecords, s.staedte, sizeof init_StadtRecords);
  init_StadtMarktKurven();
  for (int t = 0; t < LC_TOWNS; ++t) gm_SetTownCoin(t, s.staedte[t].Waehrung);
  // The own town's display name: the town selection's text when the texts
  // have one, else its name.
  StadtRecord& own = init_StadtRecords[0];
  memcpy(own.DisplayName, own.Name, sizeof own.DisplayName);
  char label[64];
  snprintf(label, sizeof label, "_STADTAUSWAHL_%s_INFO+0", own.Name);
  for (char* c = label; *c; ++c) *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
  int text = txt_GetLabelIndex(label);
  if (text >= 0 && *txt_Get(text)) snprintf(own.DisplayName, sizeof own.DisplayName, "%s", txt_Get(text));
  if (s.have_opinions) {
    memcpy(gm_Opinion, s.opinion, sizeof gm_Opinion);
    memcpy(gm_OpinionMemory, s.memory, sizeof gm_OpinionMemory);
  }
  if (s.have_commands) {
    cm_CommitIdleTables(&s.queue);
    cm_RequCount = s.requ_count;
    gm_LastCreated = s.last;
  }

  // Contents lists in the order of the file.
  std::vector<gm_Handle>& geb_tail = m.geb_tail;
  std::vector<gm_Handle>& player_tail = m.player_tail;
  std::vector<gm_Handle>& obj_tail = m.obj_tail;
  geb_tail.assign(GM_GEB_INST, 0);
  player_tail.assign(GM_PLAYERS, 0);
  obj_tail.assign(GM_OBJ_INST, 0);
  for (int i = 0; i < s.n_obj; ++i) {
    ObjektInst* o = &lpObjekteINST[i];
    int32_t h = o->HolderID;
    if (int g = m.geb.find(h); g >= 0) append(gm_ListOf(&lpGebaeudeINST[g]), geb_tail[g], o);
    else if (int p = m.player.find(h); p >= 0) append(gm_ListOf(&gm_Players[p]), player_tail[p], o);
    else if (int c = m.obj_holder[i]; c >= 0) append(gm_ListOf(&lpObjekteINST[c]), obj_tail[c], o);
  }
  gm_ResetPflanzen();
  for (int sec = 0; sec < LS_SEC_COUNT; ++sec) {
    if (s.sections[sec] && ls_Owned[sec].commit) ls_Owned[sec].commit();
    // The buildings get their scene objects before the figures, which
    // stand in and walk to them, are made.
    if (sec == LS_SEC_SCENE) ls_RelinkGebaeudeObjects();
  }
  // A crime id handed out never comes again, whichever copy of the counter
  // is higher.
  if (s.last_crime_id > gs_StraftatCounter) gs_StraftatCounter = s.last_crime_id;
  snprintf(ls_Description, sizeof ls_Description, "%s", s.header.description);
  if (!(s.header.flags & LS_FLAG_WORLD)) gm_Opt.difficulty = s.header.difficulty;
}

int ls_ReadGame(t_vfs_file* file, int receive) {
  if (!file || !lpObjekteINST || !lpGebaeudeINST) {
    err_Message("ls_LoadGame(): no file or no model tables");
    return 0;
  }
  // Not zero-filled: the tables are megabytes and every reader fills what it
  // hands on; only the marks and counts start at zero here. The staging is
  // kept from one load to the next: its megabytes of fresh pages would
  // cost a load as much as a quarter of its inflating.
  static std::unique_ptr<Stage> stage;
  if (!stage) stage.reset(new Stage);
  Stage& s = *stage;
  memset(s.used, 0, sizeof s.used);
  memset(s.sections, 0, sizeof s.sections);
  s.have_opinions = s.have_commands = false;
  s.n_obj = s.n_geb = s.n_bk = 0;
  ls_Reader r{file};
  if (!read_header(r, &s.header, s.thumb)) return 0;
  const uint32_t v = s.header.version;
  const bool world = (s.header.flags & LS_FLAG_WORLD) != 0;
  if (receive && !world) {
    err_Messagef("ls_ReceiveGame(): the received file is no world file (flags %i)", s.header.flags);
    return 0;
  }
  uint32_t old_version = ls_Version;
  ls_Version = v;  // the owners' readers test it
  bool ok = read_globals(r, s, v) && read_objekte(r, s) && read_gebaeude(r, s, v) &&
            read_dynastien(r, s, v) && read_players(r, s, v) && read_staedte(r, s, v);
  struct TownScope {
    ~TownScope() { ls_ReadTown[0] = 0; }
  } town_scope;
  if (ok) snprintf(ls_ReadTown, sizeof ls_ReadTown, "%.*s", static_cast<int>(sizeof ls_ReadTown) - 1, s.staedte[s.town].Name);
  if (ok && v >= 0x10045) ok = owned(r, s, LS_SEC_OFFICES);
  if (ok && !(receive && (s.header.flags & LS_FLAG_NO_SCENE))) ok = owned(r, s, LS_SEC_SCENE);
  if (ok && !world) {
    if (v < 0x10045) ok = owned(r, s, LS_SEC_OFFICES);
    ok = ok && owned(r, s, LS_SEC_CRIMES) && read_sympathie(r, s, v) &&
         owned(r, s, LS_SEC_SIMULATION);
    if (ok && v >= 0x1002A) ok = owned(r, s, LS_SEC_AVATARS);
    ok = ok && owned(r, s, LS_SEC_ACTIONS) && owned(r, s, LS_SEC_CUTSCENES) &&
         owned(r, s, LS_SEC_CHRONICLE) && read_commands(r, s, v);
    if (ok && v >= 0x1002E) ok = owned(r, s, LS_SEC_WEATHER);
    ok = ok && owned(r, s, LS_SEC_FIGURES) && owned(r, s, LS_SEC_MISSIONS);
    if (ok && v >= 0x10029) ok = owned(r, s, LS_SEC_HOTKEYS);
  }
  // Kept between loads with the staging, for the same reason.
  static IdMaps maps;
  if (ok) ok = check_links(r, s, maps);
  if (!ok) {
    ls_Version = old_version;
    return 0;
  }
  if (receive)
    for (int i = 0; i < GM_PLAYERS; ++i)
      if (s.used[i] && s.players[i].Kind == 6) s.players[i].Kind = 5;
  commit(s, maps, world);
  return 1;
}

int ls_LoadGame(const char* path, int) {
  if (!path || !vfs_root) {
    err_Message("ls_LoadGame(): no path or no data root");
    return 0;
  }
  t_vfs_file* f = vfs_Tfopen(path, "rb", vfs_root);
  if (!f) {
    err_Messagef("ls_LoadGame(): cannot open \"%s\"", path);
    return 0;
  }
  int ok = ls_ReadGame(f, 0);
  vfs_fclose(f);
  return ok;
}

void ls_GetResumeValues(ls_ResumeValues* out) {
  if (!out) return;
  out->next_ids[0] = gm_NextId;
  out->next_ids[1] = he_NextId;
  out->next_ids[2] = gs_StraftatCounter < INT32_MAX ? gs_StraftatCounter + 1 : INT32_MAX;
  out->next_ids[3] = cut_NextId;
  int32_t plot = 0;
  for (int i = 0; lpGebaeudeINST && i < GM_GEB_INST; ++i)
    if (const PlantRecord* pm = gm_GetPlantMap(&lpGebaeudeINST[i]))
      for (int k = 0; k < GM_PLANT_RECORDS; ++k)
        if (pm[k].id >= plot && pm[k].id < INT32_MAX) plot = pm[k].id + 1;
  out->next_ids[4] = plot;
  out->time = gm_Now;
}
