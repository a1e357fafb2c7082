// The walk actions: plan a path, start the walking motion and let its root
// motion carry the mesh from waypoint to waypoint (each waypoint is the stop
// target of the motion's slot), turning smoothly and following the ground.
#include "ch_walk.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3_anim.h"
#include "d3_render.h"
#include "d3fl.h"
#include "err.h"
#include "sb.h"
#include "tb.h"

#include "d3snd.h"

// Runs a figure's walk as a queue entry that is called again and again until it removes itself.
// ch_Walk plans its own route through ch_StartWalk, while ch_WalkOnPath follows points that are
// filled into its list over time. Both then start one looping motion, settle the mesh on the
// ground, move the stop target along the waypoint list, turn the mesh and set the speed, in that
// order. The D3M_ATTARGET bit of the motion slot is the signal between these steps: while it is
// clear the current leg goes on. Once EndWalk has run, the entry must not be used again, so
// callers return at once.
sb_Bank* ch_StepSampleBank;
// Used for figures whose universe has no floor; elsewhere ch_PlayFootstep picks the sample from
// the ground type.
char ch_StepSampleName[96] = "normal_s";
float ch_WalkSpeed = 0.25f;
// Called by ch_WalkStep after each new waypoint of a walk flagged CH_WF_SEND. While it is null the
// walk still goes on and an error message is written.
int (*ch_SendPath)(ch_t* figure);

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831853f;
// Pauses in update ticks, counted from WaitSince: kWaitTicks holds for ch_Walk, kPathWaitTicks for
// ch_WalkOnPath.
enum { kWaitTicks = 225, kPathWaitTicks = 200 };

// Gets the index by pointer distance from the start of d3_Universes. A null figure, a null
// universe or a pointer outside the table gives -1, which then fails the comparison with the
// universe stored in the action.
int UniverseIndex(const ch_t* f) {
  if (!f || !f->Universe) return -1;
  long i = f->Universe - d3_Universes;
  return i >= 0 && i < D3_UNIVERSES ? (int)i : -1;
}

bool HasFloor(const ch_t* f) { return f && f->Universe && f->Universe->Floor; }
void* FloorOf(const ch_t* f) {
  if (!f || !f->Universe) return nullptr;
  // For the current universe d3_CurFloor takes precedence over the universe's own floor, which is
  // the fallback.
  return f->Universe == d3_CurUniversePtr && d3_CurFloor ? d3_CurFloor : f->Universe->Floor;
}

bool IsHorse(const ch_t* f) { return f->Kind & CH_KIND_HORSE; }
bool IsFast(const ch_t* f) { return f->Kind & CH_KIND_FAST; }

// StepX may be negative, so its size is taken. A missing map or a zero step gives 1, which lets
// callers divide by the result.
float CellSize(const d3_Supermap* map) {
  float s = map ? std::fabs(map->StepX) : 0.0f;
  return s > 0 ? s : 1.0f;
}

// Distances on the ground: the waypoints carry the supermap's coarse
// heights, the mesh the floor's.
float GroundDistance(const float a[3], const float b[3]) { return std::hypot(a[0] - b[0], a[2] - b[2]); }

// Tests each axis by itself instead of the true distance: with a limit of 5, an offset of 4 on
// both X and Z is not far, although the distance is about 5.7.
bool FarInSomeCoordinate(const float a[3], const float b[3], float limit, bool with_height) {
  return std::fabs(a[0] - b[0]) > limit || std::fabs(a[2] - b[2]) > limit ||
         (with_height && std::fabs(a[1] - b[1]) > limit);
}

d3_ModelSlot* Level(ch_t* f) { return f && f->Mesh ? f->Mesh->Model : nullptr; }

// Clears the motion pointers as well as stopping the animation, because a null Motion is what
// makes ch_Walk and ch_WalkOnPath start a new walking motion.
void StopAllMotions(ch_t* f) {
  if (f->NextMotion) {
    d3_ReleaseAnimStream(f->NextMotion, 0);
    f->NextMotion = nullptr;
  }
  ch_EndBlend(f);
  d3_StopMorphAnim(Level(f), nullptr);
  f->Motion = nullptr;
  f->Blend = nullptr;
}

void ClearEncounters(ch_t* f) { memset(f->Encounters, 0, sizeof f->Encounters); }

// The waypoint list is freed while the entry still holds its handle; removing the entry first
// would leave nothing to free it by.
void EndWalk(ch_Action* e) {
  ch_FreeWaypoints(e);
  e->WayCount = 0;
  ch_RemoveAction(e);
}

bool FigureCell(ch_t* f, d3_Supermap* map, int* c, int* r) {
  return f->Mesh && d3sm_3D2SuperMap(map, f->Mesh->Position, c, r, nullptr);
}

// Keeps a cell off the outermost ring of the map: with Size 100, columns and rows end up between 1
// and 98.
void ClampInner(const d3_Supermap* map, int* c, int* r) {
  const int n = map->Size;
  if (*c < 1) *c = 1;
  if (*r < 1) *r = 1;
  if (*c > n - 2) *c = n - 2;
  if (*r > n - 2) *r = n - 2;
}

// A slot that walks towards its stop target again.
void RunSlot(d3_MorphSlot* m) {
  if (!m) return;
  // D3M_ATTARGET and D3A_FINISHED are cleared together, since either one left over would mark the
  // new leg as already ended.
  m->Control = (uint8_t)((m->Control | D3M_RUNNING | D3M_STOPATTARGET) & ~D3M_ATTARGET);
  m->Mode &= ~(uint32_t)D3A_FINISHED;
}

// The horse test comes first, so a figure with both kinds gets the horse values. An ordinary
// figure has 15 on the way and 8 on the last leg; with a floor these become 45 and 24.
float LegTolerance(const ch_t* f, bool last, bool floor) {
  float t = last ? (IsHorse(f) ? 24.0f : IsFast(f) ? 64.0f : 8.0f) : (IsHorse(f) ? 45.0f : IsFast(f) ? 75.0f : 15.0f);
  return floor ? t * 3.0f : t;
}

// Fills a waypoint list from a found path; 0 when no list could be had.
uint32_t NewWaypointList(ch_t* f, const ch_PathList* list, d3_Supermap* map, const char* tag, int extra,
                         int* count) {
  // The extra entries are room for cells the caller appends itself, as GetNewPath does with the
  // tail of the old route.
  uint32_t h = ch_AllocWaypoints(list->Count + 1 + extra, tag);
  if (!h) return 0;
  *count = ch_ThinPath(f, list, ch_WaypointData(h), map);
  return h;
}

