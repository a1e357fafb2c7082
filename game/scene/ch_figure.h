// Scene figures of persons as the figure commands drive them: lookup by
// name, the action queue, gates, dummies, models and paths.
#pragma once

#include <cstdint>

// Figure action types the commands queue.
enum {
  CH_ACT_WALK_CELL = 45, CH_ACT_GET_UP = 48, CH_ACT_TO_UNIVERSE = 51, CH_ACT_SHOW = 56,
  CH_ACT_ENTER_ROOM = 57, CH_ACT_WALK_POINTS = 58,
};
// Flags of a queued walk: 2 the path search runs here, 8 follow a figure.
enum { CH_WALK_SEARCH = 2, CH_WALK_FOLLOW = 8 };

// The figure of that name ("sp_%i" with a PlayerID for a person), 0 none.
uint32_t ch_FigureByName(const char* name);
// Queues an action of a type with three values; the target name, target
// position, callback name and follow name are optional. The action's handle,
// 0 when the queue is full or the figure unknown.
uint32_t ch_AddAction(uint32_t figure, int type, int32_t a, int32_t b, int32_t c,
                      const char* target_name, const float* target_pos, const char* callback,
                      int flags, const char* follow);
// Empties the figure's queue (a sitting figure stands up); non-zero on success.
int ch_StopActions(uint32_t figure);
int ch_SetPos(uint32_t figure, const float pos[3]);
int ch_PlayAnimation(uint32_t figure, const char* motion, int loops);
// Queues getting up with the motion when the figure sits.
int ch_GetUp(uint32_t figure, const char* motion);
// Whether the named dummy (object kinds mask 352) exists in a universe: 1
// yes, 0 no, -1 when it cannot be told.
int ch_FindDummy(int universe, const char* name);
// Queues the walk to a dummy of a universe, its action labelled; non-zero on success.
int ch_WalkToDummy(uint32_t figure, int universe, const char* dummy, const char* label);
// Queues the use of a gate between rooms or buildings; a null `from` is the
// gate of the room the figure stands in (or of the main room). Non-zero on
// success.
int ch_UseGate(uint32_t figure, const char* from, const char* to, int universe, int32_t geb_id,
               int32_t room_id, const char* callback);
// Whether a universe may not be entered now (its busy byte): 1 busy, 0 free,
// -1 when it cannot be told.
int ch_UniverseBusy(int universe);
// The world position of a named dummy of a building's scene object; 0 when
// there is no such dummy.
int ch_GetDummyWorldPos(uint32_t scene_obj, const char* dummy, float out[3]);
// Replaces the figure's mesh by one made from the model name; non-zero on success.
int ch_ChangeModel(uint32_t figure, const char* model);
// Stops the script the figure runs, if any.
int ch_StopScript(uint32_t figure);
// The type of the action the figure runs, -1 none.
int ch_GetCurrentActionType(uint32_t figure);
// Stores up to n path points of the running walk-along-points action from
// index on and sets its point count; non-zero on success. The callee keeps
// within its path buffer.
int ch_SetPathPoints(uint32_t figure, int32_t index, int32_t count, const uint16_t* points, int n);
// Picks the figure's texture set for a universe other than the town.
int ch_SelectFigureTextureSet(uint32_t figure, int universe);
// The route of a figure to a building or room (leaving its building through
// gates and transporters, walking in the town, entering the target); every
// queued action carries the callback name. Non-zero on success.
int ch_RouteToBuilding(uint32_t figure, int32_t target_geb, int32_t room_id, int no_room,
                       const char* dummy, const char* callback);
