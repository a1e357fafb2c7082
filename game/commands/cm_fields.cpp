// Field patches (commands 22 add, 23 set), desire deltas (24), bits (25) and
// float add (26): the generic way to change fields of game records on every
// machine. Offsets address the packed records of the game model, so their
// layouts are part of the protocol.
#include <cmath>
#include <cstring>
#include <span>

#include "cm.h"
#include "cm_exec_table.h"
#include "err.h"
#include "gm.h"

enum { CMD_ADD_FIELDS = 22, CMD_SET_FIELDS = 23, CMD_ADD_FLOATS = 24, CMD_SET_BITS = 25,
       CMD_ADD_FLOAT = 26, DESIRES = 14, DESIRE_LIMIT_OFS = 144, DESIRE_STRIDE = 12,
       PERSON_FLAGS = 456, SPOUSE_BIT = 0x800000 };

// ------------------------------------------------------- record access

unsigned char* cm_TargetRecord(int32_t id, int* size, int* kind) {
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  // A family record has an id range of its own.
  if (Dynastie* d = gm_FamilyFromPatchId(id)) {
    *kind = GM_FOUND_FAMILY;
    *size = sizeof *d;
    return reinterpret_cast<unsigned char*>(d);
  }
  int k = gm_FindById(&g, &o, &p, id);
  *kind = k;
  if (k == GM_FOUND_GEBAEUDE && g) return *size = sizeof *g, reinterpret_cast<unsigned char*>(g);
  if (k == GM_FOUND_OBJEKT && o) return *size = sizeof *o, reinterpret_cast<unsigned char*>(o);
  if (k == GM_FOUND_PLAYER && p) return *size = sizeof *p, reinterpret_cast<unsigned char*>(p);
  *kind = GM_FOUND_NONE;
  *size = 0;
  return nullptr;
}

// What a guarded field holds, and so which values a patch may give it.
enum GuardRef {
  REF_NEVER,     // table indices, list links, scene handles: never patched
  REF_BUILDING,  // a building handle: 0 none, or a live building
  REF_SLOT,      // a person slot: 0xFFFF none, or a used slot
};
struct Guarded {
  int offset, bytes;
  GuardRef ref;
};
#define GUARD(T, f, r) Guarded{static_cast<int>(offsetof(T, f)), static_cast<int>(sizeof(T::f)), r}
// Fields that hold table indices, list links or scene handles: a patch that
// could point them anywhere would let one command reach outside the tables.
// Links to buildings and persons may be patched whole, to none or to a live
// record (a worker is dismissed by setting the workplace to none); list
// links and prototypes change only through their own commands.
static const Guarded kGebGuards[] = {
    GUARD(GebaeudeInst, Prot, REF_NEVER),        GUARD(GebaeudeInst, Owner, REF_SLOT),
    GUARD(GebaeudeInst, Occupant, REF_SLOT),     GUARD(GebaeudeInst, Hauptraum, REF_NEVER),
    GUARD(GebaeudeInst, Child, REF_NEVER),       GUARD(GebaeudeInst, SceneObj, REF_NEVER)};
static const Guarded kObjGuards[] = {GUARD(ObjektInst, ObjProt, REF_NEVER), GUARD(ObjektInst, Child, REF_NEVER),
                                     GUARD(ObjektInst, Figur, REF_NEVER), GUARD(ObjektInst, Next, REF_NEVER)};
// A person keeps its id: every link and lookup names the person by it.
static const Guarded kPlayerGuards[] = {
    GUARD(PlayerRecord, PlayerID, REF_NEVER),      GUARD(PlayerRecord, Slot, REF_NEVER),
    GUARD(PlayerRecord, Arbeitsplatz, REF_BUILDING), GUARD(PlayerRecord, Wohnung, REF_BUILDING),
    GUARD(PlayerRecord, Child, REF_NEVER),         GUARD(PlayerRecord, Figur, REF_NEVER)};
// A family keeps its number: the persons name it by that.
static const Guarded kFamilyGuards[] = {GUARD(Dynastie, Number, REF_NEVER)};
#undef GUARD

enum { MAX_RECORD = sizeof(PlayerRecord) };
static_assert(sizeof(GebaeudeInst) <= MAX_RECORD && sizeof(ObjektInst) <= MAX_RECORD &&
              sizeof(Dynastie) <= MAX_RECORD);

