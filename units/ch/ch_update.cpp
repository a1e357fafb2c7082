// The per-frame figure update and the handlers of every action type that
// is not a walk: turning, motions, sitting, getting up, taking and
// dropping, changing universe, gates, fading, visibility and waiting; the
// objects in a figure's hands and the camera on a figure.
//
// Everything here runs on each machine from its own frame timing, so it
// draws only from the local generator: the shared lockstep sequence must
// not depend on how many frames a machine draws.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_internal.h"
#include "ch_session.h"
#include "ch_walk.h"
#include "d3_render.h"
#include "d3t.h"
#include "err.h"
#include "evt.h"
#include "tb.h"

// Drives each figure's action queue from its head entry and supplies the handlers that those
// entries run. A handler usually sets up its motion or animation while Phase is 0, polls it on
// later runs, and removes its entry once the work is over. ch_Update stamps ch_UpdateTick before
// any handler runs, because fades and waits measure their time against it. Gate and look-at
// entries play nothing themselves: they insert simpler entries ahead of their own and then leave
// the queue. ch_UpdateHeadless walks the same queues where no frame plays motions, so it finishes
// walks, fades, waits and turns directly.
int32_t ch_ShownBuilding = -1, ch_ShownRoom = -1;
// ch_UpdateTick holds one time for a whole pass, so two figures handled in the same pass measure
// from the same tick. ch_PrevUpdateTick is written at the end of a pass and therefore still holds
// the preceding pass's tick while handlers run.
uint32_t ch_UpdateTick, ch_PrevUpdateTick;
int ch_StepCount;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.2831855f;
// Entry flag of a turn whose motion and key animation have been set up.
constexpr uint8_t TURN_BEGUN = 0x02;
// The universe whose ground types the copies hold, -1 none.
int s_ground_universe = -1;

void remove(ch_Action* e) { ch_RemoveAction(e); }

// Gives -1 for an empty queue, since 0 is the type of a real action and could not stand for
// "none".
int head_type(const ch_t* f) { return f && f->Queue ? f->Queue->Type : -1; }

// The opacity goes out as a texture variant of 0 to 255 on the mesh, the cart and the low-poly
// object alike, so the parts fade together. Only the low byte counts: 256 would wrap to 0.
void set_opacity(ch_t* f, int opacity) {
  const uint32_t v = (uint32_t)opacity & 0xFF;
  if (f->Mesh) d3_SetObjectTextureVariant(f->Mesh, f->Mesh->Model, v);
  if (f->Cart && f->Cart->Object) d3_SetObjectTextureVariant(f->Cart->Object, f->Cart->Object->Model, v);
  if (f->LowPoly) d3_SetObjectTextureVariant(f->LowPoly, f->LowPoly->Model, v);
}

// One pass, held at the end, without root motion: the shape the sitting
// and one-shot motions keep.
void play_once(d3_MorphSlot* m) {
  m->Mode = (m->Mode & ~(uint32_t)D3A_PASSES) | 1u | D3A_HOLD;
  m->RootWord = 0;
}

// An empty object name becomes null, which makes ch_AttachObject just clear the hand. The
// CH_FRAME_DONE mark keeps later runs of the same entry from attaching a second time.
void attach_hand(ch_t* f, ch_Action* e) {
  ch_AttachObject(f, e->Data[2], e->Object[0] ? e->Object : nullptr);
  e->Data[0] = CH_FRAME_DONE;
}

d3_Object* hand_object(ch_t* f, int place) {
  return place == CH_PLACE_LEFT ? f->LeftHand : place == CH_PLACE_RIGHT ? f->RightHand
                                              : place == CH_PLACE_HEAD ? f->Head : nullptr;
}

// A missing object counts as hidden, so a figure without a low-poly object is judged by its mesh
// alone.
bool hidden(const d3_Object* o) { return !o || o->Kind == D3_KIND_HIDDEN; }

}  // namespace

// ------------------------------------------------------------ the frame