// The last leg to an exact end position; 1 while it goes on, 0 when the
// walk is over: the entry removed, or (blend_out) left to blend the walking
// motion out before it goes.
int ApproachOrFinish(ch_Action* e, bool blend_out) {
  ch_t* f = ch_ActionFigure(e);
  // In universe 0 the exact end is given up after five approach legs, and the figure then stops
  // where it stands instead of being placed on the target.
  if ((e->WalkFlags & CH_WF_EXACT) && UniverseIndex(f) == 0 && e->ApproachCount > 4) e->WalkFlags &= ~CH_WF_EXACT;
  if (e->WalkFlags & CH_WF_EXACT) {
    // Outside the town the approach is not limited by the count, but a
    // figure that cannot get near within 16 legs is put on the target.
    if (FarInSomeCoordinate(f->Mesh->Position, e->ExactTarget, 5.0f, false) && e->ApproachCount < 16 && f->Motion) {
      memcpy(e->WayPos, e->ExactTarget, sizeof e->WayPos);
      memcpy(f->Motion->StopTarget, e->ExactTarget, sizeof e->ExactTarget);
      // Any value other than 0 makes ch_WalkOnPathRotation turn the figure; it works out the real
      // angle on its next call.
      e->LegHeading = -1;
      e->LegLength = GroundDistance(f->Mesh->Position, e->ExactTarget);
      f->Motion->StopTolerance = 5;
      f->Motion->Control = (uint8_t)((f->Motion->Control | D3M_RUNNING) & ~D3M_ATTARGET);
      f->Motion->Mode &= ~(uint32_t)D3A_FINISHED;
      e->ApproachCount++;
      return 1;
    }
    // Reached when the figure is within 5 units on both ground axes, has used up its 16 legs or
    // has no motion left. The remaining gap is closed in one move.
    d3_SetObjectPosition(f->Mesh, e->ExactTarget);
  }
  ch_EndMotion(f);
  if (blend_out) {
    // The entry stays queued so that WalkPrologue can remove it once f->Blend is null. Removing it
    // here would let the next action begin during the blend.
    e->WalkFlags |= CH_WF_STOPPING;
    return 0;
  }
  EndWalk(e);
  return 0;
}

}  // namespace

int ch_SetStepSampleName(const char* name) {
  // A name of 96 characters or more is refused and the old one kept, so a name is never cut short;
  // 95 characters still fit.
  if (!name || strlen(name) >= sizeof ch_StepSampleName) return 0;
  snprintf(ch_StepSampleName, sizeof ch_StepSampleName, "%s", name);
  return 1;
}

d3_Supermap* ch_GetSupermap(ch_t* figure) { return figure ? ch_GetUniverseSupermap(figure->Universe) : nullptr; }

bool ch_WaypointPosition(ch_Action* e, d3_Supermap* map, int i, float out[3]) {
  // A waypoint is a pair of bytes, column then row, so entry i starts at byte 2 * i. An index
  // outside 0 to WayCount - 1 returns false and leaves out as it was.
  const uint8_t* w = ch_WaypointData(e->Waypoints);
  if (!w || i < 0 || i >= e->WayCount) return false;
  return d3sm_GetCellPosition(map, w[2 * i], w[2 * i + 1], out);
}

int ch_ThinPath(ch_t* figure, const ch_PathList* list, uint8_t* waypoints, d3_Supermap* map) {
  if (!figure || !list || !waypoints || !map) return 0;
  return ch_ThinPathCells(list, ch_ThinStep(map, figure->Kind & CH_KIND_FAST), waypoints);
}

// Plans the route and returns 1 with a filled waypoint list, or 0 after the action has been
// removed. Old motions, waypoints and encounters are dropped first, so it can also be run again on
// a walk already begun, as ch_EndWalkAtGoal does.
int ch_StartWalk(ch_Action* e, d3_Supermap* map) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh || !map || !map->Cells) {
    EndWalk(e);
    return 0;
  }
  StopAllMotions(f);
  f->WalkRamp = 1;
  ch_FreeWaypoints(e);
  e->WayCount = 0;
  e->WalkStarted = 0;
  e->WaitSince = -1;
  ClearEncounters(f);
  // Data[2] is the universe the target cell belongs to. A figure that is elsewhere by now has no
  // use for that cell, so the walk ends.
  if (UniverseIndex(f) != e->Data[2]) {
    EndWalk(e);
    return 0;
  }
  ch_t* followed = nullptr;
  if (e->WalkFlags & CH_WF_FOLLOW) {
    // The local copy has one byte more for the terminator, because a name that fills FollowName
    // completely has none of its own.
    char name[sizeof e->FollowName + 1];
    memcpy(name, e->FollowName, sizeof e->FollowName);
    name[sizeof e->FollowName] = 0;
    followed = ch_GetCharacterByName(name);
    e->FollowFigure = ch_Handle(followed);
  }
  int sc, sr;
  if (!FigureCell(f, map, &sc, &sr)) {
    EndWalk(e);
    return 0;
  }
  ClampInner(map, &sc, &sr);
  if (f->Kind & CH_KIND_NOEXACT) e->WalkFlags &= ~CH_WF_EXACT;
  // Preset to the requested cell, as the result of the search below is not checked.
  int tc = e->Data[0], tr = e->Data[1];
  ch_FindFreeCell(map, f->Mesh->Position, (e->WalkFlags & CH_WF_EXACT) ? e->ExactTarget : nullptr, e->Data[0],
                  e->Data[1], &tc, &tr, 8, e->WalkFlags);
  ch_PathList list;
  int count = 0;
  uint32_t way = 0;
  if (path_Find(&list, map, sc, sr, tc, tr, f->PathProfile) >= 0)
    way = NewWaypointList(f, &list, map, "ch_t:waypoints", 0, &count);
  if (!way) {
    // No path, or no room for its waypoints: the walk fails the same way.
    if (ch_ActionFn fail = ch_FnPointer(e->FailCallback)) fail(e);
    EndWalk(e);
    return 0;
  }
  e->Waypoints = way;
  e->WayCount = count;
  // Index 0 stands for the start of the route: ch_WalkStep does not wait for arrival there but
  // moves on to entry 1 in its first call.
  e->WayIndex = 0;
  e->WayLast = -1;
  ch_WaypointPosition(e, map, 0, e->WayPos);
  if (followed && followed->Mesh) {
    // Remembers where the followed figure stood when the route was planned; ch_WalkStep plans
    // again once that figure has moved more than 70 units on an axis.
    memcpy(e->FinalPos, followed->Mesh->Position, sizeof e->FinalPos);
  } else {
    // The free cell may lie away from the wanted end. If it is more than 15 units off on X or Z,
    // it replaces the exact target, so the last approach does not lead into blocked ground.
    d3sm_GetCellPosition(map, tc, tr, e->FinalPos);
    // The supermap's heights are coarse: an exact target is judged on the
    // ground only.
    if ((e->WalkFlags & CH_WF_EXACT) && FarInSomeCoordinate(e->FinalPos, e->ExactTarget, 15.0f, false))
      memcpy(e->ExactTarget, e->FinalPos, sizeof e->ExactTarget);
  }
  e->WalkStarted = 0;
  return 1;
}

