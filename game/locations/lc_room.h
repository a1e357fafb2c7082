// Making an interior show the state of its building (upgrades, furniture,
// persons, season, floor detail, sounds, the keeper's purchase script), and
// restoring the town view when the player comes back out.
#pragma once

#include <cstdint>

struct d3_Object;
struct GebaeudeInst;
struct ObjektInst;
struct sb_Bank;
struct evt_t;

// The graphics and sound options these read (the options menu sets them).
struct init_Options {
  int details = 1;        // show the detail folders of interiors
  int floor_lod = 0;      // 0 finest .. 2 coarsest floor
  int fog_plane = 0;      // per cent of fog in the town
  int sound = 1;
  int sound_volume = 100; // per cent
};
extern init_Options init_Opt;

// What the interiors and the town camera set of the scene: the texture set
// of the season, the outdoor flag, the two scene tuning values and the zoom
// of the town camera.
struct init_SceneState {
  int season_set;
  int outdoor;
  int tuning[2];
  float zoom;
  int town_floor_detail;
};
extern init_SceneState init_Scene;
// The bank the rooms' 3D and ambient samples come from (null: no sound).
extern sb_Bank* init_RoomSounds;

// The room object being set up (none while a building's own interior is
// shown) and the purchase script running in it.
extern ObjektInst* init_CurRaumObjekt;
extern evt_t* init_EinkaufsSkript;

enum { LC_MAIN_ROOM = 253, LC_FORESTRY = 30, LC_ROOM_SAMPLES = 16 };

// Prepares the interior: 1 done, 0 when its universe is not the current one
// (nothing changes), -1 for a missing building.
int init_SetupRaumDetails(GebaeudeInst* g, int room_prot);
int init_SetupRaumKontakte(GebaeudeInst* g, ObjektInst* room);
int init_PreloadRaumAnimationen(GebaeudeInst* g);
void init_VerlasseRaum();
int init_StarteEinkaufsskript(GebaeudeInst* g, ObjektInst* room);
int init_SpieleRaumSample(const char* name, int volume, int fade);
void init_StarteRaumGeraeusche(GebaeudeInst* g);
// Season of the game time: 0 spring, 1 summer, 2 autumn, 3 winter.
int init_Season();
void init_SetJahreszeit();
// The same for a given floor and season (what the current one calls).
void init_SetFloorSeason(void* floor, int season);
void init_SetSceneDetail(void* floor, int force);
// The detail mode a floor was last given (0 none yet).
int init_FloorDetail(const void* floor);
int init_UpdateStadtCamera();

// Object-tree callbacks.
void init_SetObjektTexturStufe(d3_Object* object, GebaeudeInst* g);
void init_SelectVegetationSet(d3_Object* object);
void init_SelectObjectTextureSet(d3_Object* object);
void init_StarteSfx(d3_Object* object);
void init_StoppeSfx(d3_Object* object);
void init_MarkiereTor(d3_Object* object);
void init_RaumObjektZustand(d3_Object* object);

// The worker motions preloaded when a building of a type is entered.
struct init_AnimRow {
  int32_t type;
  char motions[36][48];
};
extern const init_AnimRow init_WorkerAnims[19];
