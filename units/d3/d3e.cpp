// Scene events of objects and universes, and their lists in scene files.
#include "d3e.h"

#include <strings.h>

#include <cstring>

#include "bio.h"
#include "d3.h"
#include "err.h"
#include "mem.h"

// Keeps a table of event slots for an object or a universe, each slot pairing a handler with a
// text. Both register calls share Register, which creates the table with its first handler and
// frees it with its last, so a null Events pointer means there is nothing to fire. A scene file
// stores just names and texts; on reading, names become ids through this list and d3e_Resolver
// supplies the handlers. Firing looks up the slot by id and passes its text to the handler.
const d3e_EventId d3e_EventIds[8] = {
    {"NONE", 0},       {"TEST", 1},        {"ZOOM_IN_OBJECT", 2}, {"ZOOM_OUT_OBJECT", 3},
    {"TEST", 1},       {"SCENE_ENTER", 4}, {"SCENE_EXIT", 5},     {"SCENE_SUPERVISOR", 6},
};

int d3e_DummyHandler(void*, int, const char*, int) { return 1; }
// Gives a non-null handler, so an event read with no other resolver set still fills its slot and
// is written back by d3e_WriteEvents.
d3e_Handler d3e_DefaultResolver(void*, int, const char*) { return d3e_DummyHandler; }
d3e_ResolverFn d3e_Resolver = d3e_DefaultResolver;

namespace {

// A null handler means removal, and the text is then ignored. D3E_NONE succeeds without touching
// the table; 0 means an id out of range or a failed allocation.
int Register(d3e_EventTable** table, int id, d3e_Handler handler, const char* text, m_Tag tag) {
  if (id == D3E_NONE) return 1;
  if (id < 0 || id >= D3E_SLOTS) return 0;
  if (handler) {
    if (!*table) {
      *table = static_cast<d3e_EventTable*>(m_alloc_debug(sizeof(d3e_EventTable), tag));
      if (!*table) return 0;
    }
    d3e_EventSlot& s = (*table)->Slots[id];
    s.Handler = handler;
    if (!text) text = "";
    // Longer texts are cut to 127 characters, which leaves room for the terminator.
    size_t n = strnlen(text, D3E_TEXT - 1);
    memcpy(s.Text, text, n);
    s.Text[n] = 0;
    return 1;
  }
  if (!*table) return 1;
  (*table)->Slots[id].Handler = nullptr;
  (*table)->Slots[id].Text[0] = 0;
  // One filled slot is enough to keep the table; otherwise it goes and the owner's pointer becomes
  // null.
  for (const auto& s : (*table)->Slots)
    if (s.Handler) return 1;
  d3e_FreeTable(table);
  return 1;
}

// Reads a string of the file, cut at the field; 0 when the file ends first
// or the string is longer than any field can be.
int ReadField(t_vfs_file* file, char* out, int size) {
  char buf[1024];
  if (bio_rd_string(file, buf, sizeof(buf)) <= 0) return 0;
  size_t n = strnlen(buf, (size_t)size - 1);
  memcpy(out, buf, n);
  out[n] = 0;
  return 1;
}

struct Pending {
  int used;
  char text[D3E_TEXT];
};

// Reads the whole list first so that a damaged list registers nothing.
int ReadList(t_vfs_file* file, const char* fn, Pending out[D3E_SLOTS]) {
  memset(out, 0, sizeof(Pending) * D3E_SLOTS);
  int32_t count = -1;
  int64_t left = vfs_Remaining(file);
  // The remaining length is taken before the count is read, hence the 4 subtracted, and each pair
  // is reckoned at 2 bytes or more. With 24 bytes left, a count of 10 passes (20 against 20) and
  // 11 is refused. A negative length skips this test.
  if (bio_rd_int(file, &count) != 4 || count < 0 || (left >= 0 && (int64_t)count * 2 > left - 4)) {
    err_Messagef("%s(): damaged event list (count %d)", fn, (int)count);
    return 0;
  }
  for (int32_t i = 0; i < count; i++) {
    char name[D3E_NAME], text[D3E_TEXT];
    if (!ReadField(file, name, sizeof(name)) || !ReadField(file, text, sizeof(text))) {
      err_Messagef("%s(): event list ends inside pair %d of %d", fn, (int)i + 1, (int)count);
      return 0;
    }
    int id = d3e_GetEventId(name);
    // Names that are not in the list also give D3E_NONE, so their pairs are read and passed over.
    // When a name occurs twice, the later text wins.
    if (id == D3E_NONE) continue;
    out[id].used = 1;
    memcpy(out[id].text, text, sizeof(text));
  }
  return 1;
}

}  // namespace