namespace {
int StartWalkingMotion(ch_Action* e, d3_Supermap* map, bool path_walk) {
  ch_t* f = ch_ActionFigure(e);
  StopAllMotions(f);
  d3_MorphSlot* m = ch_AttachAni(f, f->Cart ? "bewegung/karren_ziehen" : "bewegung/gehen", 1);
  if (!m) {
    EndWalk(e);
    return 0;
  }
  f->Motion = m;
  // With the pass limit, the hold and the finished mark cleared, the motion can go on until the
  // stop target ends a leg.
  m->Mode &= ~(uint32_t)(D3A_PASSES | D3A_HOLD | D3A_FINISHED);
  // The motion moves the mesh but does not turn it, since ch_WalkOnPathRotation sets the heading
  // itself and the two would add up.
  m->RootWord = (uint8_t)((m->RootWord | D3M_ROOTPOS) & ~D3M_ROOTROT);
  float tol = IsHorse(f) ? 30.0f : IsFast(f) ? 60.0f : 15.0f;
  // Widens the tolerance on fine maps and narrows it on coarse ones. For an ordinary figure a cell
  // size of 25 gives 15 * 2 = 30, and a cell size of 100 gives 15 * 0.5 = 7.5.
  if (!path_walk) tol *= std::fmin(50.0f / CellSize(map), 2.0f);
  m->StopTolerance = tol;
  memcpy(m->StopTarget, e->WayPos, sizeof e->WayPos);
  m->Control = (uint8_t)((m->Control | D3M_RUNNING | D3M_STOPATTARGET) & ~D3M_ATTARGET);
  e->WalkStarted = 1;
  return 1;
}
}  // namespace

int ch_StartWalkMotion(ch_Action* e, d3_Supermap* map) { return StartWalkingMotion(e, map, false); }

// Returns the ground type under the figure, which the callers pass on to the footstep and the
// speed, or 0 when the figure has no mesh, no map or stands off the map.
int ch_WalkSnapToFloor(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  d3_Supermap* map = ch_GetSupermap(f);
  if (!f || !f->Mesh || !map) return 0;
  int c, r;
  float h;
  if (!d3sm_3D2SuperMap(map, f->Mesh->Position, &c, &r, &h)) return 0;
  const int ground = map->Cells ? map->Cells[r * map->Size + c].Type : D3SM_DEFAULT;
  const bool blocked = !ch_IsFreeGround(ground);
  void* floor = FloorOf(f);
  // On blocked ground the map height is not used, so without a floor there is nothing to follow
  // and the mesh keeps its height.
  if (blocked && !floor) return ground;
  float y = h;
  if (floor) {
    float fh;
    int fc, fr;
    if (d3fl_GetHeight(static_cast<d3_Floor*>(floor), f->Mesh->Position, 0, &fc, &fr, &fh)) {
      // On free ground a floor more than 5 below the map height is ignored: with h = 100, a floor
      // at 94 leaves 100 and one at 96 is taken. On blocked ground the floor height counts
      // whatever it is.
      if (blocked || !(fh < h - 5.0f)) y = fh;
    }
  }
  if (UniverseIndex(f) == 0) y += 3.0f;
  // Closes a quarter of the gap per call, which smooths steps in the ground: from 0 towards 8 the
  // mesh goes to 2, then to 3.5.
  float p[3] = {f->Mesh->Position[0], f->Mesh->Position[1] + (y - f->Mesh->Position[1]) * 0.25f, f->Mesh->Position[2]};
  d3_SetObjectPosition(f->Mesh, p);
  return ground;
}

void ch_PlayFootstep(ch_Action* e, int ground) {
  ch_t* f = ch_ActionFigure(e);
  if (!ch_StepSampleBank || !f || !f->Motion || !f->Mesh) return;
  const int u = UniverseIndex(f);
  // Steps sound for figures in the current universe and the shown building, and not at all in
  // universe 0.
  if (u != d3_CurUniverse || u == 0 || f->BuildingId != ch_ShownBuilding) return;
  const int frame = f->Motion->Current;
  // The motion can stay on one frame for several calls, so the last handled frame is kept in
  // StepFrame and a step sounds once. Frames 4, 12, 18 and 24 are the ones that count.
  if (frame == e->StepFrame || (frame != 4 && frame != 12 && frame != 18 && frame != 24)) return;
  // No further step is played once ch_StepCount has reached 3. A sample that could not be opened
  // counts too.
  if ((f->Kind & CH_KIND_PERSON) && ch_StepCount < 3) {
    const char* name = "Normal_s";
    switch (ground) {
      case 3: name = "Erde_s"; break;
      case 4: name = "Wiese_s"; break;
      case 6: case 8: case 11: name = "Stein_s"; break;
      case 10: name = "Pfuetze_s"; break;
      default: break;
    }
    if (!HasFloor(f)) name = ch_StepSampleName;
    if (sb_Voice* v = sb_OpenSample(ch_StepSampleBank, name)) d3snd_PlayAtObject(v, f->Mesh, 40, 500.0f);
    ch_StepCount++;
  }
  e->StepFrame = (uint8_t)frame;
}

// Turns the mesh a little per call until it faces WayPos. LegHeading holds the angle last measured
// and 0 means the turn is done; after that the function watches for a waypoint that has been
// passed.
void ch_WalkOnPathRotation(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) return;
  const bool path_walk = e->Type == CH_ACT_PATH;
  float* rot = f->Mesh->Rotation;
  const float y = rot[1];
  if (e->LegHeading != 0) {
    const float was = e->LegHeading;
    const float b = d3_GetAngleToPoint(f->Mesh, e->WayPos);
    e->LegHeading = b;
    float heading;
    if (std::fabs(b) <= 0.04f) {
      heading = y + b;
      e->LegHeading = 0;
    } else {
      // t is the largest turn for this call and grows with the ticks since the last update, so the
      // turning rate does not depend on the frame rate.
      float t = (float)(ch_UpdateTick - ch_PrevUpdateTick) * 0.9090909f;
      if (IsHorse(f)) t *= 0.4f;
      if (path_walk)
        t *= 1.4f;
      else if (IsFast(f))
        t *= was < 0 ? 1.4f : 0.8f;
      const float a = std::fabs(b);
      if (path_walk && a > 2.0943952f) {
        t *= 0.32f;
      } else {
        // A turn of more than 120 degrees also slows the figure to 0.4 of its pace; ch_Walk raises
        // the ramp by 0.01 per run, so full pace returns after about 60 runs.
        if (!path_walk && a > 2.0943952f && !IsHorse(f)) f->WalkRamp = 0.4f;
        // The wider the remaining angle, the faster the turn. One tick with 1.2 radians left gives
        // an ordinary figure in ch_Walk 0.909 * 0.14, about 0.127 radians.
        t *= a > 1.5707964f ? 0.2f : a > 1.0471976f ? 0.14f : a > 0.5235988f ? (path_walk ? 0.08f : 0.06f) : 0.04f;
      }
      // Turning by t would overshoot, so the exact rest is taken and the turn ends.
      if (t >= a) {
        heading = y + b;
        e->LegHeading = 0;
      } else {
        heading = b < 0 ? y - t : y + t;
      }
    }
    // Keeps the heading between 0 and a full turn, so it does not grow over a long walk.
    heading = std::fmod(heading, kTwoPi);
    if (heading < 0) heading += kTwoPi;
    d3_SetObjectRotation3f(f->Mesh, rot[0], heading, rot[2]);
    return;
  }
  const float over = path_walk ? 1.2f : 1.4f;
  // The distance should shrink along a leg. If it exceeds the leg's starting length by the factor,
  // the figure has gone past: a leg of 50 is given up beyond 70 in ch_Walk and beyond 60 on a
  // shared path.
  if (f->Motion && GroundDistance(f->Mesh->Position, e->WayPos) > over * e->LegLength) {
    const bool last = e->WayIndex >= e->WayCount - 1;
    if (last) ch_SetPos(f, e->WayPos);
    // Reports arrival by hand, so that the next run moves on to the following waypoint.
    f->Motion->Control |= D3M_ATTARGET;
    char trace[160];
    snprintf(trace, sizeof trace, "%s(): Have missed my treshhold... %s [%f %f]",
             path_walk ? "ch_WalkOnPath" : "ch_WalkOnPathRotation", f->Mesh->Name, e->WayPos[0], e->WayPos[2]);
    (void)trace;
  }
}