static int record_size(int kind) {
  return kind == GM_FOUND_GEBAEUDE ? (int)sizeof(GebaeudeInst)
         : kind == GM_FOUND_OBJEKT ? (int)sizeof(ObjektInst)
         : kind == GM_FOUND_PLAYER ? (int)sizeof(PlayerRecord)
         : kind == GM_FOUND_FAMILY ? (int)sizeof(Dynastie) : 0;
}

static std::span<const Guarded> guards_of(int kind) {
  if (kind == GM_FOUND_GEBAEUDE) return kGebGuards;
  if (kind == GM_FOUND_OBJEKT) return kObjGuards;
  if (kind == GM_FOUND_FAMILY) return kFamilyGuards;
  return kPlayerGuards;
}

// Offsets of commands 25 and 26 are int32 from the wire: compared so that
// none can overflow.
static bool inside(int kind, int offset, int bytes) {
  int size = record_size(kind);
  return offset >= 0 && bytes > 0 && bytes <= size && offset <= size - bytes;
}

bool cm_FieldWritable(int kind, int offset, int bytes) {
  if (!inside(kind, offset, bytes)) return false;
  for (const Guarded& f : guards_of(kind))
    if (offset < f.offset + f.bytes && f.offset < offset + bytes) return false;
  return true;
}

static bool resolves(GuardRef ref, uint32_t v) {
  if (ref == REF_BUILDING) {
    if (v == 0) return true;
    const GebaeudeInst* g = gm_GebFromHandle(v);
    return g && g->Prot;
  }
  if (ref == REF_SLOT) return v == GM_NO_SLOT || (v < GM_PLAYERS && gm_Players[v].Slot == v);
  return false;
}

// Whether one element of an entry may give the field at offset the value v:
// inside the record, and on a guarded field only when it covers that whole
// field and v names none or a live record of the field's table.
static bool element_writable(int kind, int offset, int width, uint32_t v) {
  if (!inside(kind, offset, width)) return false;
  for (const Guarded& f : guards_of(kind)) {
    if (!(offset < f.offset + f.bytes && f.offset < offset + width)) continue;
    if (f.ref == REF_NEVER || f.offset != offset || f.bytes != width || !resolves(f.ref, v)) return false;
  }
  return true;
}

static uint32_t read_field(const unsigned char* p, int width) {
  uint32_t v = 0;
  memcpy(&v, p, static_cast<size_t>(width));  // little-endian host
  return v;
}
static void write_field(unsigned char* p, int width, uint32_t v) { memcpy(p, &v, static_cast<size_t>(width)); }

// ------------------------------------------------------------ builders

static struct {
  int32_t id;
  int kind;
  unsigned char* record;
  uint8_t n;
  uint8_t entries[NT_PATCH_BYTES];
  int used;
} s_patch;

static struct {
  int32_t id;
  uint8_t n;
  uint8_t entries[NT_PATCH_BYTES];
  int used;
} s_desires;

void* cm_BeginFieldPatch(void* record, int32_t id) {
  s_patch.id = id;
  s_patch.n = 0;
  s_patch.used = 0;
  s_patch.record = nullptr;
  int size = 0;
  unsigned char* found = cm_TargetRecord(id, &size, &s_patch.kind);
  if (!found) return nullptr;
  // The record given stands for the target only when it is the one found.
  s_patch.record = found;
  return record ? record : found;
}

enum EntryMode { ENTRY_SET, ENTRY_INCREMENT, ENTRY_DELTA };

