// Walking: the steps of the walk actions (a found path thinned to
// waypoints, walked leg by leg by the root motion of the walking motion),
// footsteps, re-plans round other figures, following, and walks to
// dummies. The handlers and the supermap lookups the queue uses are
// declared with the figures in ch.h.
#pragma once

#include <cstdint>

#include "ch.h"
#include "ch_path.h"
#include "ch_walkmap.h"

struct sb_Bank;

// The footstep sample bank (loaded by the shell), the sample played in
// universes without a floor (initially "normal_s"; names of 96 characters
// or more are refused), and the walking speed factor of town figures.
extern sb_Bank* ch_StepSampleBank;
extern char ch_StepSampleName[96];
extern float ch_WalkSpeed;
// Sets ch_StepSampleName; 0 (and the old name kept) for null or a name
// that does not fit.
int ch_SetStepSampleName(const char* name);

// Sends a figure's next waypoints to the other machines (walks with
// CH_WF_SEND). The command layer above the figures installs it; without it
// such walks report that their path cannot be sent.
extern int (*ch_SendPath)(ch_t* figure);

int ch_ThinPath(ch_t* figure, const ch_PathList* list, uint8_t* waypoints, d3_Supermap* map);
int ch_StartWalk(ch_Action* entry, d3_Supermap* map);
// Without a display no motion carries a figure along its path: the walk at
// the head of the figure's queue ends on its goal at once, where the shown
// game ends it on arrival (an exact target, else the free cell found near
// the goal); a walk that finds no path fails as it would. 1 when the head
// was a walk, now gone.
int ch_EndWalkAtGoal(ch_t* figure);
int ch_StartWalkMotion(ch_Action* entry, d3_Supermap* map);
int ch_WalkStep(ch_Action* entry, d3_Supermap* map);
void ch_WalkOnPathRotation(ch_Action* entry);
int ch_WalkSnapToFloor(ch_Action* entry);
void ch_PlayFootstep(ch_Action* entry, int ground);
// Up to 16 other visible figures of the same universe and building within
// 300 units in every coordinate.
int ch_FindNearbyWalkers(ch_t* figure, ch_t** list);
// 0 nothing to do, -1 no way round (wait), -2 already where the re-plan
// leads (end the walk), else the number of new waypoints.
int GetNewPath(ch_t* figure, int count, ch_t** others);
int ch_RepathFollow(ch_Action* entry);
ch_Action* ch_WalkToDummy(ch_t* figure, d3_Object* dummy);
ch_Action* ch_WalkToDummyRotate(ch_t* figure, d3_Object* dummy);
d3_Object* ch_GetRandomWalkDummy();
// The position of waypoint i of a walk entry on the map; false when the
// walk has no such waypoint.
bool ch_WaypointPosition(ch_Action* entry, d3_Supermap* map, int i, float out[3]);
