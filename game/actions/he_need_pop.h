// The recurring town actions a new game starts once: immigration, the bard,
// the politicians and the church services. Each returns 1 when started.
#pragma once

int he_SpawnSimEinwanderung();
int he_SpawnBarde();
int he_SpawnSimPolitiker();
int he_SpawnGottesdienste();

// The action that watches a player's running mission.
enum { HE_MISSION_SUPERVISOR = 76 };