void ch_Update() {
  ch_UpdateTick = tb_Ticks;
  ch_StepCount = 0;
  // Ground types are copied when the current universe changes, not each frame. Universe 0 is
  // copied on each such change, and the current one as well if it is another.
  if (d3_CurUniverse != s_ground_universe) {
    s_ground_universe = d3_CurUniverse;
    if (d3_Universes[0].Supermap) ch_BackupGroundTypes((d3_Supermap*)d3_Universes[0].Supermap);
    if (d3_CurUniverse != 0 && d3_CurUniversePtr && d3_CurUniversePtr->Supermap)
      ch_BackupGroundTypes((d3_Supermap*)d3_CurUniversePtr->Supermap);
  }
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    ch_t* f = ch_Characters[i];
    if (!f || (f->Flags & CH_F_PAUSED) || !f->Mesh) continue;
    // Noted before the handler runs: a figure whose last action ends in this pass starts its idle
    // motion in the next pass at the earliest.
    const bool had_action = f->Queue != nullptr;
    ch_CheckAniMorph(f);
    if (f->Queue) {
      // The idle motion loops without end, and ch_TurnAction and ch_GetUpAction hold back while
      // f->Motion is set. Left running, it would keep them waiting for good, so it is stopped
      // before the handler sees the figure.
      if (f->Flags & CH_F_IDLERUNS) {
        ch_StopSlot(f, f->Motion);
        f->Motion = nullptr;
        f->Flags &= (uint16_t)~CH_F_IDLERUNS;
      }
      ch_RunHeadAction(f);
      // A handler may have killed its own figure.
      if (ch_Characters[i] != f) continue;
    } else if (f->Universe == d3_CurUniversePtr &&
               !(f->Flags & (CH_F_BUSY | CH_F_SITTING | CH_F_HIDDEN | CH_F_NOSTEPASIDE)) && !f->Cart) {
      ch_t* near[CH_NEARBY_MAX];
      float pos[3];
      // A figure with nothing to do makes room when another stands within 20 units, by queueing a
      // walk to a random cell close by. Sitting, busy, hidden and carted figures stay where they
      // are, as do those flagged CH_F_NOSTEPASIDE.
      if (ch_FindNearbyFigures(f, near, 20.0f) > 0 && ch_PickStepAsideCell(f->Mesh->Position, pos)) {
        int col, row;
        float h;
        d3_Supermap* map = ch_GetUniverseSupermap(d3_CurUniversePtr);
        if (map && d3sm_3D2SuperMap(map, pos, &col, &row, &h)) ch_AddAction(f, CH_ACT_WALK, col, row, d3_CurUniverse);
      }
    }
    if (f->Cart) ch_UpdateTransport(f, 0);
    if (!had_action && f->Universe == d3_CurUniversePtr && d3_CurUniverse != 0 && !f->Motion &&
        (f->Flags & CH_F_IDLE) && !(f->Flags & CH_F_BUSY) &&
        !(f->Mesh->DrawData && (f->Mesh->DrawData->Visibility & 0x40))) {
      const char* idle = (f->Flags & CH_F_SITTING) ? "sitzend/sitz_newnoise" : "stehen/stehen_newnoise";
      if (d3_MorphSlot* m = ch_AttachAni(f, idle, 0)) {
        // No pass count and no hold make the idle motion loop until an action stops it. The small
        // random part of the speed lets figures that started together drift out of step.
        m->Mode &= ~(uint32_t)(D3A_PASSES | D3A_HOLD);
        m->Speed = 1.0f + 0.01f * LocalRandomFloat();
        f->Flags |= CH_F_IDLERUNS;
      } else {
        // Clearing CH_F_IDLE after a failed attach keeps a missing motion from being requested
        // again each frame.
        f->Flags &= (uint16_t)~CH_F_IDLE;
      }
    }
    if (f->Universe != f->Mesh->Universe) err_Message("ch_Update(): invalid c->universe!");
  }
  ch_PrevUpdateTick = ch_UpdateTick;
}

// Advances the queues without playing anything and returns how many walks it ended. Several short
// entries of one figure can finish in a single step, because the inner loop goes on with the new
// head after each removal.
int ch_UpdateHeadless() {
  ch_UpdateTick = tb_Ticks;
  int ended = 0;
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    ch_t* f = ch_Characters[i];
    if (!f || (f->Flags & CH_F_PAUSED) || !f->Mesh) continue;
    // A route is a handful of entries (out of a room, to a door, through a
    // gate and in again); the bound only keeps a handler that queues
    // entries for ever from holding the step.
    for (int n = 0; n < 64 && f->Queue && ch_Characters[i] == f; n++) {
      ch_Action* e = f->Queue;
      switch (e->Type) {
        case CH_ACT_WALK:
        case CH_ACT_PATH:
          ch_EndWalkAtGoal(f);
          ++ended;
          continue;
        case CH_ACT_FADE:
          // The fade's end: fully shown, or hidden.
          f->Flags &= (uint16_t)~(CH_F_FADING | CH_F_FADEWAIT);
          // Opacity goes back to full even when the figure ends up hidden; otherwise it would
          // still be translucent when shown again.
          set_opacity(f, 255);
          ch_SetVisible(f, e->Data[0] != 0);
          remove(e);
          continue;
        case CH_ACT_WAIT:
          remove(e);
          continue;
        default: break;
      }
      ch_RunHeadAction(f);
      // A changed head means the entry finished or put others before itself, so the loop continues
      // with the new head. If the figure is gone, the loop condition ends it before f is used
      // again.
      if (ch_Characters[i] != f || f->Queue != e) continue;
      // Still at the head after its run: it waits on a motion, which no
      // frame plays here. A motion or a turn ends as if played out; any
      // other entry is run again at the next step.
      if (e->Type == CH_ACT_TURN || e->Type == CH_ACT_MOTION || e->Type == CH_ACT_PLAY || e->Type == CH_ACT_ONCE) {
        if (e->Type == CH_ACT_TURN) {
          // A begun turn ends facing where it was going.
          if (f->TurnAnim) {
            d3_FreeObjAnim(f->Mesh);
            f->TurnAnim = nullptr;
          }
          // TargetRot is filled in by the setup of ch_TurnAction, so it is read here only when
          // TURN_BEGUN shows that the setup has run.
          if (e->Flags & TURN_BEGUN) d3_SetObjectRotation3f(f->Mesh, e->TargetRot[0], e->TargetRot[1], e->TargetRot[2]);
        }
        f->Flags &= (uint16_t)~CH_F_BUSY;
        remove(e);
        continue;
      }
      break;
    }
    if (ch_Characters[i] == f && f->Cart) ch_UpdateTransport(f, 0);
  }
  ch_PrevUpdateTick = ch_UpdateTick;
  return ended;
}