static int add_entry(const char* fn, int width, int count, int offset, const void* values, EntryMode mode) {
  if (width != 1 && width != 2 && width != 4) {
    err_Messagef("%s(): width %i is not 1, 2 or 4", fn, width);
    return 1;
  }
  if (count < 1 || count > 255 || offset < 0 || offset > 0xFFFF || !values) {
    err_Messagef("%s(): count %i or offset %i out of range", fn, count, offset);
    return 1;
  }
  int bytes = width * count;
  if (s_patch.used + 4 + bytes > NT_PATCH_BYTES || s_patch.n == 255) return 1;
  if (s_patch.kind != GM_FOUND_NONE && !inside(s_patch.kind, offset, bytes)) {
    err_Messagef("%s(): field %i of %i bytes is outside the record", fn, offset, bytes);
    return 1;
  }
  const unsigned char* v = static_cast<const unsigned char*>(values);
  // Each element is judged by the value its field will take.
  for (int i = 0; s_patch.kind != GM_FOUND_NONE && i < count; ++i) {
    int at = offset + i * width;
    uint32_t x = read_field(v + i * width, width);
    if (mode == ENTRY_INCREMENT) x += read_field(s_patch.record + at, width);
    if (width < 4) x &= (1u << (8 * width)) - 1;
    if (!element_writable(s_patch.kind, at, width, x)) {
      err_Messagef("%s(): field %i of %i bytes is a handle that the value %u does not name", fn, at, width, x);
      return 1;
    }
  }
  if (mode == ENTRY_DELTA && !s_patch.record) {
    err_Messagef("%s(): no record to take the current values from", fn);
    return 1;
  }
  uint8_t* e = s_patch.entries + s_patch.used;
  e[0] = static_cast<uint8_t>(width);
  e[1] = static_cast<uint8_t>(count);
  nt_SetU16(e + 2, static_cast<uint16_t>(offset));
  for (int i = 0; i < count; ++i) {
    uint32_t x = read_field(v + i * width, width);
    if (mode == ENTRY_DELTA) x -= read_field(s_patch.record + offset + i * width, width);
    write_field(e + 4 + i * width, width, x);
  }
  s_patch.used += 4 + bytes;
  s_patch.n++;
  return 0;
}

int cm_AddFieldDelta(int width, int count, int offset, const void* new_values) {
  return add_entry("cm_AddFieldDelta", width, count, offset, new_values, ENTRY_DELTA);
}
int cm_AddFieldIncrement(int width, int count, int offset, const void* increments) {
  return add_entry("cm_AddFieldIncrement", width, count, offset, increments, ENTRY_INCREMENT);
}
int cm_AddFieldSet(int width, int count, int offset, const void* values) {
  return add_entry("cm_AddFieldSet", width, count, offset, values, ENTRY_SET);
}

static int post_patch(int id) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = static_cast<uint8_t>(id);
  cm_SetI32(&c, 16, s_patch.id);
  c.Body[4] = s_patch.n;
  memcpy(c.Body + 5, s_patch.entries, static_cast<size_t>(s_patch.used));
  return cm_PostCommand(&c);
}
int cm_RequestAddFields() { return post_patch(CMD_ADD_FIELDS); }
int cm_RequestSetFields() { return post_patch(CMD_SET_FIELDS); }

void cm_BeginDesireDeltas(const PlayerRecord* p) {
  s_desires.id = p ? p->PlayerID : -1;
  s_desires.n = 0;
  s_desires.used = 0;
}

int cm_AddDesireDelta(int index, float delta) {
  if (index < 0 || index >= DESIRES || s_desires.used + 5 > NT_PATCH_BYTES) return 1;
  uint8_t* e = s_desires.entries + s_desires.used;
  e[0] = static_cast<uint8_t>(index);
  memcpy(e + 1, &delta, 4);
  s_desires.used += 5;
  s_desires.n++;
  return 0;
}

int cm_RequestAddFloats() {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = CMD_ADD_FLOATS;
  cm_SetI32(&c, 16, s_desires.id);
  c.Body[4] = s_desires.n;
  memcpy(c.Body + 5, s_desires.entries, static_cast<size_t>(s_desires.used));
  return cm_PostCommand(&c);
}

int cm_RequestSetFieldBits(int32_t id, int offset, int width, int32_t set_bits, int32_t clear_bits) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = CMD_SET_BITS;
  cm_SetI32(&c, 16, id);
  cm_SetI32(&c, 20, offset);
  cm_SetI32(&c, 24, width);
  cm_SetI32(&c, 28, set_bits);
  cm_SetI32(&c, 32, clear_bits);
  return cm_PostCommand(&c);
}

int cm_RequestAddFieldFloat(int32_t id, int offset, float value) {
  cm_Command c;
  memset(&c, 0, sizeof c);
  c.Id = CMD_ADD_FLOAT;
  cm_SetI32(&c, 16, id);
  cm_SetI32(&c, 20, offset);
  int32_t bits;
  memcpy(&bits, &value, 4);
  cm_SetI32(&c, 24, bits);
  return cm_PostCommand(&c);
}

// ----------------------------------------------------------- executors

