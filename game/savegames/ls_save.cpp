// The savegame writer: header, game globals and the sections of the model,
// the towns and the command layer; the sections of other modules through
// their owners' functions.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
#include "os.h"
#include "sv_view.h"
#include "ui_fio.h"

// ------------------------------------------------------------------ header

static const StadtRecord* played_town() {
  // A gm_CurrentTown outside 0 to LC_TOWNS - 1 falls back to the first town record, so callers
  // never get null.
  int t = gm_CurrentTown;
  return (t >= 0 && t < LC_TOWNS) ? &init_StadtRecords[t] : &init_StadtRecords[0];
}

// Writes the values one after another without tags, so a reader must take them in this order and
// at these widths. The flags go out as a single byte. With no player in the local slot the player
// fields are still written, as zeros, which keeps the layout the same. Returns 0 on a failed write
// or when the thumbnail buffer cannot be had.
int ls_WriteHeader(t_vfs_file* file, int flags) {
  ls_Writer w{file};
  ls_Version = LS_VERSION;
  const StadtRecord* st = played_town();
  w.i32(static_cast<int32_t>(LS_VERSION));
  w.u8(flags);
  char town[32] = {};
  // Copying one byte less than the buffer leaves the last zero of the initialiser in place, so the
  // stored name is terminated even when it is cut at 31 characters.
  memcpy(town, st->Name, sizeof town - 1);
  w.put(town, 32);
  w.i32(st->KartenPosition[0]);
  w.i32(st->KartenPosition[1]);
  w.u8(st->MaxPlayer);
  w.u8(ls_Session.humans);
  w.put(&gm_Now, sizeof gm_Now);

  const PlayerRecord* p = gm_GetPlayerBySlot(ls_Session.local_slot);
  char name[16] = {};
  // Both branches lean on the zeroed buffer for the end of the string: the eight letters of
  // SCENARIO are copied without a terminator.
  if (p) memcpy(name, p->FirstName, sizeof name - 1);
  else memcpy(name, "SCENARIO", 8);
  w.put(name, 16);
  w.u8(p ? p->Beruf : 0);
  w.u8(p ? p->Amt : 0);
  w.u8(p ? p->Stand : 0);
  int32_t wealth = p ? gm_FromTownCurrency(gm_GetPlayerWealth(p->Slot), gm_CurrentTown) : 0;
  w.i32(wealth);
  w.u8(p ? p->Sex : 0);
  w.u8(ls_Session.save_slot);
  // Failures so far are checked here once, before the thumbnail buffer is allocated.
  if (!w.ok) return 0;

  // The place being shown: the building whose interior is open, else the
  // building of the object location being visited.
  int32_t geb = -1, raum = -1;
  // The number is looked up before it is used, so a building that no longer exists is not named in
  // the file. The object location is then tried, and -1 is written when neither leads to a
  // building.
  if (sv_CurGebaeude >= 0 && gm_GetGebaeudeById(sv_CurGebaeude)) {
    geb = sv_CurGebaeude;
  } else if (sv_CurLocation >= 0) {
    if (const ObjektInst* o = gm_GetObjektById(sv_CurLocation))
      if (const GebaeudeInst* g = gm_GetObjektGebaeude(o)) geb = g->GebID;
  }
  // The room is checked on its own and does not have to belong to the building chosen above.
  if (sv_CurRaum >= 0 && gm_GetObjektById(sv_CurRaum)) raum = sv_CurRaum;
  w.i32(geb);
  w.i32(raum);
  for (int32_t c : ls_Session.confirm) w.i32(c);

  // 565 pixels to 8 bits a channel, the low bits 0.
  uint8_t* rgb = static_cast<uint8_t*>(m_alloc_debug(LS_THUMB_BYTES, "ls:tmp"));
  if (!rgb) {
    err_Message("ls_WriteHeader(): no memory for the thumbnail");
    return 0;
  }
  // Three bytes a pixel are written, row by row, so LS_THUMB_BYTES must be at least LS_THUMB_W *
  // LS_THUMB_H * 3.
  uint8_t* d = rgb;
  for (int y = 0; y < LS_THUMB_H; ++y)
    for (int x = 0; x < LS_THUMB_W; ++x) {
      // The bytes go out as red, green, blue. A white pixel 0xFFFF becomes 248, 252, 248, and pure
      // green 0x07E0 becomes 0, 252, 0.
      uint16_t px = menu_Thumbnail[y][x];
      *d++ = static_cast<uint8_t>(((px >> 11) & 31) << 3);
      *d++ = static_cast<uint8_t>(((px >> 5) & 63) << 2);
      *d++ = static_cast<uint8_t>((px & 31) << 3);
    }
  w.put(rgb, LS_THUMB_BYTES);
  // Freed before the result of the write is looked at, so a failed write does not leak the buffer.
  m_free(rgb);
  w.i32(gm_Opt.difficulty);
  char desc[LS_DESC_STORED];
  // A fixed number of bytes is copied whatever the text's length, so ls_Description must hold at
  // least LS_DESC_STORED bytes. The last byte is then forced to zero because a longer text is cut
  // here.
  memcpy(desc, ls_Description, sizeof desc);
  desc[LS_DESC_STORED - 1] = 0;
  w.put(desc, LS_DESC_STORED);
  return w.ok ? 1 : 0;
}