// Turns the pivot offset into real position: x 100 with offset 3 becomes 103. The flag is cleared
// afterwards so that a second call cannot add the offset twice. For a figure whose head entry is a
// walk, the offset is dropped and the position left alone.
void ch_FoldPivotOffsets() {
  for (ch_t* f : ch_Characters) {
    if (!f || !f->Mesh || f->Universe != d3_CurUniversePtr || !(f->Flags & CH_F_PIVOT)) continue;
    if (head_type(f) != CH_ACT_WALK) {
      const float* p = f->Mesh->Position;
      const float to[3] = {p[0] + f->PivotOffset[0], p[1] + f->PivotOffset[1], p[2] + f->PivotOffset[2]};
      ch_SetPos(f, to);
    }
    f->Flags &= (uint16_t)~CH_F_PIVOT;
  }
}

// Shows the offset without touching Position, and leaves CH_F_PIVOT set so that
// ch_FoldPivotOffsets can still find it.
void ch_ApplyPivotOffsets() {
  for (ch_t* f : ch_Characters)
    if (f && f->Mesh && f->Universe == d3_CurUniversePtr && (f->Flags & CH_F_PIVOT))
      d3_SetObjectOffset(f->Mesh, f->PivotOffset);
}

// No universe has index -1, so the next ch_Update copies the ground types again. Without this, a
// new map under the same universe index would go unnoticed.
void ch_ForgetGroundTypes() { s_ground_universe = -1; }

int ch_ResetLocation() {
  ch_ShownBuilding = ch_ShownRoom = -1;
  s_ground_universe = -1;
  return 1;
}

// ------------------------------------------------------------ services

void ch_AttachObject(ch_t* f, int place, const char* stock_name) {
  if (!f || !f->Mesh) return;
  // Points at the figure's own field for the place, so that the removal and the new object below
  // go through one variable. An unknown place gives null and changes nothing.
  d3_Object** at = place == CH_PLACE_LEFT ? &f->LeftHand : place == CH_PLACE_RIGHT ? &f->RightHand
                                         : place == CH_PLACE_HEAD ? &f->Head : nullptr;
  if (!at) return;
  // From here on the figure's universe is entered; a new early return below would have to call
  // ch_Leave(previous) first.
  const int previous = ch_Enter(f->Universe);
  // The old object goes first, whatever follows. A null or empty name therefore empties the hand,
  // and a failed creation leaves it empty too.
  if (*at) {
    d3_RemoveObject(*at);
    *at = nullptr;
  }
  if (place == CH_PLACE_RIGHT) f->RightHandName[0] = 0;
  if (stock_name && stock_name[0]) {
    const float zero[3] = {0, 0, 0};
    if (d3_Object* o = d3_CreateStockObject(f->Mesh, zero, zero, stock_name)) {
      o->Flags3 |= 0x03;
      o->Flags &= (uint8_t)~D3F_PERSISTENT;
      o->Flags4 &= (uint8_t)~0x01;
      o->Group = 5;
      d3_SetPartName(o, place == CH_PLACE_LEFT ? "d3_LeftHand" : place == CH_PLACE_RIGHT ? "d3_RightHand" : "d3_Head");
      *at = o;
      d3_RelightObject(o, 0);
      // Stored only after the object exists, so RightHandName stays empty when the right hand is
      // empty.
      if (place == CH_PLACE_RIGHT) snprintf(f->RightHandName, sizeof f->RightHandName, "%s", stock_name);
    }
  }
  ch_Leave(previous);
}

// Ends the seated state and the motion that held its pose. Calling it for a figure that does not
// sit does nothing.
void ch_StandUp(ch_t* f) {
  if (!f || !(f->Flags & CH_F_SITTING)) return;
  if (f->SitMotion) {
    // Motion may point to the same slot as SitMotion. It is cleared before the slot is stopped, so
    // that it does not go on naming a stopped slot.
    if (f->Motion == f->SitMotion) f->Motion = nullptr;
    ch_StopSlot(f, f->SitMotion);
  }
  f->SitMotion = nullptr;
  f->Flags &= (uint16_t)~CH_F_SITTING;
}