int d3e_GetEventId(const char* name) {
  if (!name) return 0;
  for (const auto& e : d3e_EventIds)
    if (strcasecmp(e.Name, name) == 0) return e.Id;
  return 0;
}

// Takes the first entry with the id, so the doubled TEST entry does no harm.
const char* d3e_EventName(int id) {
  for (const auto& e : d3e_EventIds)
    if (e.Id == id) return e.Name;
  return "NONE";
}

int RegisterEvent(d3_Object* object, int id, d3e_Handler handler, const char* text) {
  if (!object) return 0;
  return Register(reinterpret_cast<d3e_EventTable**>(&object->Events), id, handler, text,
                  "d3e:RegisterEvent(eventtable)");
}

int RegisterSceneEvent(d3_Universe* universe, int id, d3e_Handler handler, const char* text) {
  if (!universe) return 0;
  return Register(reinterpret_cast<d3e_EventTable**>(&universe->Events), id, handler, text,
                  "d3e:RegisterSceneEvent(eventtable)");
}

int d3e_WriteEvents(t_vfs_file* file, const d3e_EventTable* table) {
  int count = 0;
  // The count goes ahead of the pairs, so this loop must select exactly the slots that the writing
  // loop below selects.
  if (table)
    for (int id = 1; id < D3E_SLOTS; id++) count += table->Slots[id].Handler != nullptr;
  if (bio_wr_int(file, (int32_t)count) != 4) return 0;
  if (!table) return 1;
  for (int id = 1; id < D3E_SLOTS; id++) {
    if (!table->Slots[id].Handler) continue;
    if (bio_wr_string(file, d3e_EventName(id)) <= 0 || bio_wr_string(file, table->Slots[id].Text) <= 0) return 0;
  }
  return 1;
}

int d3e_ReadObjectEvents(t_vfs_file* file, d3_Object* object) {
  Pending p[D3E_SLOTS];
  if (!ReadList(file, "d3e_ReadObjectEvents", p)) return 0;
  if (!object) return 1;
  // Slots that the list does not name keep what they had. A resolver that returns null empties its
  // slot, because Register takes that as removal.
  for (int id = 1; id < D3E_SLOTS; id++)
    if (p[id].used) RegisterEvent(object, id, d3e_Resolver(object, id, p[id].text), p[id].text);
  return 1;
}

int d3e_ReadSceneEvents(t_vfs_file* file) {
  Pending p[D3E_SLOTS];
  if (!ReadList(file, "d3e_ReadSceneEvents", p)) return 0;
  for (int id = 1; id < D3E_SLOTS; id++)
    if (p[id].used)
      RegisterSceneEvent(d3_CurUniversePtr, id, d3e_Resolver(d3_CurUniversePtr, id, p[id].text), p[id].text);
  return 1;
}

int d3e_FireObjectEvent(d3_Object* object, int id) {
  if (!object || !object->Events || id <= 0 || id >= D3E_SLOTS) return 0;
  d3e_EventSlot& s = static_cast<d3e_EventTable*>(object->Events)->Slots[id];
  if (!s.Handler) return 0;
  char text[D3E_TEXT];
  // The handler gets a copy, since it may register or remove events itself and so overwrite the
  // slot or free the table while it still reads the text.
  memcpy(text, s.Text, sizeof(text));
  return s.Handler(object, id, text, 0);
}

int d3e_FireSceneEvent(int id) {
  // A universe must be current when this is called. The pointer is held in a local so that the
  // lookup and the handler's target are the same universe.
  d3_Universe* u = d3_CurUniversePtr;
  if (!u->Events || id <= 0 || id >= D3E_SLOTS) return 0;
  d3e_EventSlot& s = static_cast<d3e_EventTable*>(u->Events)->Slots[id];
  if (!s.Handler) return 0;
  char text[D3E_TEXT];
  memcpy(text, s.Text, sizeof(text));
  return s.Handler(u, id, text, 0);
}

void d3e_FreeTable(d3e_EventTable** table) {
  if (!table || !*table) return;
  m_free(*table);
  *table = nullptr;
}