// The list must have room for CH_NEARBY_MAX entries; the search stops when it is full. Figures
// count if they share the universe and the building and are within 300 units.
int ch_FindNearbyWalkers(ch_t* figure, ch_t** list) {
  if (!figure || !figure->Mesh || !list) return 0;
  int n = 0;
  for (int i = 0; i < CH_MAX_CHARACTERS && n < CH_NEARBY_MAX; i++) {
    ch_t* q = ch_Characters[i];
    if (!q || q == figure || !q->Mesh || q->Universe != figure->Universe || q->BuildingId != figure->BuildingId) continue;
    const bool shown = q->Mesh->Kind != D3_KIND_HIDDEN || (q->LowPoly && q->LowPoly->Kind != D3_KIND_HIDDEN);
    if (!shown || !d3_VecEqual(q->Mesh->Position, figure->Mesh->Position, 300.0f)) continue;
    list[n++] = q;
  }
  return n;
}

namespace {

struct GridCell {
  int x, z;
  bool operator==(const GridCell& o) const { return x == o.x && z == o.z; }
};
GridCell CellOf(const float p[3]) {
  const float size = ch_map && ch_map->CellSize > 0 ? ch_map->CellSize : 60.0f;
  const float ox = ch_map ? ch_map->Origin[0] : 0, oz = ch_map ? ch_map->Origin[2] : 0;
  // Rounding down instead of towards zero keeps cells left of the origin apart: with size 60, an
  // offset of -10 gives cell -1 and an offset of 10 gives cell 0.
  return {(int)std::floor((p[0] - ox) / size), (int)std::floor((p[2] - oz) / size)};
}

// Looks at the head of the queue alone, so a figure on a shared path (CH_ACT_PATH) does not count
// as walking here.
ch_Action* HeadWalk(ch_t* q) {
  ch_Action* h = q ? q->Queue : nullptr;
  return h && h->Type == CH_ACT_WALK ? h : nullptr;
}
// A walker that is paused through WaitSince is left out, so others treat it as an obstacle that
// stands still.
bool WalksNormally(ch_t* q) {
  ch_Action* h = HeadWalk(q);
  return h && h->Waypoints && h->WaitSince == -1;
}

struct Mark {
  GridCell cell;
  // Bits: 1 for the figure's own place, 2 for a coming waypoint, 8 for its cart, and 4 added for a
  // corner cut by a diagonal step.
  int mark;
};

int MarksOf(ch_t* q, d3_Supermap* map, Mark* out) {
  int n = 0;
  auto add = [&](const float p[3], int m) {
    if (n < 32) out[n++] = {CellOf(p), m};
  };
  // Cart, figure and coming waypoints are added in walking order, because the corner search below
  // compares each mark with the one before it.
  if (q->Cart && q->Cart->Object) add(q->Cart->Object->Position, 8);
  add(q->Mesh->Position, 1);
  if (WalksNormally(q)) {
    ch_Action* h = HeadWalk(q);
    float p[3];
    if (ch_WaypointPosition(h, map, h->WayIndex, p)) add(p, 2);
    if (q->Cart && ch_WaypointPosition(h, map, h->WayIndex + 1, p)) add(p, 2);
  }
  // The corners a diagonal step between consecutive marks cuts through.
  const int base = n;
  for (int i = 1; i < base && n + 2 <= 32; i++) {
    const GridCell a = out[i - 1].cell, b = out[i].cell;
    if (std::abs(a.x - b.x) == 1 && std::abs(a.z - b.z) == 1) {
      // A step from (3,3) to (4,4) also claims (4,3) and (3,4). Each takes the later mark plus 4,
      // so a waypoint becomes 6 and still answers to the test for bit 2.
      out[n++] = {{b.x, a.z}, out[i].mark + 4};
      out[n++] = {{a.x, b.z}, out[i].mark + 4};
    }
  }
  return n;
}

// Entries are filled from the front, so the first one without a figure ends the list.
int EncounterCount(const ch_t* f) {
  int k = 0;
  while (k < CH_ENCOUNTERS && f->Encounters[k].Figure) k++;
  return k;
}

}  // namespace