// Fills list in table order, not by distance, and returns the count; the caller must provide room
// for CH_NEARBY_MAX entries. Figures whose head entry is a walk are passed over, as are those in
// another universe or building and those with neither mesh nor low-poly object showing.
int ch_FindNearbyFigures(ch_t* f, ch_t** list, float distance) {
  if (!f || !f->Mesh || !list) return 0;
  int n = 0;
  for (ch_t* q : ch_Characters) {
    if (n == CH_NEARBY_MAX) break;
    if (!q || q == f || !q->Mesh || q->Universe != f->Universe || q->BuildingId != f->BuildingId) continue;
    if (head_type(q) == CH_ACT_WALK) continue;
    if (hidden(q->Mesh) && hidden(q->LowPoly)) continue;
    if (d3_VecEqual(q->Mesh->Position, f->Mesh->Position, distance)) list[n++] = q;
  }
  return n;
}

// Returns 0 only for missing arguments, no map or a position outside it. When no free cell is
// found, it still returns 1 and hands out the random cell itself, so success does not promise a
// free one.
int ch_PickStepAsideCell(const float position[3], float out[3]) {
  d3_Supermap* map = ch_GetUniverseSupermap(d3_CurUniversePtr);
  if (!map || !position || !out) return 0;
  int col, row;
  float h;
  if (!d3sm_3D2SuperMap(map, position, &col, &row, &h)) return 0;
  const int hi = map->Size - 2;
  col += LocalRandomInt(10) - 4;
  row += LocalRandomInt(10) - 4;
  // Keeps the goal two cells away from the lower edge and at most at Size - 2. With Size 100,
  // column 97 shifted by 5 gives 102 and is pulled back to 98.
  col = col < 2 ? 2 : col > hi ? hi : col;
  row = row < 2 ? 2 : row > hi ? hi : row;
  int fc, fr;
  if (ch_FindFreeCell(map, position, position, col, row, &fc, &fr, 600, 0))
    d3sm_GetCellPosition(map, fc, fr, out);
  else
    d3sm_GetCellPosition(map, col, row, out);
  return 1;
}

// Starts from an eye point in the figure's own space and carries it into the world, so the camera
// follows the figure's position and turn. A view outside 0..3 counts as 0. Without a figure or
// mesh, the local values come back unchanged.
void ch_GetFigureCameraView(ch_t* f, int view, float position[3], float rotation[3]) {
  static const float kPos[4][3] = {{-3, 63, 36}, {-10, 63, -14}, {10, 63, -14}, {0, 65, 0}};
  static const float kRot[4][3] = {{0, kPi, 0}, {0.08726647f, 0, 0}, {0.08726647f, 0, 0}, {0, 0, 0}};
  if (view < 0 || view > 3) view = 0;
  float local[3] = {kPos[view][0], kPos[view][1], kPos[view][2]};
  // A seated figure's eye point lies lower: height 63 becomes 48.
  if (f && (f->Flags & CH_F_SITTING)) local[1] -= 15.0f;
  for (int k = 0; k < 3; k++) rotation[k] = kRot[view][k];
  if (!f || !f->Mesh) {
    for (int k = 0; k < 3; k++) position[k] = local[k];
    return;
  }
  d3_ObjectPointToWorld(f->Mesh, local, position);
  for (int k = 0; k < 3; k++) rotation[k] += f->Mesh->Rotation[k];
}

void ch_SetCameraToFigure(ch_t* f, int view) {
  if (!d3_Camera) return;
  float p[3], r[3];
  ch_GetFigureCameraView(f, view, p, r);
  d3_SetObjectPosition(d3_Camera, p);
  d3_SetObjectRotation(d3_Camera, r);
}

void ch_MoveCameraToFigure(ch_t* f, int view, int duration) {
  if (!d3_Camera) return;
  float p[3], r[3];
  ch_GetFigureCameraView(f, view, p, r);
  // A running camera animation and the flight state are cleared before the new move starts, so
  // that the old flight does not compete with it.
  d3_FreeObjAnim(d3_Camera);
  d3t_CameraFlight = nullptr;
  d3t_CameraFlightActive = 0;
  d3t_MoveObjectTo(d3_Camera, p, r, duration, 40);
}

// Returns 0 while the motion runs and -1 once it is over. If nothing could be attached in phase 0,
// the next run finds no motion and reports -1, so the action ends rather than hangs. A handler
// that has attached its own motion can use the later part alone, as ch_SitDownAction and
// ch_GetUpAction do.
int ch_PlayDefaultMotion(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f) return -1;
  if (!f->Motion) {
    if (e->Phase == 0) {
      ch_AttachMotion(f, e->Type);
      return 0;
    }
    return -1;
  }
  if (!ch_MotionFinished(f) && !e->Stop) return 0;
  // The root step is applied to the mesh while the motion is still known, just before the pointer
  // is given up.
  ch_ApplyRootStep(f->Mesh, f->Motion);
  // A busy figure keeps its slot attached. ch_SitDownAction relies on this: the last pose stays on
  // the figure through SitMotion until ch_StandUp stops it.
  if (!(f->Flags & CH_F_BUSY)) ch_StopSlot(f, f->Motion);
  f->Motion = nullptr;
  return -1;
}

// ------------------------------------------------------------ handlers

int ch_DefaultAction(ch_Action* e) {
  if (ch_PlayDefaultMotion(e) == -1) remove(e);
  return 1;
}