// Entries of 4 head bytes and no values are the most one record can hold.
enum { MAX_ENTRIES = (NT_MAX_MESSAGE - 21) / 4 + 1 };

struct PatchEntry {
  int width, count, offset;
  const uint8_t* values;
};

// Reads every entry of a patch and applies it to a copy of the target
// record, checking each written field by the value it ends with; false
// rejects the whole command and leaves the record as it was.
static bool apply_patch(const cm_Command* cmd, int kind, const unsigned char* rec, unsigned char* copy,
                        PatchEntry* out, int* n_out) {
  const uint8_t* r = cm_Bytes(cmd);
  int length = cm_GetCommandSize(cmd);
  int n = r[20];
  if (length < 0) {
    err_Messagef("cm_ExecFieldPatch(): command %u has entries beyond the record", cmd->Id);
    return false;
  }
  if (n > MAX_ENTRIES) return false;
  memcpy(copy, rec, static_cast<size_t>(record_size(kind)));
  bool add = cmd->Id == CMD_ADD_FIELDS;
  int pos = 21;
  for (int i = 0; i < n; ++i) {
    PatchEntry e{r[pos], r[pos + 1], nt_GetU16(r + pos + 2), r + pos + 4};
    if (e.width != 1 && e.width != 2 && e.width != 4) {
      err_Messagef("cm_ExecFieldPatch(): entry %i has the width %i", i, e.width);
      return false;
    }
    if (e.count && !inside(kind, e.offset, e.width * e.count)) {
      err_Messagef("cm_ExecFieldPatch(): entry %i writes %i bytes at %i outside the record", i,
                   e.width * e.count, e.offset);
      return false;
    }
    for (int k = 0; k < e.count; ++k) {
      int at = e.offset + k * e.width;
      uint32_t v = read_field(e.values + k * e.width, e.width);
      if (add) v += read_field(copy + at, e.width);
      if (e.width < 4) v &= (1u << (8 * e.width)) - 1;
      if (!element_writable(kind, at, e.width, v)) {
        err_Messagef("cm_ExecFieldPatch(): entry %i gives the handle at %i the value %u, which names no live record",
                     i, at, v);
        return false;
      }
      write_field(copy + at, e.width, v);
    }
    out[i] = e;
    pos += 4 + e.width * e.count;
  }
  *n_out = n;
  return true;
}