// ----------------------------------------------------------------- globals

static void write_globals(ls_Writer& w) {
  w.i32(gm_NextId);
  w.i32(he_NextId);
  w.put(&gm_Now, sizeof gm_Now);
  w.u8(gm_CurrentTown);
  w.i32(gm_StadtHerr);
  w.i32(gm_FamilyCounter);
  w.i32(gm_DynastyCount);
  w.i32(gm_LivePlayers);
  w.i32(ls_Held.reserved);
  // The clock is fetched into the held buffer right before it is written; without this call the
  // buffer's earlier contents would go into the file.
  ai_StoreClock(ls_Held.ai_clock);
  w.put(ls_Held.ai_clock, sizeof ls_Held.ai_clock);
  w.i32(cut_NextId);
  w.i32(gs_StraftatCounter);
}

// ---------------------------------------------------------------- sections

static int save_objekte(ls_Writer& w) {
  // The number of used objects precedes them, so the counting pass must use the same test as the
  // writing loop: ObjProt not 0. Free slots are left out and slot numbers are not stored, so table
  // gaps do not survive in the file.
  int32_t n = 0;
  for (int i = 0; i < GM_OBJ_INST; ++i) n += lpObjekteINST[i].ObjProt != 0;
  w.i32(n);
  for (int i = 0; i < GM_OBJ_INST && w.ok; ++i) {
    const ObjektInst& o = lpObjekteINST[i];
    if (!o.ObjProt) continue;
    // Each call names an offset in the record and a length. An object takes 51 bytes here: offsets
    // 0 to 19, then 28 to 58. Bytes 20 to 27 are not saved.
    w.at(&o, 0, 2);
    w.at(&o, 2, 4);
    w.at(&o, 6, 4);
    w.at(&o, 10, 4);
    w.at(&o, 14, 4);
    w.at(&o, 18, 1);
    w.at(&o, 19, 1);
    w.at(&o, 28, 31);
  }
  return w.ok;
}

// Writes the used buildings behind their count, then the rd_BKSizes rows. A building is a common
// run of fields, a part that depends on its Prot, and 16 closing bytes.
static int save_gebaeude(ls_Writer& w) {
  int32_t n = 0;
  for (int i = 0; i < GM_GEB_INST; ++i) n += lpGebaeudeINST[i].Prot != 0;
  w.i32(n);
  static const struct {
    // Offset and length of each common field, in file order, 76 bytes in all. Offsets 48 to 51 and
    // 77 to 89 are left out. Both members are single bytes, so an offset above 255 does not fit
    // this table.
    uint8_t ofs, n;
  } k_fields[] = {{0, 1},  {1, 4},  {5, 32}, {37, 2}, {39, 2}, {41, 2}, {43, 4}, {47, 1},
                  {52, 1}, {53, 4}, {57, 4}, {61, 4}, {65, 4}, {69, 4}, {73, 4}, {90, 2},
                  {92, 1}};
  for (int i = 0; i < GM_GEB_INST && w.ok; ++i) {
    GebaeudeInst& g = lpGebaeudeINST[i];
    if (!g.Prot) continue;
    for (auto& fl : k_fields) w.at(&g, fl.ofs, fl.n);
    // Buildings of Prot 30 store a fixed number of 18-byte plant records in place of the 48 bytes
    // at offset 101. A reader has to know the Prot before it can tell which form follows.
    if (g.Prot == 30) {
      const PlantRecord* pm = gm_GetPlantMap(&g);
      PlantRecord empty = {};
      // Without a plant map the full number of records is still written, zeroed and with stage
      // 255, so the section keeps its length.
      empty.stage = 255;
      for (int k = 0; k < GM_PLANT_RECORDS; ++k) {
        const PlantRecord& r = pm ? pm[k] : empty;
        w.i32(r.id);
        w.put(r.pad4, 4);
        w.u8(r.x);
        w.u8(r.y);
        w.u16(r.type);
        w.i32(r.v16);
        w.u8(r.size);
        w.u8(r.stage);
      }
    } else {
      w.at(&g, 101, 48);
    }
    w.at(&g, 153, 16);
  }
  w.i32(rd_BKSizeCount);
  for (int i = 0; i < rd_BKSizeCount && i < LC_BKSIZE_MAX; ++i) w.put(&rd_BKSizes[i], 96);
  return w.ok;
}