int ch_TurnAction(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) {
    remove(e);
    return 0;
  }
  if (e->Phase == 0) {
    // A turn waits for the running motion. Setting Phase to -1 relies on the queue runner counting
    // it up after the handler, so that the next run is a first run again.
    if ((f->Motion || f->Blend) && !(e->Flags & TURN_BEGUN)) {
      e->Phase = -1;
      return 1;
    }
    const float a = (float)e->Data[0] * kPi / 180.0f;
    float d = a;
    if (e->Data[1] != 0) {
      // With Data[1] set, the angle is a heading to reach instead of an amount to turn by. The
      // difference is brought into -pi..pi to take the shorter way round: 90 degrees asked at
      // heading 120 gives -210, which becomes 150.
      d = -a - ch_Heading(f->Mesh);
      while (d > kPi) d -= kTwoPi;
      while (d < -kPi) d += kTwoPi;
    }
    const float* rot = f->Mesh->Rotation;
    // Kept in the entry so that the end of the turn can set the exact rotation, whatever the
    // animation added up to.
    e->TargetRot[0] = rot[0];
    e->TargetRot[1] = rot[1] + d;
    e->TargetRot[2] = rot[2];
    d3_MorphSlot* m = nullptr;
    // Turns below 0.2 radians, about 11 degrees, get no stepping motion and are done by the key
    // animation alone.
    if (d >= 0.2f)
      m = ch_AttachAni(f, "bewegung/dreh_90_links", 1);
    else if (d < -0.2f)
      m = ch_AttachAni(f, "bewegung/dreh_90_rechts", 1);
    e->Flags |= TURN_BEGUN;
    int length = 8;
    float last_rot[3] = {0, 0, 0};
    if (m && m->Stream && m->Stream->FrameCount > 0) {
      const d3_MorphFrame& k = m->Stream->Frames[m->Stream->FrameCount - 1];
      length = k.Time - 30;
      memcpy(last_rot, k.RootRot, sizeof last_rot);
    }
    if (length < 1) length = 1;
    d3_ObjAnimKey keys[2] = {};
    keys[0].Duration = length;
    keys[1].Duration = length;
    // The keys carry just what the motion's own last root rotation leaves over. For a turn of 1.57
    // with a motion that brings 1.50, the key adds 0.07; without a motion last_rot is zero and the
    // key carries the whole turn.
    keys[1].Rot[0] = -last_rot[0];
    keys[1].Rot[1] = d - last_rot[1];
    keys[1].Rot[2] = -last_rot[2];
    f->TurnAnim = CreateObjAnim(f->Mesh, D3A_SPLINE | D3A_KEEP | D3A_HOLD, 0, D3K_RUNNING, 2, keys);
    return 1;
  }
  // If the key animation ends first, the entry stays until the motion is finished as well; the
  // branch below then sets the final rotation.
  if (f->TurnAnim && (f->TurnAnim->Mode & D3A_FINISHED)) {
    d3_FreeObjAnim(f->Mesh);
    f->TurnAnim = nullptr;
    if (!f->Motion) remove(e);
    return 1;
  }
  if (f->Motion && ch_MotionFinished(f)) {
    ch_StopSlot(f, f->Motion);
    f->Motion = nullptr;
    if (f->TurnAnim) d3_FreeObjAnim(f->Mesh);
    f->TurnAnim = nullptr;
    d3_SetObjectRotation(f->Mesh, e->TargetRot);
    remove(e);
    return 1;
  }
  if (f->Motion) return 1;
  if (!f->TurnAnim) remove(e);
  return 1;
}

int ch_MotionAction(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f) {
    remove(e);
    return 0;
  }
  const float speed = e->Speed;
  // A stop does not cut the motion off but limits its passes: 0 or 5 become 2, while 1 and 2 stay
  // as they are.
  if (e->Stop && f->Motion) {
    uint32_t passes = f->Motion->Mode & D3A_PASSES;
    if (passes == 0 || passes > 2) f->Motion->Mode = (f->Motion->Mode & ~(uint32_t)D3A_PASSES) | 2u;
  }
  if (e->Phase == 0) {
    // A Data[0] of -1 plays until the entry is stopped, and the figure counts as busy meanwhile. A
    // positive value is the number of passes.
    if (e->Data[0] == -1) f->Flags |= CH_F_BUSY;
    ch_SetNextMotion(f, e->Name, e->Data[0] > 0 ? e->Data[0] : 1);
    // A motion whose file is missing ends its action instead of holding
    // the figure busy.
    if (!f->NextMotion && !f->Motion) {
      if (e->Data[0] == -1) f->Flags &= (uint16_t)~CH_F_BUSY;
      remove(e);
      return 1;
    }
  } else if (e->Stop || e->Data[0] != -1) {
    if (e->Data[0] == -1) f->Flags &= (uint16_t)~CH_F_BUSY;
    if (ch_MotionFinished(f)) {
      remove(e);
      ch_CheckAniMorph(f);
    }
  }
  if (f->Motion && speed != 0.0f && e->Type == CH_ACT_PLAY) f->Motion->Speed = speed;
  return 1;
}