// Compares the figure's place and next waypoint with the marks of the others and, on a conflict,
// replaces the next part of the route. Returns the number of new waypoints, 0 when the route
// stays, -1 when no way round was found, and -2 when the figure already stands on the last cell.
int GetNewPath(ch_t* f, int count, ch_t** others) {
  ch_Action* e = HeadWalk(f);
  d3_Supermap* map = ch_GetSupermap(f);
  if (!e || !map || !map->Cells || !f->Mesh || !ch_map) return 0;
  // CellOf measures from ch_map's origin, so it must match this map before the first cell is
  // worked out.
  memcpy(ch_map->Origin, map->Origin, sizeof ch_map->Origin);
  // The blocking radius in cells for about 50 units, held between 1 and 10: a cell size of 10
  // gives 5 and a cell size of 100 gives 1.
  int r = (int)std::lround(50.0f / CellSize(map));
  if (r > 10) r = 10;
  if (r < 1) r = 1;
  const GridCell way = CellOf(e->WayPos), own = CellOf(f->Mesh->Position);
  const bool has_cart = f->Cart && f->Cart->Object;
  const GridCell cart = has_cart ? CellOf(f->Cart->Object->Position) : GridCell{1 << 30, 1 << 30};
  const int mine = EncounterCount(f);

  // Bit 1 asks for a new route, so 1 and 5 both lead to planning. The value 2 alone means slowing
  // down behind the other walker.
  int outcome = 0;
  int compared = 0;
  ch_t* seen[CH_NEARBY_MAX];
  uint8_t seen_outcome[CH_NEARBY_MAX];
  for (int i = 0; i < count && i < CH_NEARBY_MAX && !(outcome & 1); i++) {
    ch_t* q = others[i];
    if (!q || !q->Mesh) continue;
    Mark marks[32];
    const int n = MarksOf(q, map, marks);
    for (int k = 0; k < n; k++) {
      const int m = marks[k].mark;
      const GridCell c = marks[k].cell;
      if ((m & 2) && c == way) {
        outcome = 1;
      } else if ((m & 1) && c == own) {
        outcome = 5;
      } else if ((m & (1 | 8)) && c == way) {
        bool recorded = false;
        for (int s = 0; s < mine && s < CH_ENCOUNTERS; s++)
          if (q->Encounters[s].Figure == f && (q->Encounters[s].Mark & 2)) recorded = true;
        if (WalksNormally(q) && recorded) {
          outcome = 1;
        } else if (WalksNormally(q)) {
          const float* other = (m & 8) && q->Cart && q->Cart->Object ? q->Cart->Object->Position : q->Mesh->Position;
          const float d[3] = {other[0] - f->Mesh->Position[0], other[1] - f->Mesh->Position[1],
                              other[2] - f->Mesh->Position[2]};
          // Slows in proportion to the distance: 100 units away gives a ramp of 0.5, and from 200
          // units on there is no slowing.
          f->WalkRamp = std::fmin(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * 0.005f, 1.0f);
          outcome = 2;
          // The figure's own place settles the matter; after a cart mark the remaining marks are
          // still looked at.
          if (m & 1) break;
        } else {
          outcome = 5;
        }
      } else if ((m & (1 | 8)) && has_cart && c == cart) {
        outcome = 1;
      }
      if (outcome & 1) break;
    }
    seen[compared] = q;
    seen_outcome[compared] = (uint8_t)outcome;
    compared++;
  }
  if (outcome == 0) return 0;
  ClearEncounters(f);
  for (int i = 0; i < compared && i < CH_ENCOUNTERS; i++) {
    f->Encounters[i].Figure = seen[i];
    f->Encounters[i].Mark = seen_outcome[i];
  }
  // Slowing down was enough, so the route is kept.
  if (!(outcome & 1)) return 0;

  // Plan round the others: their places and next steps are blocked on the
  // map for the length of this search only.
  if (f->WalkRamp < 0.5f) f->WalkRamp = 0.5f;
  const int u = UniverseIndex(f);
  // From here on every way out must call ch_RestoreGroundTypes, or the temporary marks would stay
  // on the map and block later searches.
  ch_BackupGroundTypes(map);
  for (int i = 0; i < count; i++) {
    ch_t* q = others[i];
    if (!q || !q->Mesh) continue;
    int c, rr;
    if (WalksNormally(q)) {
      ch_Action* h = HeadWalk(q);
      // A cart trails behind its figure, so marking starts two waypoints earlier. At index 5 the
      // entries 3 and 4 are marked with a cart, 5 and 6 without one.
      int from = h->WayIndex - (q->Cart ? 2 : 0);
      if (from < 1) from = 1;
      const uint8_t* w = ch_WaypointData(h->Waypoints);
      for (int k = from; k < from + 2 && k < h->WayCount; k++) ch_MarkCells(w[2 * k], w[2 * k + 1], u, 1, r < 3 ? r : 3);
      if (h->WayCount > 0) ch_MarkCells(w[2 * (h->WayCount - 1)], w[2 * (h->WayCount - 1) + 1], u, D3SM_BORDER, 1);
      if (d3sm_3D2SuperMap(map, q->Mesh->Position, &c, &rr, nullptr)) ch_MarkCells(c, rr, u, D3SM_BLOCKED, r);
      if (q->Cart && q->Cart->Object && d3sm_3D2SuperMap(map, q->Cart->Object->Position, &c, &rr, nullptr))
        ch_MarkCells(c, rr, u, D3SM_BLOCKED, 2 * r);
    } else {
      // A figure with something in its queue blocks its surroundings; one with an empty queue is
      // marked as border, with a radius of at most 9.
      if (d3sm_3D2SuperMap(map, q->Mesh->Position, &c, &rr, nullptr))
        ch_MarkCells(c, rr, u, q->Queue ? D3SM_BLOCKED : D3SM_BORDER, q->Queue ? r : (r < 9 ? r : 9));
      if (q->Cart && q->Cart->Object && d3sm_3D2SuperMap(map, q->Cart->Object->Position, &c, &rr, nullptr))
        ch_MarkCells(c, rr, u, D3SM_BORDER, 2 * r);
    }
  }
  const uint8_t* old = ch_WaypointData(e->Waypoints);
  // Only the next 16 waypoints are planned anew and the rest is joined on. At index 4 of 40 the
  // goal is entry 20 and 19 entries are kept.
  int goal = e->WayIndex + 16 < e->WayCount - 1 ? e->WayIndex + 16 : e->WayCount - 1;
  if (!old || goal < 0) {
    ch_RestoreGroundTypes(map);
    return -1;
  }
  const int m = (u == 0 || HasFloor(f)) ? 5 : 2;
  int gc, gr;
  if (!ch_FindFreeCell(map, f->Mesh->Position, e->ExactTarget, old[2 * goal], old[2 * goal + 1], &gc, &gr, m * r,
                       e->WalkFlags | CH_FREE_NEAREST)) {
    ch_RestoreGroundTypes(map);
    return -1;
  }
  int sc, sr;
  if (!FigureCell(f, map, &sc, &sr)) {
    ch_RestoreGroundTypes(map);
    return -1;
  }
  ClampInner(map, &sc, &sr);
  // The marks just made may cover the figure's own cell, so the search then starts from a free
  // cell close by.
  if (map->Cells[sr * map->Size + sc].Type == D3SM_BORDER)
    ch_FindFreeCell(map, f->Mesh->Position, e->ExactTarget, sc, sr, &sc, &sr, m * r, e->WalkFlags | CH_FREE_NEAREST);
  ch_PathList list;
  if (path_Find(&list, map, sc, sr, gc, gr, f->PathProfile) < 0) {
    ch_RestoreGroundTypes(map);
    return -1;
  }
  const int kept = e->WayCount - 1 - goal;
  int fresh = 0;
  uint32_t h = NewWaypointList(f, &list, map, "ch:GetNewPath", kept, &fresh);
  if (!h) {
    ch_RestoreGroundTypes(map);
    return -1;
  }
  uint8_t* w = ch_WaypointData(h);
  memcpy(w + 2 * fresh, old + 2 * (goal + 1), 2 * (size_t)kept);
  int total = fresh + kept;
  // The new part and the kept tail can meet on the same cell; a doubled last waypoint would be a
  // leg of no length.
  if (total >= 2 && w[2 * total - 2] == w[2 * total - 4] && w[2 * total - 1] == w[2 * total - 3]) total--;
  // The old list is freed only now, because the tail was copied from it.
  ch_FreeWaypoints(e);
  e->Waypoints = h;
  e->WayCount = total;
  e->WayIndex = 0;
  e->WayLast = -1;
  ch_RestoreGroundTypes(map);
  // Counted down by ch_WalkStep once per waypoint, so a fresh route is followed for a while before
  // it is checked against others again.
  f->RepathCooldown = 4;
  int c, rr;
  if (FigureCell(f, map, &c, &rr) && total > 0 && w[2 * total - 2] == c && w[2 * total - 1] == rr) return -2;
  return fresh;
}

