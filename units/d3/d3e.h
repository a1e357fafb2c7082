// Scene events: per object and per universe, a slot for each event id with
// a text (a script name) and the handler that the engine calls with it.
#pragma once

#include <cstdint>

#include "vfs.h"

struct d3_Object;
struct d3_Universe;

enum {
  D3E_NONE = 0, D3E_TEST = 1, D3E_ZOOM_IN_OBJECT = 2, D3E_ZOOM_OUT_OBJECT = 3, D3E_SCENE_ENTER = 4,
  D3E_SCENE_EXIT = 5, D3E_SCENE_SUPERVISOR = 6, D3E_SLOTS = 7, D3E_TEXT = 128, D3E_NAME = 32,
};

// Called as handler(target, event id, text, 0): the target is the object, or
// the current universe for a scene event.
typedef int (*d3e_Handler)(void* target, int id, const char* text, int zero);
// Turns (target, event id, text) into the handler to store.
typedef d3e_Handler (*d3e_ResolverFn)(void* target, int id, const char* text);

struct d3e_EventSlot {
  d3e_Handler Handler;   // null = empty
  char Text[D3E_TEXT];
};
struct d3e_EventTable {
  d3e_EventSlot Slots[D3E_SLOTS];
};

struct d3e_EventId {
  char Name[D3E_NAME];
  int32_t Id;
};
extern const d3e_EventId d3e_EventIds[8];

// The resolver used by the readers; its default gives d3e_DummyHandler.
extern d3e_ResolverFn d3e_Resolver;
// Does nothing and returns 1.
int d3e_DummyHandler(void* target, int id, const char* text, int zero);
d3e_Handler d3e_DefaultResolver(void* target, int id, const char* text);

int d3e_GetEventId(const char* name);
const char* d3e_EventName(int id);
int RegisterEvent(d3_Object* object, int id, d3e_Handler handler, const char* text);
int RegisterSceneEvent(d3_Universe* universe, int id, d3e_Handler handler, const char* text);
// Writes count and the (name, text) pairs of the filled slots in id order.
int d3e_WriteEvents(t_vfs_file* file, const d3e_EventTable* table);
// Read an event list: the object's (none: read and dropped) or the current
// universe's. 1 on success; a damaged list is reported and registers nothing.
int d3e_ReadObjectEvents(t_vfs_file* file, d3_Object* object);
int d3e_ReadSceneEvents(t_vfs_file* file);
// Calls the handler of the event when the target's table holds one; the
// handler's result, or 0 when there is none.
int d3e_FireObjectEvent(d3_Object* object, int id);
int d3e_FireSceneEvent(int id);
// Frees a table and clears the pointer.
void d3e_FreeTable(d3e_EventTable** table);