// Writes the whole family table, used or not, and therefore no count.
static int save_dynastien(ls_Writer& w) {
  for (const Dynastie& d : gm_Dynastien) {
    w.at(&d, 0, 2);
    w.at(&d, 2, 16);
    for (uint8_t o : k_dyn_words) w.at(&d, o, 4);
    w.at(&d, 112, 14);
    w.at(&d, 128, 4);
    w.at(&d, 132, 16);
    w.at(&d, 148, 12);
    w.at(&d, 160, 4);
    // The word at offset 108 comes last, out of offset order. The sequence of calls is the file
    // layout, so sorting them would change the format.
    w.at(&d, 108, 4);
  }
  return w.ok;
}

// Turns a building handle into the GebID stored in the file; -1 stands for a handle that names no
// building.
static int32_t geb_id_of(gm_Handle h) {
  const GebaeudeInst* g = gm_GebFromHandle(h);
  return g ? g->GebID : -1;
}

// Makes two passes over the persons: the first counts them and gathers the ids that stand ahead of
// the records, the second writes the records. Both skip slots marked GM_NO_SLOT, and must agree
// for the count to be right.
static int save_players(ls_Writer& w) {
  w.u16(ls_Session.local_slot);
  int32_t n = 0;
  int32_t judge[2] = {-1, -1}, temp[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int nt = 0;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT) continue;
    n++;
    // The first person of Kind 12 found for Stand 0 and for Stand 1 is kept; later ones do not
    // replace it.
    if (p.Kind == 12 && p.Stand < 2 && judge[p.Stand] < 0) judge[p.Stand] = p.PlayerID;
    // Only the first eight of Kind 11 are listed. With three of them the list holds three ids
    // followed by five times -1.
    if (p.Kind == 11 && nt < 8) temp[nt++] = p.PlayerID;
  }
  w.i32(n);
  w.i32(judge[0]);
  w.i32(judge[1]);
  for (int32_t t : temp) w.i32(t);
  for (const PlayerRecord& p : gm_Players) {
    if (!w.ok) break;
    if (p.Slot == GM_NO_SLOT) continue;
    w.u16(p.Slot);
    w.i32(p.v520);
    w.u8(p.Kind);
    w.i32(p.PlayerID);
    w.at(&p, 8, 1);
    w.at(&p, 9, 1);
    w.at(&p, 10, 2);
    w.at(&p, 12, 1);
    w.at(&p, 13, 1);
    w.at(&p, 16, 24);
    w.at(&p, 40, 2);
    w.at(&p, 44, 4);
    w.at(&p, 48, 16);
    w.at(&p, 64, 16);
    w.at(&p, 80, 2);
    // Stored relative to a base, as the portrait is below, so the file holds a small number
    // independent of where the base lies.
    w.i32(p.Wappen - LS_WAPPEN_BASE);
    w.at(&p, 88, 1);
    w.at(&p, 92, 32);
    w.at(&p, 124, 4);
    w.at(&p, 128, 5);
    w.at(&p, 136, 168);
    w.at(&p, 356, 1);
    w.at(&p, 357, 1);
    w.at(&p, 358, 1);
    w.at(&p, 359, 3);
    w.i32(geb_id_of(p.Arbeitsplatz));
    w.i32(geb_id_of(p.Wohnung));
    w.at(&p, 372, 4);
    w.i32(p.Handlung ? p.Handlung : -1);
    w.at(&p, 384, 1);
    w.i32(p.Portrait - ls_Session.portrait_base);
    w.at(&p, 400, 4);
    w.at(&p, 404, 28);
    w.at(&p, 432, 2);
    w.at(&p, 436, 16);
    w.at(&p, 456, 8);
    w.at(&p, 464, 16);
    w.at(&p, 480, 16);
    w.at(&p, 453, 1);
    // The handle counts from 1 and the file from 0: handle 5 is stored as 4, and no figure as -1.
    w.i32(p.Figur ? static_cast<int32_t>(p.Figur) - 1 : -1);
    w.at(&p, 496, 24);
    w.at(&p, 524, 4);
    w.at(&p, 528, 5);
  }
  return w.ok;
}