// Plans a new route to the followed figure's present place. Every failure returns 0 before the old
// list is freed, so the walk can carry on along its former route.
int ch_RepathFollow(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  ch_t* q = ch_FromHandle(e->FollowFigure);
  d3_Supermap* map = ch_GetSupermap(f);
  if (!f || !q || !q->Mesh || !map || !map->Cells) return 0;
  int sc, sr, qc, qr;
  if (!FigureCell(f, map, &sc, &sr) || !FigureCell(q, map, &qc, &qr)) return 0;
  ClampInner(map, &sc, &sr);
  d3sm_FindFreeCell(map, sc, sr, &sc, &sr);
  int gc, gr;
  ch_FindFreeCell(map, nullptr, nullptr, qc, qr, &gc, &gr, 4, 0);
  ch_PathList list;
  if (path_Find(&list, map, sc, sr, gc, gr, f->PathProfile) < 0) return 0;
  int count = 0;
  uint32_t h = NewWaypointList(f, &list, map, "ch_t:waypoints", 0, &count);
  if (!h) return 0;
  ch_FreeWaypoints(e);
  e->Waypoints = h;
  e->WayCount = count;
  e->WayIndex = 0;
  e->WayLast = -1;
  // The distance the followed figure has moved is measured from here until the next planning.
  memcpy(e->FinalPos, q->Mesh->Position, sizeof e->FinalPos);
  return 1;
}

// Handles one run of a planned walk: avoids others, and on arrival sets up the next leg. Returns 1
// when turning and speed should follow, and 0 when the run must end, possibly with the action
// already removed.
int ch_WalkStep(ch_Action* e, d3_Supermap* map) {
  ch_t* f = ch_ActionFigure(e);
  d3_MorphSlot* m = f->Motion;
  const bool floor = HasFloor(f);
  const int u = UniverseIndex(f);
  if (f->RepathCooldown == 0 && (f->Kind & CH_KIND_PERSON) && m && !(m->Control & D3M_ATTARGET) &&
      (u == d3_CurUniverse || u == 0)) {
    ch_t* others[CH_NEARBY_MAX];
    const int n = ch_FindNearbyWalkers(f, others);
    if (n > 0) {
      const int r = GetNewPath(f, n, others);
      if (r == -1) {
        // No way round was found: the figure almost stops, and WalkPrologue holds the walk until
        // kWaitTicks have passed.
        m->Speed = 0.01f;
        e->WaitSince = (int32_t)ch_UpdateTick;
        return 0;
      }
      if (r == -2) {
        ch_EndMotion(f);
        EndWalk(e);
        return 0;
      }
      if (r >= 1) {
        const float d = (IsHorse(f) || IsFast(f)) ? 30.0f : 15.0f;
        const float q = 50.0f / CellSize(map);
        m->StopTolerance = (d + (q > 2 ? d : q)) * (floor ? 3.0f : 1.0f);
        RunSlot(m);
        e->LegLength = GroundDistance(f->Mesh->Position, e->WayPos);
      }
    }
  }
  // The leg is still under way. Index 0 passes through, which lets a new route start without
  // waiting for an arrival.
  if (e->WayIndex != 0 && m && !(m->Control & D3M_ATTARGET)) return 1;
  // Checking at every fourth waypoint keeps the cost of planning down while the followed figure
  // moves.
  if ((e->WalkFlags & CH_WF_FOLLOW) && e->WayIndex % 4 == 0) {
    ch_t* q = ch_FromHandle(e->FollowFigure);
    if (q && q->Mesh && FarInSomeCoordinate(q->Mesh->Position, e->FinalPos, 70.0f, true)) ch_RepathFollow(e);
  }
  e->WayIndex++;
  if (f->RepathCooldown > 0 && --f->RepathCooldown == 0) ClearEncounters(f);
  if (e->WayIndex >= e->WayCount) {
    // With the list gone, ch_Walk knows that later arrivals belong to the exact approach and not
    // to a waypoint.
    ch_FreeWaypoints(e);
    ApproachOrFinish(e, false);
    return 0;
  }
  ch_WaypointPosition(e, map, e->WayIndex, e->WayPos);
  // The angle and length at the start of the leg are what ch_WalkOnPathRotation uses to turn and
  // to notice a missed waypoint.
  e->LegHeading = d3_GetAngleToPoint(f->Mesh, e->WayPos);
  e->LegLength = GroundDistance(f->Mesh->Position, e->WayPos);
  if (m) {
    memcpy(m->StopTarget, e->WayPos, sizeof e->WayPos);
    m->StopTolerance = LegTolerance(f, e->WayCount >= 2 && e->WayIndex == e->WayCount - 1, floor);
    m->Control = (uint8_t)((m->Control | D3M_RUNNING) & ~D3M_ATTARGET);
    m->Mode &= ~(uint32_t)D3A_FINISHED;
  }
  if (e->WalkFlags & CH_WF_SEND) {
    if (!ch_SendPath)
      err_Message("ch_WalkStep(): no path sender installed, the walk is not shared");
    else
      ch_SendPath(f);
  }
  return 1;
}

namespace {

void SetSpeed(ch_Action* e, int ground, bool path_walk) {
  ch_t* f = ch_ActionFigure(e);
  // On ground that is not free the speed is left as it was.
  if (!f->Motion || !ch_IsFreeGround(ground)) return;
  float b = (UniverseIndex(f) == 0 && f->BuildingId == -1 && f->GameRecord) ? ch_WalkSpeed : 0.7f;
  if (path_walk && UniverseIndex(f) == 0 && !f->Cart) b += 0.2f;
  const bool paved = ground == 6 || ground == 11;
  const float g = IsHorse(f) ? (paved ? 1.9f : 1.7f) : (paved ? 2.5f : 2.2f);
  // Outside universe 0, with SpeedFactor and WalkRamp at 1, an ordinary figure gets 0.7 * 2.2 =
  // 1.54, or 1.75 on ground 6 or 11.
  f->Motion->Speed = b * f->SpeedFactor * f->WalkRamp * g;
}

// Steps 1 to 5 of every run: stopping, waiting and the first run. 1 when
// the run goes on.
int WalkPrologue(ch_Action* e, bool path_walk) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) {
    EndWalk(e);
    return 0;
  }
  // The walk is over but its motion is still blending out; the entry goes when the blend has
  // ended.
  if (e->WalkFlags & CH_WF_STOPPING) {
    if (!f->Blend) EndWalk(e);
    return 0;
  }
  // A requested stop takes effect before any waiting, so a paused walk ends at once as well.
  if (e->Stop) {
    if (f->Motion) {
      if (f->Motion->Stream) d3_StopMorphAnim(Level(f), f->Motion->Stream->Name);
      f->Motion = nullptr;
    }
    ch_WalkSnapToFloor(e);
    EndWalk(e);
    return 0;
  }
  if (e->WaitSince != -1) {
    if (ch_UpdateTick < (uint32_t)e->WaitSince + (path_walk ? kPathWaitTicks : kWaitTicks)) return 0;
    // Lifts the near standstill set when the wait began; SetSpeed then works out the proper value
    // in the same run if the ground is free.
    if (f->Motion) f->Motion->Speed = 1.0f;
    e->WaitSince = -1;
  }
  return 1;
}