int ch_SitDownAction(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) {
    remove(e);
    return 0;
  }
  if (e->Phase == 0) {
    d3_ModelSlot* level = f->Mesh->Model;
    // Sitting down takes the first morph slot only if no stream is playing in it. Otherwise no
    // motion is attached here, and the later runs work with whatever motion the figure has.
    const bool slot_free = level && (!level->Morph[0] || !((d3_MorphSlot*)level->Morph[0])->Stream);
    if (e->Name[0] && slot_free) {
      f->Flags |= CH_F_BUSY;
      d3_MorphSlot* m = ch_AttachAni(f, e->Name, 1);
      f->SitMotion = m;
      if (m && (e->SitFlags & 1)) d3_SetMorphAnimFrame(f->Mesh, m, -1);
      if (m) play_once(m);
    }
    return 1;
  }
  // CH_F_BUSY must still be set during this call, or the slot holding the seated pose would be
  // stopped. It is cleared only after the motion is over.
  if (ch_PlayDefaultMotion(e) == -1) {
    const int previous = ch_Enter(f->Universe);
    f->Flags |= CH_F_SITTING;
    f->Flags &= (uint16_t)~CH_F_BUSY;
    ch_Leave(previous);
    remove(e);
  }
  return 1;
}

int ch_GetUpAction(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) {
    remove(e);
    return 0;
  }
  // The flag separates motions of others from the one attached below. Without it the action would
  // take its own motion for a foreign one and wait again on each run.
  if ((f->Motion || f->Blend) && !(e->Flags & 1)) {
    e->Phase = -1;
    return 1;
  }
  e->Flags |= 1;
  if (e->Phase == 0) {
    if (!(f->Flags & CH_F_SITTING)) {
      remove(e);
      return 1;
    }
    if (d3_MorphSlot* m = ch_AttachAni(f, e->Name, 1)) play_once(m);
    return 1;
  }
  if (ch_PlayDefaultMotion(e) == -1) {
    // The seated pose is released only after the getting-up motion has played out.
    ch_StandUp(f);
    remove(e);
  }
  return 1;
}

// Data[0] is the motion frame at which the object appears, Data[2] the place and Object the stock
// name. Without a motion name the object is attached at once.
int ch_TakingObject(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f) {
    remove(e);
    return 0;
  }
  if (e->Phase == 0) {
    if (!e->Name[0]) {
      attach_hand(f, e);
      remove(e);
      return 1;
    }
    e->Gate0 = ch_SetNextMotion(f, e->Name, 1) != nullptr;
    return 1;
  }
  if (e->Data[0] != CH_FRAME_DONE) {
    if (f->NextMotion) return 1;
    // Tested with >= because playback may skip frames: for frame 12, a jump from 11 to 14 attaches
    // at 14.
    if (f->Motion && f->Motion->Stream && f->Motion->Current >= e->Data[0]) attach_hand(f, e);
  }
  if (f->NextMotion) return 1;
  if (ch_MotionFinished(f)) {
    // A motion that ends before the wanted frame still delivers the object, so the entry never
    // finishes this way with the hand unchanged.
    if (e->Data[0] != CH_FRAME_DONE) {
      char text[128];
      snprintf(text, sizeof text, "ch_TakingObject(): object not taken yet (should be in frame:%i)!", e->Data[0]);
      attach_hand(f, e);
    }
    ch_CheckAniMorph(f);
    remove(e);
  }
  return 1;
}

// Mirrors ch_TakingObject, with the hand cleared at the frame in Data[0]. An empty hand ends the
// entry without playing the motion.
int ch_DroppingObject(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f) {
    remove(e);
    return 0;
  }
  if (e->Phase == 0) {
    if (!hand_object(f, e->Data[2])) {
      remove(e);
      return 1;
    }
    if (e->Name[0]) e->Gate1 = ch_SetNextMotion(f, e->Name, 1) != nullptr;
    // Covers both an entry without a motion name and a motion that could not be queued: the object
    // is dropped right away.
    if (!f->NextMotion) {
      ch_AttachObject(f, e->Data[2], nullptr);
      remove(e);
    }
    return 1;
  }
  if (f->NextMotion) return 1;
  if (e->Data[0] != CH_FRAME_DONE && f->Motion && f->Motion->Stream && f->Motion->Current >= e->Data[0]) {
    ch_AttachObject(f, e->Data[2], nullptr);
    e->Data[0] = CH_FRAME_DONE;
  }
  if (ch_MotionFinished(f)) {
    if (e->Data[0] != CH_FRAME_DONE) {
      char text[128];
      snprintf(text, sizeof text, "ch_DroppingObject(): object not dropped yet (should be in frame:%i)!", e->Data[0]);
      ch_AttachObject(f, e->Data[2], nullptr);
    }
    ch_CheckAniMorph(f);
    remove(e);
  }
  return 1;
}