// Writes all markets with their goods and then all towns, both tables at full length without
// counts. As with the families, some fields are stored out of offset order.
static int save_staedte(ls_Writer& w) {
  for (const MarktRecord& m : gm_Markt) {
    w.at(&m, 0, 16);
    for (const MarktWare& e : m.Goods) {
      w.at(&e, 0, 2);
      w.at(&e, 4, 4);
      w.at(&e, 8, 4);
      w.at(&e, 12, 4);
      w.at(&e, 32, 4);
      w.at(&e, 36, 4);
      w.at(&e, 48, 4);
      w.at(&e, 52, 4);
      w.at(&e, 56, 4);
      w.at(&e, 60, 2);
      w.at(&e, 44, 4);
    }
  }
  for (const StadtRecord& s : init_StadtRecords) {
    char name[32] = {};
    // Only the first 31 characters of a town's name are kept, although the next field saved starts
    // at offset 64.
    memcpy(name, s.Name, sizeof name - 1);
    w.put(name, 32);
    w.at(&s, 64, 8);
    w.at(&s, 72, 1);
    w.at(&s, 76, 4);
    w.at(&s, 80, 4);
    w.at(&s, 84, 2);
    w.at(&s, 86, 8);
    w.at(&s, 96, 1);
    w.at(&s, 97, 1);
    w.at(&s, 104, 80);
    w.at(&s, 184, 80);
    w.at(&s, 98, 2);
    w.at(&s, 264, 16);
    w.at(&s, 280, 16);
    w.at(&s, 296, 4);
    w.at(&s, 300, 11);
    w.at(&s, 311, 12);
    w.at(&s, 324, 144);
    w.at(&s, 468, 8);
    w.at(&s, 476, 208);
    w.at(&s, 748, 8);
  }
  return w.ok;
}

static int save_sympathie(ls_Writer& w) {
  w.put(gm_Opinion, sizeof gm_Opinion);
  w.put(gm_OpinionMemory, sizeof gm_OpinionMemory);
  return w.ok;
}

// Links between command records go into the file as table indices.
static int32_t link_index(uint32_t h) { return h ? static_cast<int32_t>(h) - 1 : -1; }

// Works on a copy, so the live command list keeps its handles while the file gets indices. Handle
// 1 becomes 0 and an empty link becomes -1, whose bits are copied in unchanged.
static void put_command(ls_Writer& w, const cm_Command& c) {
  cm_Command r = c;
  int32_t prev = link_index(c.Prev), next = link_index(c.Next);
  memcpy(&r.Prev, &prev, 4);
  memcpy(&r.Next, &next, 4);
  w.put(&r, sizeof r);
}

// Both command tables are written whole, free records included, because the stored links and list
// heads are positions in them. Leaving out a record would shift the ones behind it.
static int save_commands(ls_Writer& w) {
  cm_QueueState q;
  cm_GetQueueState(&q);
  for (const cm_Command& c : cm_Pool) put_command(w, c);
  w.i32(link_index(q.in_head));
  w.i32(link_index(q.free_head));
  for (const cm_Command& c : cm_OutRecords) put_command(w, c);
  w.i32(link_index(q.out_head));
  w.i32(cm_RequCount);
  w.put(cm_RequestStates, sizeof cm_RequestStates);
  w.i32(q.batch_first);
  w.i32(q.batch_end);
  w.i32(gm_LastCreated.person);
  w.i32(gm_LastCreated.building);
  w.i32(gm_LastCreated.object);
  return w.ok;
}