bool OnlyReserved(int index) {
  // An index outside the table counts as not usable, so callers end the walk before they index
  // d3_Universes with it.
  if (index < 0 || index >= D3_UNIVERSES) return true;
  return d3_Universes[index].Reserved && !d3_Universes[index].InUse;
}

}  // namespace

int ch_Walk(ch_Action* e) {
  if (!WalkPrologue(e, false)) return 0;
  ch_t* f = ch_ActionFigure(e);
  d3_Supermap* map = ch_GetSupermap(f);
  if (e->Phase == 0) {
    if (OnlyReserved(e->Data[2])) {
      EndWalk(e);
      return 0;
    }
    if (!ch_StartWalk(e, map)) return 0;
  }
  if (!map) {
    EndWalk(e);
    return 0;
  }
  if (!e->WalkStarted) {
    if (!f->Motion || ch_MotionFinished(f)) {
      if (!ch_StartWalkMotion(e, map)) return 0;
    }
    if (!e->WalkStarted) {
      if (!f->Motion) EndWalk(e);
      return 0;
    }
  }
  const int ground = ch_WalkSnapToFloor(e);
  ch_PlayFootstep(e, ground);
  if (f->WalkRamp < 1) f->WalkRamp += 0.01f;
  if (e->Waypoints) {
    // The action may already have been removed when this returns 0, so nothing after it may touch
    // e.
    if (!ch_WalkStep(e, map)) return 0;
  } else if ((e->WalkFlags & CH_WF_EXACT) && f->Motion && (f->Motion->Control & D3M_ATTARGET)) {
    // An approach leg has ended: another one, or the end on the target.
    ApproachOrFinish(e, true);
    return 0;
  }
  ch_WalkOnPathRotation(e);
  // Comes after the turn, because a sharp turn lowers WalkRamp and the speed should show it in the
  // same run.
  SetSpeed(e, ground, false);
  return 0;
}

// Follows a list of 256 points in which the pair 0,0 means a point that has not arrived. Nothing
// is planned here, and a gap makes the figure wait.
int ch_WalkOnPath(ch_Action* e) {
  if (!WalkPrologue(e, true)) return 0;
  ch_t* f = ch_ActionFigure(e);
  d3_Supermap* map = ch_GetSupermap(f);
  if (e->Phase == 0) {
    StopAllMotions(f);
    f->WalkRamp = 1;
    ch_FreeWaypoints(e);
    e->WalkStarted = 0;
    e->WaitSince = -1;
    ClearEncounters(f);
    if (UniverseIndex(f) != e->Data[2] || !map) {
      EndWalk(e);
      return 0;
    }
    uint32_t h = ch_AllocWaypoints(256, "ch_t:waypoints");
    if (!h) {
      EndWalk(e);
      return 0;
    }
    e->Waypoints = h;
    e->WayCount = 256;
    e->WayIndex = 0;
    e->WayLast = -1;
    d3sm_GetCellPosition(map, e->Data[0], e->Data[1], e->WayPos);
  }
  if (!map || !e->Waypoints) {
    EndWalk(e);
    return 0;
  }
  if (!e->WalkStarted) {
    if (!f->Motion || ch_MotionFinished(f)) {
      if (!StartWalkingMotion(e, map, true)) return 0;
    }
    if (!e->WalkStarted) {
      if (!f->Motion) EndWalk(e);
      return 0;
    }
  }
  const int ground = ch_WalkSnapToFloor(e);
  ch_PlayFootstep(e, ground);
  if (f->WalkRamp < 1) f->WalkRamp += 0.01f;
  d3_MorphSlot* m = f->Motion;
  // Index 0 counts as arrived, so the first run goes straight on to entry 1.
  if (m && (e->WayIndex == 0 || (m->Control & D3M_ATTARGET))) {
    const uint8_t* w = ch_WaypointData(e->Waypoints);
    int next = e->WayIndex + 1;
    if (next >= e->WayCount) {
      ch_EndMotion(f);
      EndWalk(e);
      return 0;
    }
    if (w[2 * next] == 0 && w[2 * next + 1] == 0) {
      // Not arrived yet: look a little further for the next received one.
      int k = next + 1;
      while (k < e->WayCount && k <= next + 32 && w[2 * k] == 0 && w[2 * k + 1] == 0) k++;
      // Nothing was found up to 32 entries past the missing one. The figure stands with speed 0,
      // and since WayIndex is unchanged and the slot stays marked as arrived, the next run
      // searches from the same place.
      if (k >= e->WayCount || k > next + 32) {
        m->Control |= D3M_ATTARGET;
        m->Mode |= D3A_FINISHED;
        m->Speed = 0;
        return 0;
      }
      // Missing points in between are skipped, and the figure heads straight for the next one that
      // is there.
      next = k;
    }
    e->WayIndex = next;
    ch_WaypointPosition(e, map, next, e->WayPos);
    e->LegHeading = d3_GetAngleToPoint(f->Mesh, e->WayPos);
    e->LegLength = GroundDistance(f->Mesh->Position, e->WayPos);
    memcpy(m->StopTarget, e->WayPos, sizeof e->WayPos);
    const bool last = next == e->WayCount - 1;
    float tol = last ? (IsHorse(f) ? 24.0f : IsFast(f) ? 45.0f : 8.0f) : (IsHorse(f) ? 45.0f : IsFast(f) ? 60.0f : 15.0f);
    m->StopTolerance = HasFloor(f) ? tol * 3 : tol;
    m->Control = (uint8_t)((m->Control | D3M_RUNNING) & ~D3M_ATTARGET);
    m->Mode &= ~(uint32_t)D3A_FINISHED;
  }
  ch_WalkOnPathRotation(e);
  SetSpeed(e, ground, true);
  return 0;
}

