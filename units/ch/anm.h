// Ambient animals of the town: dogs and cats that come out of house doors,
// farm animals at their dummies. They are ordinary figures with a small
// update of their own: stand, bark or graze, wander near where they
// appeared, fade in, and go again after a fixed lifetime, when out of
// sight, in winter, or when the detail setting is lowered.
//
// Everything here runs once per frame on each machine by itself, so it
// draws from the machine's own random generator, never from the shared one.
#pragma once

#include <cstdint>

struct ch_t;

enum { ANM_SLOTS = 32, ANM_LIFETIME = 4200 };
enum { ANM_DOG = 0, ANM_CAT = 1, ANM_BIRD = 2, ANM_COW = 3, ANM_SHEEP = 4, ANM_CHICK = 5, ANM_PIG = 6, ANM_HORSE = 7 };

struct AnimalSlot {
  ch_t* Figure;      // null = free slot
  int32_t Type;      // ANM_*
  uint8_t Remove;    // remove as soon as allowed
  float Home[3];     // where it appeared; its wanders are chosen round it
  int32_t Born;      // tick at which the slot was taken
};

// The town's services the animals need; the game installs them. Without a
// door service no dog or cat appears; without a season service the season
// counts as unknown (never winter) and that is reported once.
struct anm_Services {
  int (*Season)();                    // 3 = winter
  int (*FindDoor)(float position[3]); // a random house door; 0 none
};
extern anm_Services anm_Town;
// The graphics option "details": 0 no animals, 1 up to 16, 2 up to 32.
extern int anm_Details;

extern AnimalSlot* anm_Animals;
extern int anm_Count;

int anm_Init();
void anm_Free();
void anm_Update();
AnimalSlot* anm_NewAnimal();
void anm_DeleteAnimal(AnimalSlot* slot);
void anm_SpawnDog(AnimalSlot* slot);
void anm_SpawnCat(AnimalSlot* slot);
void anm_SpawnCow(AnimalSlot* slot);
void anm_SpawnSheep(AnimalSlot* slot);
void anm_SpawnFarmAnimal(AnimalSlot* slot, int type);
int anm_FindDoor(float position[3]);
struct d3_Object;
d3_Object* anm_FindDummy(const char* name);
int anm_PickWanderCells(const float home[3], int count, float positions[][3]);
void anm_UpdateCat(AnimalSlot* slot);
void anm_UpdateSheep(AnimalSlot* slot);