// Optional hook, null until set. It is called with a section's name just before that section's
// bytes are written.
void (*ls_OnSection)(const char* name, t_vfs_file* file);

// Runs the save function of another module. After an earlier failure it does nothing, and a
// failure of its own clears w.ok, so the sections behind it are skipped too. A missing save
// function counts as a failure.
static int owned(ls_Writer& w, int sec) {
  if (!w.ok) return 0;
  const ls_SectionIO& s = ls_Owned[sec];
  if (ls_OnSection) ls_OnSection(s.name, w.f);
  if (!s.save || !s.save(w.f)) {
    err_Messagef("ls_SaveGame(): the section %s could not be written", s.name);
    w.ok = false;
  }
  return w.ok;
}

// Writes the header and then the sections in file order. The file is neither closed nor flushed
// here; that is left to the caller.
int ls_WriteGame(t_vfs_file* file, int flags) {
  if (!file || !lpObjekteINST || !lpGebaeudeINST) {
    err_Message("ls_SaveGame(): no file or no model tables");
    return 0;
  }
  if (!ls_WriteHeader(file, flags)) {
    err_Message("ls_SaveGame(): the header could not be written");
    return 0;
  }
  ls_Writer w{file};
  auto mark = [&](const char* name) {
    if (ls_OnSection) ls_OnSection(name, file);
  };
  mark("globals");
  write_globals(w);
  // At most one name is ever set: a failed section leaves w.ok false, and the sections after it
  // are then not tried.
  const char* failed = nullptr;
  mark("objects");
  if (w.ok && !save_objekte(w)) failed = "objects";
  mark("buildings");
  if (w.ok && !save_gebaeude(w)) failed = "buildings";
  mark("families");
  if (w.ok && !save_dynastien(w)) failed = "families";
  mark("persons");
  if (w.ok && !save_players(w)) failed = "persons";
  mark("markets and towns");
  if (w.ok && !save_staedte(w)) failed = "markets and towns";
  if (failed) err_Messagef("ls_SaveGame(): the section %s could not be written", failed);
  owned(w, LS_SEC_OFFICES);
  {
    // The scene holds GebIDs, never addresses, while it is written.
    ls_SceneLinks links;
    // From here to the restore the scene objects' GameRecord holds numbers instead of pointers, so
    // nothing else may follow those links. The block has no early exit: the links come back even
    // when the section fails or is skipped.
    ls_LinksToIds(&links);
    owned(w, LS_SEC_SCENE);
    ls_RestoreLinks(&links);
  }
  // A world file ends here, after the offices and the scene. The flag is also in the header, where
  // a reader can see that no more sections follow.
  if (flags & LS_FLAG_WORLD) return w.ok;
  owned(w, LS_SEC_CRIMES);
  mark("opinions");
  if (w.ok && !save_sympathie(w)) err_Message("ls_SaveGame(): the opinions could not be written");
  owned(w, LS_SEC_SIMULATION);
  owned(w, LS_SEC_AVATARS);
  owned(w, LS_SEC_ACTIONS);
  owned(w, LS_SEC_CUTSCENES);
  owned(w, LS_SEC_CHRONICLE);
  mark("commands");
  if (w.ok && !save_commands(w)) err_Message("ls_SaveGame(): the command layer could not be written");
  owned(w, LS_SEC_WEATHER);
  owned(w, LS_SEC_FIGURES);
  owned(w, LS_SEC_MISSIONS);
  owned(w, LS_SEC_HOTKEYS);
  return w.ok;
}