// Data[0] is the target universe, Data[1] the building and Data[2] the room. Universe 0 goes with
// CH_ID_NONE as building and any other universe with a real one; a mismatch is refused before the
// figure is touched.
int ch_Move2Universe(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f) {
    remove(e);
    return 0;
  }
  if (e->Data[0] < 0 || e->Data[0] >= D3_UNIVERSES) {
    err_Message(e->Data[0] < 0 ? "ch_Move2Universe(): Invalid universe (<0)!" : "ch_Move2Universe(): Invalid universe (>63)!");
    remove(e);
    return 0;
  }
  if (e->Data[0] == 0 && e->Data[1] != CH_ID_NONE) {
    err_Message("ch_Move2Universe(): invalid combination of ids and universeindex "
                "(Action->Data[0]==0 && Action->Data[1]!=CH_ID_NONE)");
    remove(e);
    return 0;
  }
  if (e->Data[0] != 0 && e->Data[1] == CH_ID_NONE) {
    err_Message("ch_Move2Universe(): invalid combination of ids and universeindex "
                "(Action->Data[0]!=0 && Action->Data[1]==CH_ID_NONE)");
    remove(e);
    return 0;
  }
  d3_Universe* target = &d3_Universes[e->Data[0]];
  const int32_t old_building = f->BuildingId;
  if (!ch_MoveCharacter2Universe(f, target)) {
    err_Message("ch_Move2Universe(): Could not change universe...");
    remove(e);
    return 0;
  }
  const int previous = d3_CurUniverse;
  // The target is selected so that the dummy lookups below search there. The previous universe is
  // selected again at the end, so a new early return in between would have to do the same.
  if (e->Data[0] != previous) d3_SelectUniverse(e->Data[0], 1);
  if (old_building == ch_ShownBuilding && f->Mesh)
    SelectTextureSet(f->Mesh, f->Mesh->Model, e->Data[0] != 0 ? f->TextureSet : 0, 1);
  ch_StandUp(f);
  // An explicit position wins, then the dummy named in the entry, then the general entrance dummy.
  // If none is found, the figure's position is not set here.
  if (e->UsePos) {
    ch_SetPos(f, e->Pos);
  } else {
    d3_Object* dummy = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, e->Name[0] ? e->Name : "dummy_EINGANG");
    if (!dummy) dummy = d3_FindObject(nullptr, D3_MASK_DUMMY, nullptr, "dummy_EINGANG");
    if (dummy) {
      const float origin[3] = {0, 0, 0};
      float world[3];
      d3_ObjectPointToWorld(dummy, origin, world);
      ch_SetPos(f, world);
    }
  }
  f->BuildingId = e->Data[1];
  f->RoomId = e->Data[2];
  memset(f->LoadPos, 0, sizeof f->LoadPos);
  ch_SetVisible(f, 1);
  bool hide = false;
  // Within the universe on view, a figure that arrives in a building or room not being shown is
  // hidden.
  if (e->Data[0] == previous)
    hide = (f->BuildingId != -1 && f->BuildingId != ch_ShownBuilding) || (ch_ShownRoom != -1 && f->RoomId != ch_ShownRoom);
  // A fade that follows starts from invisible.
  if (ch_Action* next = ch_NextAction(e); next && next->Type == CH_ACT_FADE) hide = true;
  if (hide) ch_SetVisible(f, 0);
  if (d3_CurUniverse != previous) d3_SelectUniverse(previous, 1);
  remove(e);
  return 1;
}

// Replaces itself with a chain that runs in this order: walk to the gate, fade out, change
// universe, fade in. Each ch_InsertAction puts its entry ahead of e, so the calls stand in the
// order of execution. If the gate or its cell is not found, the walk is left out and the rest
// still happens.
int UsingGate(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) {
    remove(e);
    return 0;
  }
  if (e->Phase != 0) return 1;
  const int here = ch_UniverseIndex(f->Universe);
  if (here == e->Gate0) {
    remove(e);
    return 1;
  }
  const int previous = ch_Enter(f->Universe);
  if (d3_Object* gate = d3_FindObject(nullptr, D3_MASK_POINT | D3_MASK_DUMMY, nullptr, e->Object)) {
    const float origin[3] = {0, 0, 0};
    float world[3], h;
    int col, row;
    d3_ObjectPointToWorld(gate, origin, world);
    d3_Supermap* map = ch_GetSupermap(f);
    if (map && d3sm_3D2SuperMap(map, world, &col, &row, &h)) {
      ch_InsertAction(f, e, CH_ACT_WALK, col, row, here);
    } else {
      char text[320];
      snprintf(text, sizeof text, "UsingGate: d3sm_3D2SuperMap() failed... scene:%s   object:%s",
               f->Universe->SceneName, e->Object);
    }
  }
  ch_Leave(previous);
  // A hidden figure has nothing to fade out.
  if (!hidden(f->Mesh)) ch_InsertAction(f, e, CH_ACT_FADE, 0);
  if (ch_Action* change = ch_InsertAction(f, e, CH_ACT_UNIVERSE, e->Gate0, e->Gate1, e->Gate2))
    memcpy(change->Name, e->Name, sizeof change->Name);
  ch_InsertAction(f, e, CH_ACT_FADE, 1);
  remove(e);
  return 1;
}