// Ends the walk at the head of the queue at once by putting the figure on its goal. Returns 1 when
// there was a walk to end, even if it failed and the figure was not moved, and 0 otherwise.
int ch_EndWalkAtGoal(ch_t* f) {
  ch_Action* e = f ? f->Queue : nullptr;
  if (!e || (e->Type != CH_ACT_WALK && e->Type != CH_ACT_PATH)) return 0;
  d3_Supermap* map = ch_GetSupermap(f);
  if (!f->Mesh || !map || !map->Cells || UniverseIndex(f) != e->Data[2] || OnlyReserved(e->Data[2])) {
    EndWalk(e);
    return 1;
  }
  float goal[3];
  if (e->Type == CH_ACT_PATH) {
    // The points of a shared path arrive one by one; its goal is the cell
    // it was told.
    if (!d3sm_GetCellPosition(map, e->Data[0], e->Data[1], goal)) {
      EndWalk(e);
      return 1;
    }
  } else {
    // The goal is found as a walk's first run finds it: the free cell
    // near the target and a path to it, or the walk fails as it would.
    if (e->Phase == 0 || !e->Waypoints) {
      e->Phase = 0;
      // On failure ch_StartWalk has already removed the action, so EndWalk must not be called for
      // it again.
      if (!ch_StartWalk(e, map)) return 1;
    }
    // Read after planning, because ch_StartWalk may have moved the exact target to the free cell
    // it chose.
    memcpy(goal, (e->WalkFlags & CH_WF_EXACT) ? e->ExactTarget : e->FinalPos, sizeof goal);
  }
  StopAllMotions(f);
  ch_SetPos(f, goal);
  EndWalk(e);
  return 1;
}

d3_Object* ch_GetRandomWalkDummy() {
  static const char* const kNames[] = {
      "dummy_WAIT",    "dummy_FEGEN1",  "dummy_FEGEN2",  "dummy_FEGEN3",       "dummy_FEGEN4",
      "dummy_PAUSE",   "dummy_PAUSE2",  "dummy_AUSGANG", "dummy_LAUFEN1",      "dummy_LAUFEN2",
      "dummy_LAUFEN3", "dummy_LAUFEN4", "dummy_STEHPLATZ_01", "dummy_STEHPLATZ_02", "dummy_STEHPLATZ_03",
  };
  struct Found {
    d3_Object* list[32];
    int count;
  } found{};
  d3_WalkObjects(
      d3_CurUniversePtr, nullptr, D3_MASK_DUMMY,
      [](d3_Object* o, void* arg) -> signed char {
        auto* fd = static_cast<Found*>(arg);
        for (const char* name : kNames)
          if (strstr(o->Name, name)) {
            fd->list[fd->count++] = o;
            // One name can contain another, as dummy_PAUSE2 contains dummy_PAUSE; leaving the loop
            // keeps a dummy from being listed twice.
            break;
          }
        // Returning 0 ends the search when the list is full, before a 33rd entry could be written.
        return fd->count < 32 ? 1 : 0;
      },
      &found);
  if (!found.count) return nullptr;
  // Figures move by each machine's own frame timing: their choices never
  // draw from the generator the machines share.
  return found.list[LocalRandomInt(found.count)];
}

// Replaces itself with an exact walk to a randomly chosen dummy. If no dummy or cell is found, the
// action is removed and the figure stays where it is.
int ch_Walk2RndDummy(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || UniverseIndex(f) != e->Data[0]) {
    ch_RemoveAction(e);
    return 0;
  }
  const int previous = d3_CurUniverse;
  // The dummy search looks in the current universe, so the figure's universe is selected for it
  // and the previous one restored at the end.
  d3_SelectUniverse(e->Data[0], 1);
  d3_Object* dummy = ch_GetRandomWalkDummy();
  d3_Supermap* map = ch_GetUniverseSupermap(&d3_Universes[e->Data[0]]);
  float pos[3];
  int c, r;
  if (dummy && map) {
    const float zero[3] = {0, 0, 0};
    d3_ObjectPointToWorld(dummy, zero, pos);
    if (d3sm_3D2SuperMap(map, pos, &c, &r, nullptr)) {
      // The walk is inserted relative to e, so e is removed only afterwards.
      if (ch_Action* w = ch_InsertAction(f, e, CH_ACT_WALK, c, r, e->Data[0])) {
        w->WalkFlags = CH_WF_EXACT;
        memcpy(w->ExactTarget, pos, sizeof pos);
        snprintf(w->Tag, sizeof w->Tag, "%s", "Walk2RndDummy");
      }
    }
  }
  ch_RemoveAction(e);
  d3_SelectUniverse(previous, 1);
  return 0;
}

namespace {
// The world position of a dummy and its cell on a map; false off the map.
bool DummyCell(d3_Object* dummy, d3_Supermap* map, float pos[3], int* c, int* r) {
  const float zero[3] = {0, 0, 0};
  d3_ObjectPointToWorld(dummy, zero, pos);
  return map && d3sm_3D2SuperMap(map, pos, c, r, nullptr);
}
int UniverseOf(const d3_Object* o) {
  if (!o || !o->Universe) return -1;
  long i = o->Universe - d3_Universes;
  return i >= 0 && i < D3_UNIVERSES ? (int)i : -1;
}
ch_Action* QueueExactWalk(ch_t* f, int c, int r, int universe, const float pos[3]) {
  ch_Action* w = ch_AddAction(f, CH_ACT_WALK, c, r, universe);
  if (!w) return nullptr;
  w->WalkFlags = CH_WF_EXACT;
  // The cell gives just the rough place; the dummy's world position is kept for the final
  // approach.
  memcpy(w->ExactTarget, pos, 3 * sizeof(float));
  return w;
}
}  // namespace

// Uses the map of the dummy's universe. The figure must be in that universe when the walk starts,
// or ch_StartWalk ends it.
ch_Action* ch_WalkToDummy(ch_t* f, d3_Object* dummy) {
  if (!f || !dummy) return nullptr;
  float pos[3];
  int c, r;
  if (!DummyCell(dummy, ch_GetUniverseSupermap(dummy->Universe), pos, &c, &r)) return nullptr;
  return QueueExactWalk(f, c, r, UniverseOf(dummy), pos);
}

// Like ch_WalkToDummy, but takes the cell from the figure's own map and queues a turn behind the
// walk, so that the figure ends up facing as the dummy does. The walk is returned, whether or not
// the turn could be added.
ch_Action* ch_WalkToDummyRotate(ch_t* f, d3_Object* dummy) {
  if (!f || !dummy) return nullptr;
  float pos[3];
  int c, r;
  if (!DummyCell(dummy, ch_GetSupermap(f), pos, &c, &r)) return nullptr;
  ch_Action* w = QueueExactWalk(f, c, r, UniverseOf(dummy), pos);
  if (!w) return nullptr;
  const float ahead[3] = {0, 0, 1};
  float dir[3];
  d3_RotateToWorld(dummy, ahead, dir);
  const float heading = d3_AngleBetween(ahead, dir);
  // The angle goes from radians to whole degrees with the sign reversed: 0.5 radians is 28.6
  // degrees, cut to 28 and passed as -28.
  ch_AddAction(f, CH_ACT_TURN, -(int)(heading * 57.29578f), 1);
  return w;
}