static int exec_patch(cm_Command* cmd, cm_RequestState* st) {
  int32_t id = cm_ResolveField(cmd, 16);
  int size, kind;
  unsigned char* rec = cm_TargetRecord(id, &size, &kind);
  if (!rec) return 1;
  PatchEntry entries[MAX_ENTRIES];
  unsigned char copy[MAX_RECORD];
  int n = 0;
  if (!apply_patch(cmd, kind, rec, copy, entries, &n)) return 1;
  memcpy(rec, copy, static_cast<size_t>(size));
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

static int exec_add_floats(cm_Command* cmd, cm_RequestState* st) {
  int32_t id = cm_ResolveField(cmd, 16);
  PlayerRecord* p = gm_GetPlayerById(id);
  int n = cmd->Body[4];
  if (!p || cm_GetCommandSize(cmd) < 0) return 1;
  const uint8_t* e = cmd->Body + 5;
  for (int i = 0; i < n; ++i) {
    float d;
    memcpy(&d, e + 5 * i + 1, 4);
    if (e[5 * i] >= DESIRES || !std::isfinite(d)) {
      err_Messagef("cm_ExecAddFloats(): entry %i has desire %u and delta %g", i, e[5 * i], (double)d);
      return 1;
    }
  }
  unsigned char* base = reinterpret_cast<unsigned char*>(p);
  for (int i = 0; i < n; ++i) {
    float d, v;
    memcpy(&d, e + 5 * i + 1, 4);
    unsigned char* f = base + DESIRE_LIMIT_OFS + DESIRE_STRIDE * e[5 * i];
    memcpy(&v, f, 4);
    v += d;
    v = v < 0.0f ? 0.0f : v > 1000.0f ? 1000.0f : v;
    memcpy(f, &v, 4);
  }
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

static int exec_set_bits(cm_Command* cmd, cm_RequestState* st) {
  int32_t id = cm_ResolveField(cmd, 16);
  int size, kind;
  unsigned char* rec = cm_TargetRecord(id, &size, &kind);
  int32_t offset = cm_GetI32(cmd, 20), width = cm_GetI32(cmd, 24);
  if (!rec) return 1;
  if ((width != 1 && width != 2 && width != 4) || !cm_FieldWritable(kind, offset, width)) {
    err_Messagef("cm_ExecSetFieldBits(): field %i of width %i outside the record or a handle", offset, width);
    return 1;
  }
  uint32_t set = static_cast<uint32_t>(cm_GetI32(cmd, 28)), clear = static_cast<uint32_t>(cm_GetI32(cmd, 32));
  write_field(rec + offset, width, (read_field(rec + offset, width) & ~clear) | set);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

static int exec_add_float(cm_Command* cmd, cm_RequestState* st) {
  int32_t id = cm_ResolveField(cmd, 16);
  int size, kind;
  unsigned char* rec = cm_TargetRecord(id, &size, &kind);
  int32_t offset = cm_GetI32(cmd, 20);
  float d = cm_GetF32(cmd, 24), v;
  if (!rec) return 1;
  if (!cm_FieldWritable(kind, offset, 4) || !std::isfinite(d)) {
    err_Messagef("cm_ExecAddFieldFloat(): field %i outside the record or a handle, or value %g", offset, (double)d);
    return 1;
  }
  memcpy(&v, rec + offset, 4);
  v += d;
  memcpy(rec + offset, &v, 4);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// -------------------------------------------------------------- checks

static int check_patch_add(cm_Command* cmd, cm_RequestState*) {
  int32_t id = cm_GetI32(cmd, 16);
  if (cm_IsPlaceholder(id)) return 0;
  int size, kind;
  unsigned char* rec = cm_TargetRecord(id, &size, &kind);
  if (!rec) return 1;
  PatchEntry entries[MAX_ENTRIES];
  unsigned char copy[MAX_RECORD];
  int n = 0;
  if (!apply_patch(cmd, kind, rec, copy, entries, &n)) return 1;
  if (kind != GM_FOUND_PLAYER) return 0;
  const PlayerRecord* p = reinterpret_cast<const PlayerRecord*>(rec);
  enum { ID_OFS = offsetof(PlayerRecord, PlayerID), SPOUSE_OFS = offsetof(PlayerRecord, Spouse) };
  for (int i = 0; i < n; ++i) {
    const PatchEntry& e = entries[i];
    int bytes = e.width * e.count;
    if (e.offset < ID_OFS + 4 && ID_OFS < e.offset + bytes) return 1;
    // An entry without values writes nothing; its "first value" would be
    // bytes behind the message, which differ from machine to machine.
    if (e.offset == SPOUSE_OFS && e.count > 0) {
      if (e.width != 4) return 1;
      int32_t to = static_cast<int32_t>(static_cast<uint32_t>(p->Spouse) + read_field(e.values, 4));
      const PlayerRecord* s = gm_GetPlayerById(to);
      if (!s || (s->Spouse != -1 && s->Spouse != p->PlayerID)) return 1;
    }
  }
  return 0;
}

static int check_set_bits(cm_Command* cmd, cm_RequestState*) {
  int32_t id = cm_GetI32(cmd, 16);
  if (cm_IsPlaceholder(id)) return 0;
  int size, kind;
  unsigned char* rec = cm_TargetRecord(id, &size, &kind);
  if (!rec) return 1;
  if (kind == GM_FOUND_PLAYER && cm_GetI32(cmd, 20) == PERSON_FLAGS &&
      (cm_GetI32(cmd, 28) & SPOUSE_BIT) &&
      (reinterpret_cast<const PlayerRecord*>(rec)->Flags456 & SPOUSE_BIT))
    return 1;
  return 0;
}

void cm_RegisterFieldCommands() {
  cm_SetExecutor(CMD_ADD_FIELDS, exec_patch);
  cm_SetExecutor(CMD_SET_FIELDS, exec_patch);
  cm_SetExecutor(CMD_ADD_FLOATS, exec_add_floats);
  cm_SetExecutor(CMD_SET_BITS, exec_set_bits);
  cm_SetExecutor(CMD_ADD_FLOAT, exec_add_float);
  cm_SetCheck(CMD_ADD_FIELDS, check_patch_add);
  cm_SetCheck(CMD_SET_BITS, check_set_bits);
}