int ch_LookAtAction(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  d3_Object* target = (d3_Object*)evt_HandlePointer(EVT_H_OBJECT, e->Data[0]);
  if (f && f->Mesh && target) {
    const float origin[3] = {0, 0, 0};
    float world[3];
    d3_ObjectPointToWorld(target, origin, world);
    // Converted to whole degrees because the turn entry takes them; the cast cuts off the
    // fraction, so 0.5 radians, 28.6 degrees, becomes 28. The final 0 makes it a relative turn.
    const int degrees = (int)(d3_GetAngleToPoint(f->Mesh, world) * 57.29578f);
    ch_InsertAction(f, e, CH_ACT_TURN, degrees, 0);
  }
  remove(e);
  return 1;
}

int ch_OnceAction(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f) {
    remove(e);
    return 0;
  }
  if (e->Phase == 0) {
    d3_MorphSlot* m = ch_AttachAni(f, e->Name, 1);
    if (!m) {
      remove(e);
      return 1;
    }
    f->Flags |= CH_F_BUSY;
    play_once(m);
    return 1;
  }
  if (ch_MotionFinished(f)) remove(e);
  return 1;
}

int ch_VisibleAction(ch_Action* e) {
  if (ch_t* f = ch_ActionFigure(e)) ch_SetVisible(f, e->Data[0]);
  remove(e);
  return 1;
}

// Fades in when Data[0] is not 0, else out, by 0.02 per tick and so over about 50 ticks.
int ch_FadeAction(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) {
    remove(e);
    return 0;
  }
  const bool in = e->Data[0] != 0;
  if (e->Phase == 0) {
    if (!f->Mesh->Model || !f->Mesh->Model->Stock) {
      remove(e);
      return 1;
    }
    // A figure outside the shown building or room is not faded. In universe 0 it takes the asked
    // visibility at once; elsewhere it is hidden.
    if (f->BuildingId != ch_ShownBuilding || f->RoomId != ch_ShownRoom) {
      ch_SetVisible(f, ch_UniverseIndex(f->Universe) == 0 ? e->Data[0] : 0);
      remove(e);
      return 1;
    }
    ch_SetVisible(f, 1);
    set_opacity(f, 255);
    // Starting one tick back keeps the first run off the end values. A fade-in begins at 0.02,
    // opacity 5; with 0 it would count as finished below and hide the figure.
    e->FadeStart = (float)(ch_UpdateTick - 1);
    f->Flags &= (uint16_t)~CH_F_FADEWAIT;
    f->Flags |= CH_F_FADING;
  }
  // Data[1]: 0 not waited yet, 1 waiting beside someone, 2 waited. The
  // fade begins again from its start once after the wait, and waits no
  // more: a neighbour that never steps aside cannot hold it for ever.
  if (e->Data[1] == 1) {
    e->Data[1] = 2;
    e->FadeStart = (float)(ch_UpdateTick - 1);
  }
  const float t = ((float)ch_UpdateTick - e->FadeStart) * 0.02f;
  float level = in ? t : 1.0f - t;
  level = level < 0 ? 0 : level > 1 ? 1 : level;
  // Only the first few ticks of a fade-in can be put off, while the figure is still barely
  // visible.
  if (in && e->Data[1] == 0 && f->Universe == d3_CurUniversePtr && !(f->Flags & CH_F_FADEWAIT) && level < 0.1f) {
    ch_t* near[CH_NEARBY_MAX];
    if (ch_FindNearbyFigures(f, near, 30.0f) > 0) {
      e->FadeStart = (float)(ch_UpdateTick - 1);
      // The mark keeps a neighbour that is itself fading in from waiting for this figure in turn.
      near[0]->Flags |= CH_F_FADEWAIT;
      e->Data[1] = 1;
      // The wait goes ahead of this entry, which stays queued and resumes when the wait is
      // removed.
      ch_InsertAction(f, e, CH_ACT_WAIT, 75);
      return 1;
    }
  }
  const int opacity = (int)(level * 255.0f);
  if (opacity >= 1 && opacity <= 254) {
    set_opacity(f, opacity);
    return 1;
  }
  f->Flags &= (uint16_t)~CH_F_FADING;
  // Opacity 0 or 255 means the fade is over. The variant returns to full in both cases, and
  // visibility alone decides whether the figure is seen.
  set_opacity(f, 255);
  ch_SetVisible(f, opacity == 255);
  remove(e);
  return 1;
}

int ch_WaitAction(ch_Action* e) {
  if (e->Phase == 0) e->Data[1] = (int32_t)ch_UpdateTick;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFE to 3 is 5 ticks.
  const uint32_t waited = ch_UpdateTick - (uint32_t)e->Data[1];
  const uint32_t ticks = e->Data[0] > 0 ? (uint32_t)e->Data[0] : 0u;
  // The comparison is strict, so a wait of 75 ends once 76 ticks have passed. A negative length
  // counts as 0.
  if (waited > ticks || e->Stop) remove(e);
  return 1;
}
