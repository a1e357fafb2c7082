// The interiors of buildings and rooms: which of the scene engine's
// universes holds which interior, loading one on demand, tracing a scene
// object back to the prototype it stands for, and the lighting presets.
#pragma once

#include <cstdint>

#include "d3_scene.h"

struct d3_Object;
struct GebaeudeInst;
struct ObjektInst;

// One signed byte per building type (0..71) and per room type (96 + object
// prototype): the universe holding its interior, -1 none, -2 the kind has
// no interior scene.
enum {
  LC_UNIVERSE_TAB = 827, LC_ROOM_BASE = 96,
  LC_NO_UNIVERSE = -1, LC_NO_INTERIOR = -2,
};
typedef int8_t UniverseTabelle[LC_UNIVERSE_TAB];
extern UniverseTabelle init_UniverseTab;

// High byte of a scene object's owner tag: what the object stands for.
enum : uint32_t {
  LC_TAG_ROOM = 0x01000000u, LC_TAG_BUILDING = 0x02000000u, LC_TAG_FIGURE = 0x03000000u,
  LC_TAG_KIND = 0xFF000000u, LC_TAG_INDEX = 0x00FFFFFFu,
};
// The object prototype (room type) or building prototype a tag names, -1
// when the tag names none of that kind.
int init_TagRoomType(uint32_t tag);
int init_TagBuildingType(uint32_t tag);

// The table entry of a room type or building type, checked against the
// table: -1 for a type outside it.
int init_RoomEntry(int room_type);
int init_BuildingEntry(int building_type);

// What the shell lends to a scene load: a fade before it and the loading
// screen's progress while it runs, the game clock paused around it in
// quick-start games. Null members do nothing.
struct init_LoadHooks {
  // Runs the fade; true when the load should report its progress.
  bool (*fade)(bool building_not_assigned);
  d3_ProgressFn progress;
  void (*pause_clock)(bool pause);
};
extern init_LoadHooks init_Hooks;

void init_LoadObjektScene(int room_type);
void init_LoadGebaeudeScene(int building_type);

// 1 when the name matched a prototype, else 0.
int init_NameSceneObject(d3_Object* object, void* record, int kind);
int init_ParseObjectName(d3_Object* object);
void init_OnObjectDestroyed(d3_Object* object);
// Loads "scenes/*stadt_<city>.ed3" into the current universe; false when it
// could not be loaded.
bool init_LoadStadtScene(const char* city);
void init_AdjustSceneLights(d3_Object* object);

// The eleven light-model constants the mesh lighting reads: three colour
// scales (red, green, blue), then eight attenuation constants.
extern float init_LightModel[11];
void init_LightPresetA();
void init_LightPresetB();

// Scene objects as the game records keep them: a 32-bit handle (0 none).
// A handle lives until the object is destroyed.
uint32_t init_SceneHandle(d3_Object* object);
d3_Object* init_SceneObject(uint32_t handle);
void init_ForgetSceneHandle(d3_Object* object);
// The 3D object linked with an object instance (0 none).
extern uint32_t init_ObjektScene[];
uint32_t init_GetObjektSceneHandle(const ObjektInst* o);
void init_SetObjektSceneHandle(const ObjektInst* o, uint32_t handle);