// Flushes a written file, or a folder's entries, to the disk; 1 when done.
static int sync_path(const char* real, bool folder) {
  // Read access is enough for fsync. O_DIRECTORY makes the call fail when the path is not a
  // folder.
  int fd = open(real, (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  int r;
  // A flush interrupted by a signal is started again; other errors end the loop.
  do r = fsync(fd);
  while (r != 0 && errno == EINTR);
  close(fd);
  return r == 0;
}

static int sync_folder_of(const char* real) {
  char dir[VFS_PATH_SIZE * 2];
  snprintf(dir, sizeof dir, "%s", real);
  char* slash = strrchr(dir, '/');
  if (!slash) return sync_path(".", true);
  // The slash is kept for a file directly below the root: "/a" gives "/", while "saves/a" gives
  // "saves".
  if (slash == dir) slash[1] = 0;
  else *slash = 0;
  return sync_path(dir, true);
}

// Writes to a temporary file beside the target, flushes it and renames it over the target, so an
// interrupted save leaves the earlier file in place. Returns 1 only when the folder is flushed as
// well.
int ls_SaveGame(const char* path, const char* description, int flags) {
  if (!path || !*path || !vfs_root) {
    err_Message("ls_SaveGame(): no path or no data root");
    return 0;
  }
  char tmp[VFS_PATH_SIZE];
  // snprintf returns the length it needed, so a value of at least the buffer size means the name
  // was cut. The suffix and the terminator leave room for a path of VFS_PATH_SIZE - 6 characters.
  if (snprintf(tmp, sizeof tmp, "%s.part", path) >= static_cast<int>(sizeof tmp)) {
    err_Messagef("ls_SaveGame(): path too long: %s", path);
    return 0;
  }
  char tmp_real[VFS_PATH_SIZE * 2];
  // What a save that was killed left behind goes first.
  if (vfs_GetPath(tmp, vfs_root, nullptr, tmp_real, sizeof tmp_real)) os_RemoveFile(tmp_real);
  // Must be set before ls_WriteGame, since the header takes the description from this global.
  snprintf(ls_Description, sizeof ls_Description, "%s", description ? description : "");
  t_vfs_file* f = vfs_Tfopen(tmp, "wb", vfs_root);
  if (!f) {
    err_Messagef("ls_SaveGame(): cannot create \"%s\"", tmp);
    return 0;
  }
  int ok = ls_WriteGame(f, flags);
  // The close writes what the compressor still holds: a failure there loses
  // the end of the file as surely as a failed write.
  if (vfs_fclose(f) < 0) ok = 0;
  // The path is resolved again because the file may not have existed at the first lookup.
  if (!vfs_GetPath(tmp, vfs_root, nullptr, tmp_real, sizeof tmp_real)) {
    err_Messagef("ls_SaveGame(): the written file \"%s\" is not found", tmp);
    return 0;
  }
  // The data must be on the disk before the rename. Otherwise a power loss could leave the new
  // name pointing at an incomplete file.
  if (ok && !sync_path(tmp_real, false)) {
    err_Messagef("ls_SaveGame(): \"%s\" could not be flushed to the disk (%s)", tmp, strerror(errno));
    ok = 0;
  }
  if (!ok) {
    // The previous savegame stays as it was.
    os_RemoveFile(tmp_real);
    err_Messagef("ls_SaveGame(): \"%s\" was not saved", path);
    return 0;
  }
  // The target's real name when it exists (the tree matches without regard
  // to case), else a new entry beside the temporary file.
  // A new target is entered in the tree as an empty file first, so that the
  // file system finds it after the rename; it goes again if the rename fails.
  char real[VFS_PATH_SIZE * 2];
  // Remembers that the target is an empty file made here, so that a failed rename removes only
  // that and not an existing savegame.
  bool created = false;
  if (!vfs_FileExists(path)) {
    t_vfs_file* e = vfs_Tfopen(path, "wbn", vfs_root);
    if (e) vfs_fclose(e);
    created = e != nullptr;
  }
  bool have_real = vfs_GetPath(path, vfs_root, nullptr, real, sizeof real) != nullptr;
  if (!have_real || !os_RenameFile(tmp_real, real)) {
    os_RemoveFile(tmp_real);
    if (created && have_real) os_RemoveFile(real);
    err_Messagef("ls_SaveGame(): \"%s\" could not replace \"%s\"", tmp, path);
    return 0;
  }
  // The rename itself reaches the disk only with its folder.
  if (!sync_folder_of(real)) {
    // The new file is already in place at this point; the 0 says only that its survival of a power
    // loss is not assured.
    err_Messagef("ls_SaveGame(): the folder of \"%s\" could not be flushed to the disk", path);
    return 0;
  }
  return 1;
}
