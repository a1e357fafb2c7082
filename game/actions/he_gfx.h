// Small turning 3D icons above the buildings and scene objects that running
// actions concern. Local to each machine; they take no part in the lockstep.
#pragma once

#include <cstdint>

struct Handlung;
struct d3_Object;
struct GebaeudeInst;

enum { HE_GFX_INFOS = 64, HE_GFX_RING = 32 };

struct GfxInfo {
  int32_t id;          // HandlungId, -1 free
  Handlung* action;    // null free
  d3_Object* parent;
  d3_Object* icon;
};
extern GfxInfo he_GfxInfos[HE_GFX_INFOS];
// While 0 no icon is made and every icon is dropped at the next due run.
extern uint8_t he_GfxSwitch;

void he_ClearGfxInfos();
// The mesh of the town universe that shows a building: the one whose game
// record links the building, or, in a scene as stored, the "gb_" object
// holding its GebID; null when the building has none.
d3_Object* he_GebaeudeSceneObject(const GebaeudeInst* g);
// The icon an action shows now and the object it stands over; false when
// its type shows none, its condition does not hold or the object is missing.
bool he_GfxInfoOf(const Handlung* h, const char** icon, d3_Object** parent);
void he_UpdateGfxInfo(Handlung* h);
GfxInfo* he_CreateGfxInfo(Handlung* h, const char* icon, d3_Object* parent);
int he_CreateGfxInfoObject(GfxInfo* rec, const char* icon, d3_Object* parent);
void he_ArrangeGfxInfos(d3_Object* parent);
void he_FreeGfxInfo(GfxInfo* rec);
void he_CheckGfxInfos();
void he_FreeGfxInfosOfObject(d3_Object* object);
// Where icon j of n stands over a parent whose top centre is given: a ring
// of radius 100, or the centre itself for a single icon; y is the centre's.
void he_RingPosition(int j, int n, const float centre[3], float out[3]);
