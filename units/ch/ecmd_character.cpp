// The figure commands of the script language: create and remove figures,
// queue their walks, motions, sitting, taking and dropping, attach objects,
// put the camera on a figure and query figures. Action commands only queue;
// in single-step mode they make the script wait until the figure's queue
// is empty.
//
// Scripts hold figures and objects as checked handles. A figure handle
// stays valid only while its record is in the figure table, so a handle of
// a killed figure is refused instead of reaching freed memory.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ch.h"
#include "ch_walk.h"
#include "d3_render.h"
#include "d3snd.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "mem.h"
#include "sb.h"

#include "d3snd.h"

namespace {

// Each a[i] points at the argument's value, and for a string at the char pointer. The reader used
// for an index must match the type registered for it in ecmd_ImportCharacter, as nothing is
// checked here.
int32_t I(void* const* a, int i) { return *static_cast<int32_t*>(a[i]); }
float F(void* const* a, int i) { return *static_cast<float*>(a[i]); }
const char* S(void* const* a, int i) { return *static_cast<char**>(a[i]); }

void Error(const char* text) { evt_ReportError(nullptr, nullptr, text); }

// One handle per figure slot, so every command gives a script the same
// handle for the same figure.
int32_t g_handles[CH_MAX_CHARACTERS];

// The pointer behind the handle is only compared with the table and not followed until it is found
// there, so a record that has already gone is not read.
ch_t* FigureOf(int32_t h) {
  auto* f = static_cast<ch_t*>(evt_HandlePointer(EVT_H_FIGURE, h));
  if (!f) return nullptr;
  for (int i = 0; i < CH_MAX_CHARACTERS; i++)
    if (ch_Characters[i] == f) return f;
  return nullptr;
}

// The figure the command's first argument names; reports `invalid` to the
// script when the handle names none.
ch_t* FigureOr(void* const* a, const char* invalid) {
  ch_t* f = FigureOf(I(a, 0));
  if (!f) Error(invalid);
  return f;
}

// Reuses the slot's handle while it still resolves to this figure. When another figure has taken
// the slot, the old handle is freed and a new one made. A null figure or a slot outside the table
// gives 0.
int32_t HandleOf(ch_t* f) {
  if (!f || f->Slot < 0 || f->Slot >= CH_MAX_CHARACTERS) return 0;
  int32_t& h = g_handles[f->Slot];
  if (h && evt_HandlePointer(EVT_H_FIGURE, h) == f) return h;
  if (h) evt_FreeHandle(h);
  h = evt_NewHandle(EVT_H_FIGURE, f);
  return h;
}

// Besides the handle itself, the memory behind it is checked, since an object can be freed while a
// script still holds its handle.
d3_Object* ObjectOf(int32_t h) {
  auto* o = static_cast<d3_Object*>(evt_HandlePointer(EVT_H_OBJECT, h));
  return o && m_IsValidPointer(o) ? o : nullptr;
}

// Transforms the object's own origin, so the result is in world coordinates rather than relative
// to a parent.
void WorldPosition(d3_Object* o, float out[3]) {
  const float zero[3] = {0, 0, 0};
  d3_ObjectPointToWorld(o, zero, out);
}

// Turns the forward axis (0, 0, 1) by the object's world rotation and measures the angle between
// the two directions, which takes the rotation of its parents into account.
float Heading(d3_Object* o) {
  const float ahead[3] = {0, 0, 1};
  float dir[3];
  d3_RotateToWorld(o, ahead, dir);
  return d3_AngleBetween(ahead, dir);
}

// The wait protocol: the first call queues and (in single-step mode) sets
// the marker; each resumed call sets it again while the figure is busy.
bool Resumed(evt_Handler self) { return evt_ResumedCommand && evt_ResumedCommand->Handler == self; }
// The marker is the command's own handler, the same value Resumed compares with the resumed
// command. A command must therefore pass the function it is registered with as `self`.
void WaitFor(evt_Handler self, ch_t* f) {
  evt_t* s = evt_CurScript;
  if (!s || !f) return;
  if (Resumed(self)) {
    if (f->Queue) s->WaitMarker = self;
  } else if (s->StepMode == 1) {
    s->WaitMarker = self;
  }
}
// A resumed call only waits on; 1 when this call is one.
bool ResumeWait(evt_Handler self, int32_t h) {
  // Callers make this test before anything else; without it a resumed command would queue its
  // action a second time.
  if (!Resumed(self)) return false;
  ch_t* f = FigureOf(h);
  // The wait lasts until the whole queue is empty, not just the action this command added. A
  // figure that has gone in the meantime ends the wait too.
  if (f && f->Queue && evt_CurScript) evt_CurScript->WaitMarker = self;
  return true;
}

// Commands can run with no current script; the current location stands in for the script's then.
int32_t ScriptLocation() { return evt_CurScript ? evt_CurScript->Location : evt_CurLocation; }

// ------------------------------------------------------------ creating

int32_t CreateCharacter(void* const* a) {
  const float pos[3] = {F(a, 1), F(a, 2), F(a, 3)};
  ch_t* f = ch_Load(S(a, 0), pos);
  if (!f) {
    Error("CreateCharacter(): Could not load character");
    return 0;
  }
  // The figure belongs to the place of the script that made it, not to one derived from its
  // position.
  f->RoomId = ScriptLocation();
  return HandleOf(f);
}

int32_t CreateCharacterAtDummy(void* const* a) {
  d3_Object* dummy = ObjectOf(I(a, 1));
  if (!dummy) {
    Error("CreateCharacterAtDummy(): invalid dummy");
    return 0;
  }
  float pos[3];
  WorldPosition(dummy, pos);
  ch_t* f = ch_Load(S(a, 0), pos);
  // The mesh is required here as well, because the name and the heading are written to it below.
  if (!f || !f->Mesh) {
    Error("CreateCharacterAtDummy(): Could not load character");
    return 0;
  }
  // The third argument becomes the mesh's name, cut to the size of the field when it is too long.
  snprintf(f->Mesh->Name, sizeof f->Mesh->Name, "%s", S(a, 2));
  // Only the turn about the vertical axis is taken from the dummy; the other two angles keep the
  // values the figure was loaded with.
  d3_SetObjectRotation3f(f->Mesh, f->Mesh->Rotation[0], Heading(dummy), f->Mesh->Rotation[2]);
  f->RoomId = ScriptLocation();
  return HandleOf(f);
}

// A handle that names no figure is ignored without a report, so killing a figure twice does no
// harm.
int32_t KillCharacter(void* const* a) {
  ch_t* f = FigureOf(I(a, 0));
  if (!f) return 0;
  // The slot is read before the kill because the record must not be used after it. Freeing the
  // slot's handle then makes the copies scripts still hold invalid.
  const int slot = f->Slot;
  ch_Kill(f);
  if (slot >= 0 && slot < CH_MAX_CHARACTERS && g_handles[slot]) {
    evt_FreeHandle(g_handles[slot]);
    g_handles[slot] = 0;
  }
  return 0;
}

// ------------------------------------------------------------- walking

// Figures of the current universe and the script's place standing at the
// dummy, or walking there; the first in slot order.
ch_t* BlockingFigure(d3_Object* dummy, int radius) {
  float at[3];
  WorldPosition(dummy, at);
  for (int i = 0; i < CH_MAX_CHARACTERS; i++) {
    ch_t* q = ch_Characters[i];
    if (!q || !q->Mesh || q->Universe != d3_CurUniversePtr || q->BuildingId != evt_CurLocation) continue;
    // A figure counts where it stands unless the head of its queue is a walk; then the goal of
    // that walk counts instead. Walks further back in the queue are not looked at.
    const float* p = q->Mesh->Position;
    float target[3];
    ch_Action* head = q->Queue;
    if (head && (head->Type == CH_ACT_WALK || head->Type == CH_ACT_PATH)) {
      // The goal is taken from the most definite source there is: the exact target, then the final
      // position once the walk has passed phase 0, then the cell asked for. If that cell has no
      // position, the figure's own position stays in use.
      if (head->WalkFlags & CH_WF_EXACT) {
        memcpy(target, head->ExactTarget, sizeof target);
        p = target;
      } else if (head->Phase > 0) {
        memcpy(target, head->FinalPos, sizeof target);
        p = target;
      } else if (d3sm_GetCellPosition(ch_GetSupermap(q), head->Data[0], head->Data[1], target)) {
        p = target;
      }
    }
    // The test is a box and not a sphere: with radius 50, a figure 40 away in both x and z blocks
    // the dummy although it is about 57 units off.
    if (std::fabs(p[0] - at[0]) <= radius && std::fabs(p[1] - at[1]) <= radius && std::fabs(p[2] - at[2]) <= radius)
      return q;
  }
  return nullptr;
}

// Shared body of the four walk commands. It returns 1 when a walk was queued or is being waited
// for, and 0 when the arguments were bad, the dummy was blocked or no walk could be queued.
int32_t Walk(void* const* a, evt_Handler self, bool rotate, bool verified, const char* invalid, const char* blocked) {
  if (ResumeWait(self, I(a, 0))) return 1;
  ch_t* f = FigureOf(I(a, 0));
  d3_Object* dummy = ObjectOf(I(a, 1));
  if (!f || !dummy) {
    Error(invalid);
    return 0;
  }
  // The third argument is read only for the verified commands; the other two are registered with
  // two arguments and have no a[2].
  if (verified && BlockingFigure(dummy, I(a, 2))) {
    Error(blocked);
    return 0;
  }
  ch_Action* w = rotate ? ch_WalkToDummyRotate(f, dummy) : ch_WalkToDummy(f, dummy);
  if (!w) return 0;
  WaitFor(self, f);
  return 1;
}

// The four wrappers differ in the rotate and verified switches and in their texts, and each hands
// over its own address for the wait protocol.
int32_t WalkToDummy(void* const* a) {
  return Walk(a, WalkToDummy, false, false, "WalkToDummy(): invalid character or dummy", nullptr);
}
int32_t WalkToDummyRotate(void* const* a) {
  return Walk(a, WalkToDummyRotate, true, false, "WalkToDummyRotate(): invalid character or dummy", nullptr);
}
int32_t WalkToDummyVerified(void* const* a) {
  return Walk(a, WalkToDummyVerified, false, true, "WalkToDummyVerified(): invalid character or dummy",
              "WalkToDummyVerified(): dummy blocked");
}
int32_t WalkToDummyRotateVerified(void* const* a) {
  return Walk(a, WalkToDummyRotateVerified, true, true, "WalkToDummyRotateVerified(): invalid character or dummy",
              "WalkToDummyRotateVerified(): dummy blocked");
}

// -------------------------------------------------------------- motions

// What a frame callback does, kept in the entry's bytes that savegames do
// not store (128..239): the sample or script, the place and the value.
struct CallbackData {
  // Script names are limited to 94 characters in PlayScript, so they fit here uncut with their
  // terminator; names copied by other commands are cut at 95.
  char Name[96];
  int32_t Location;
  int32_t Value;
  int32_t WithValue;
};
// The data is laid over the raw bytes of the queue entry, so a larger struct would run into the
// fields behind them. It must stay plain data, as no constructor or destructor runs for it.
static_assert(sizeof(CallbackData) <= sizeof(ch_Action::Unused128));

// The callback is handed the entry it belongs to and reads its data back from there. Nothing needs
// to be freed, and the data is gone once the entry is.
CallbackData* DataOf(ch_Action* e) { return reinterpret_cast<CallbackData*>(e->Unused128); }

// Cuts a name that is too long, still terminated, and turns a null source into an empty name.
void SetName(char* dst, size_t size, const char* src) { snprintf(dst, size, "%s", src ? src : ""); }

// Runs when the motion reaches the callback frame. The sample is opened at that moment and not
// when the command is queued, so a missing sample shows up here as a result of 0.
int PlaySoundAtFrame(ch_Action* e) {
  ch_t* f = ch_ActionFigure(e);
  if (!f || !f->Mesh) return 0;
  sb_Voice* v = sb_OpenSample(nullptr, DataOf(e)->Name);
  if (!v) return 0;
  return d3snd_PlayAtObject(v, f->Mesh, 127, d3_CurFloor ? 3000.0f : 1000.0f);
}

// The script file is loaded when the frame is reached, not when the motion is queued.
int StartScriptAtFrame(ch_Action* e) {
  CallbackData* d = DataOf(e);
  evt_t* s = evt_LoadScriptFile(d->Name);
  if (!s) return 0;
  if (d->WithValue)
    evt_RunScript(s, {d->Value});
  else
    evt_StartScript(s);
  // The place was saved when the command was given; the current location may have changed by the
  // time the motion reaches its frame.
  s->Location = d->Location;
  return 1;
}

// The frame is kept in one byte, so callback frames run from 0 to 255; 300 would become 44. The
// caller fills in the callback's data afterwards, since it lives in the entry returned here.
ch_Action* QueuePlay(ch_t* f, const char* motion, int loops, ch_ActionFn callback, int frame) {
  ch_Action* e = callback ? ch_AddActionCallback(f, callback, frame & 0xFF, CH_ACT_PLAY, loops)
                          : ch_AddAction(f, CH_ACT_PLAY, loops);
  if (!e) return nullptr;
  SetName(e->Name, sizeof e->Name, motion);
  e->Speed = 1.0f;
  return e;
}

int32_t PlayAnimation(void* const* a) {
  if (ResumeWait(PlayAnimation, I(a, 0))) return 1;
  ch_t* f = FigureOr(a, "PlayCharacterAni(): invalid character or dummy");
  if (!f) return 1;
  // When nothing was queued the script must not be made to wait, so the call leaves before
  // WaitFor.
  if (!ch_PlayAnimation(f, S(a, 1), I(a, 2))) return 1;
  WaitFor(PlayAnimation, f);
  return 1;
}

int32_t PlayAnimationSound(void* const* a) {
  if (ResumeWait(PlayAnimationSound, I(a, 0))) return 1;
  ch_t* f = FigureOr(a, "PlayCharacterAniSound(): invalid character");
  if (!f) return 1;
  ch_Action* e = QueuePlay(f, S(a, 1), I(a, 2), PlaySoundAtFrame, I(a, 3));
  if (!e) return 1;
  // The sample name can be stored only now, as the bytes that hold it belong to the entry just
  // queued.
  SetName(DataOf(e)->Name, sizeof DataOf(e)->Name, S(a, 4));
  WaitFor(PlayAnimationSound, f);
  return 1;
}

// Shared body of the two commands that start a script at a frame of a motion. Bad arguments are
// reported and still give 1, so the result does not tell a script whether the motion was queued.
int32_t PlayScript(void* const* a, evt_Handler self, bool with_value, const char* invalid, const char* too_long) {
  if (ResumeWait(self, I(a, 0))) return 1;
  ch_t* f = FigureOr(a, invalid);
  if (!f) return 1;
  const char* script = S(a, 4);
  // Checked before anything is queued, so a refused name leaves the figure's queue as it was.
  if (strlen(script) > 94) {
    // The command with a value reports through err_Message, the one without through the script
    // error.
    if (with_value)
      err_Message(too_long);
    else
      Error(too_long);
    return 1;
  }
  ch_Action* e = QueuePlay(f, S(a, 1), I(a, 2), StartScriptAtFrame, I(a, 3));
  if (!e) return 1;
  CallbackData* d = DataOf(e);
  SetName(d->Name, sizeof d->Name, script);
  d->Location = evt_CurLocation;
  d->WithValue = with_value;
  // Argument 5 exists only for the command with a value; reading it for the other would go past
  // its five arguments.
  d->Value = with_value ? I(a, 5) : 0;
  WaitFor(self, f);
  return 1;
}

int32_t PlayAnimationScript(void* const* a) {
  return PlayScript(a, PlayAnimationScript, false, "PlayCharacterAniScript(): invalid character",
                    "PlayCharacterAniScript(): script name too long");
}
int32_t PlayAnimationScriptInt(void* const* a) {
  return PlayScript(a, PlayAnimationScriptInt, true, "PlayCharacterAniScriptInt(): invalid character",
                    "PlayCharacterAniScriptInt(): script name too long");
}

// Gives a script access to a figure it did not create. The handle is the one other commands return
// for the same figure, so handles can be compared.
int32_t GetCharacterHandle(void* const* a) {
  ch_t* f = ch_GetCharacterByName(S(a, 0));
  if (!f) {
    char text[160];
    snprintf(text, sizeof text, "GetCharacterHandle(): character '%s' not found", S(a, 0));
    Error(text);
    return 0;
  }
  return HandleOf(f);
}

// -------------------------------------------------- taking and dropping

int32_t Take(void* const* a, evt_Handler self, bool left, const char* bad_figure, const char* bad_object) {
  if (ResumeWait(self, I(a, 0))) return 1;
  ch_t* f = FigureOr(a, bad_figure);
  if (!f) return 1;
  d3_Object* o = ObjectOf(I(a, 3));
  if (!o) {
    Error(bad_object);
    return 1;
  }
  // The script passes the object's handle after the number, while the figure functions take the
  // object first.
  const int ok = left ? ch_TakeObjectLeft(f, S(a, 1), o, I(a, 2)) : ch_TakeObjectRight(f, S(a, 1), o, I(a, 2));
  // The result of the take goes back to the script, but 1 is also returned for a bad figure or
  // object, after the report.
  if (ok) WaitFor(self, f);
  return ok;
}

int32_t TakeObject(void* const* a) {
  return Take(a, TakeObject, false, "TakeObject(): Invalid character", "TakeObject(): Invalid dummy");
}
int32_t TakeObjectLeft(void* const* a) {
  return Take(a, TakeObjectLeft, true, "TakeObjectLeft(): Invalid character", "TakeObjectLeft(): Invalid dummy");
}

// Queues an ordinary take with the right hand and then adds a script start to it, as no function
// queues both together.
int32_t TakeObjectScript(void* const* a) {
  if (ResumeWait(TakeObjectScript, I(a, 0))) return 1;
  ch_t* f = FigureOf(I(a, 0));
  d3_Object* o = ObjectOf(I(a, 3));
  if (!o) {
    Error("TakeObjectScript(): Invalid dummy");
    return 1;
  }
  if (!f) {
    Error("TakeObjectScript(): Invalid character");
    return 1;
  }
  if (!ch_TakeObjectRight(f, S(a, 1), o, I(a, 2))) return 1;
  // The take is the last entry of the queue now: give it the callback.
  ch_Action* e = f->Queue;
  while (e && ch_NextAction(e)) e = ch_NextAction(e);
  // The type is checked so that the callback and its data are written to a take entry and to no
  // other kind.
  if (e && e->Type == CH_ACT_TAKE) {
    // The entry stores a handle for the function instead of its address, so the callback has to go
    // through ch_FnHandle.
    e->FrameCallback = ch_FnHandle(StartScriptAtFrame);
    e->CallbackFrame = (uint8_t)(I(a, 4) & 0xFF);
    CallbackData* d = DataOf(e);
    SetName(d->Name, sizeof d->Name, S(a, 5));
    d->Location = evt_CurLocation;
    d->WithValue = 0;
  }
  WaitFor(TakeObjectScript, f);
  return 1;
}

// Attaches the named object to the right hand at once: no motion is queued and there is nothing to
// wait for.
int32_t GiveObject(void* const* a) {
  ch_t* f = FigureOf(I(a, 0));
  if (!f) return 0;
  ch_AttachObject(f, CH_PLACE_RIGHT, S(a, 1));
  return 1;
}

int32_t Drop(void* const* a, evt_Handler self, bool left, const char* bad_figure) {
  if (ResumeWait(self, I(a, 0))) return 1;
  ch_t* f = FigureOr(a, bad_figure);
  if (!f) return 1;
  d3_Object* o = ObjectOf(I(a, 3));
  // The drop works by name, so a mesh with the object's name must be found first. If there is
  // none, the command ends with 1 and queues nothing.
  if (!o || !d3_FindObject(nullptr, D3_MASK_MESH, nullptr, o->Name)) return 1;
  const int ok = left ? ch_DropObjectLeft(f, S(a, 1), o->Name, I(a, 2)) : ch_DropObjectRight(f, S(a, 1), o->Name, I(a, 2));
  if (ok) WaitFor(self, f);
  return ok;
}

int32_t DropObject(void* const* a) { return Drop(a, DropObject, false, "DropObject(): Invalid character"); }
int32_t DropObjectLeft(void* const* a) { return Drop(a, DropObjectLeft, true, "DropObjectLeft(): Invalid character"); }

// -------------------------------------------------------------- sitting

int32_t Sit(void* const* a, evt_Handler self, bool at_once) {
  if (ResumeWait(self, I(a, 0))) return 1;
  ch_t* f = FigureOr(a, "SitDown(): Invalid character");
  if (!f) return 1;
  // Both sitting commands queue the same action; the one that sits at once marks the entry
  // afterwards, before the queue gets to work on it.
  ch_Action* e = ch_SitDown(f, S(a, 1));
  if (!e) return 1;
  if (at_once) e->SitFlags |= 1;
  WaitFor(self, f);
  return 1;
}
int32_t SitDown(void* const* a) { return Sit(a, SitDown, false); }
int32_t SitDownAtOnce(void* const* a) { return Sit(a, SitDownAtOnce, true); }

int32_t GetUp(void* const* a) {
  if (ResumeWait(GetUp, I(a, 0))) return 1;
  ch_t* f = FigureOr(a, "GetUp(): Invalid character");
  if (!f) return 1;
  // Waits only if getting up was really queued.
  if (ch_GetUp(f, S(a, 1))) WaitFor(GetUp, f);
  return 1;
}

// --------------------------------------------------------------- camera

int ViewOf(const char* name) {
  // The position in this list is the view number handed to the camera functions, so the order must
  // not change. Names are compared exactly, including case.
  static const char* const kViews[] = {"CLOSEUP", "LEFT_SHOULDER", "RIGHT_SHOULDER", "EGO"};
  for (int i = 0; i < 4; i++)
    if (strcmp(name, kViews[i]) == 0) return i;
  return -1;
}

int32_t SetCharacterCamera(void* const* a) {
  ch_t* f = FigureOr(a, "SetCharacterCamera(): Invalid character");
  if (!f) return 0;
  const int view = ViewOf(S(a, 1));
  // An unknown view name leaves the camera as it is, without a report.
  if (view >= 0) ch_SetCameraToFigure(f, view);
  return 0;
}

int32_t MoveCharacterCamera(void* const* a) {
  ch_t* f = FigureOr(a, "MoveCharacterCamera(): Invalid character");
  if (!f) return 0;
  const int view = ViewOf(S(a, 1));
  if (view >= 0) ch_MoveCameraToFigure(f, view, I(a, 2));
  return 0;
}

// -------------------------------------------------------------- queries

int32_t PreloadAnimation(void* const* a) {
  ch_t* f = FigureOr(a, "PreloadAnimation(): Invalid character");
  if (!f) return 0;
  // The 4 is the number of names that follow and must change with them.
  ch_PreloadAnimations(f, 4, S(a, 1), S(a, 2), S(a, 3), S(a, 4));
  return 0;
}

int32_t PreloadSitMesh(void* const*) { return 0; }

int32_t CharacterIdle(void* const* a) {
  ch_t* f = FigureOr(a, "CharacterIdle(): Invalid character");
  if (!f) return 0;
  // An invalid figure also gives 0, so a script that loops until a killed figure is idle would not
  // see a 1.
  return f->Queue ? 0 : 1;
}

int32_t StopCharacter(void* const* a) {
  ch_t* f = FigureOr(a, "StopCharacter(): Invalid character");
  if (!f) return 0;
  ch_StopActions(f);
  return 0;
}

int32_t KillCharacterAnimations(void* const* a) {
  ch_t* f = FigureOr(a, "DeleteCharacterAnimations(): Invalid character");
  if (!f) return 0;
  ch_Action* head = f->Queue;
  if (!head) return 0;
  // The action being played is asked to stop and stays in the queue to finish by itself; only the
  // entries behind it are removed here.
  head->Stop = 1;
  // The successor is read from the head again in each round, because the entry just removed can no
  // longer be used to step on.
  while (ch_Action* next = ch_NextAction(head)) {
    // Walk entries hold waypoints that have to be freed while the entry still exists.
    if (next->Type == CH_ACT_WALK || next->Type == CH_ACT_PATH) ch_FreeWaypoints(next);
    ch_RemoveAction(next);
  }
  return 0;
}

int32_t DummyBlocked(void* const* a) {
  d3_Object* dummy = ObjectOf(I(a, 0));
  if (!dummy) {
    Error("DummyBlocked(): invalid dummy");
    return 0;
  }
  // The answer is the handle of the figure in the way, so a script can act on it; 0 means the
  // dummy is free, or was invalid.
  return HandleOf(BlockingFigure(dummy, I(a, 1)));
}

int32_t CharacterCount(void* const*) { return ch_CountCharacters(d3_CurUniverse, 1); }

int32_t LookAt(ch_t* f, const float target[3]) {
  // Converts radians to degrees; the cast below drops the fraction, so 0.5 radians is 28.6 degrees
  // and turns the figure by 28. Callers must have checked the figure's mesh.
  const float deg = d3_GetAngleToPoint(f->Mesh, target) * 57.295776f;
  // The turn waits behind the actions already queued, but its angle was measured now. If the
  // figure walks first, it turns by the old angle.
  ch_AddAction(f, CH_ACT_TURN, (int)deg, 0);
  return 0;
}

int32_t LookAtCharacter(void* const* a) {
  ch_t* f = FigureOf(I(a, 0));
  ch_t* t = FigureOf(I(a, 1));
  if (!f || !t || !f->Mesh || !t->Mesh) {
    Error("LookAtCharacter(): invalid dest- or targetcharacter");
    return 1;
  }
  // The target's position is read once, so the figure does not follow a target that moves later.
  return LookAt(f, t->Mesh->Position);
}

// The figure of the first argument, with its mesh, and the world position
// of the object of the second; reports `invalid` when either is missing.
ch_t* FigureAndPlace(void* const* a, const char* invalid, d3_Object** o, float p[3]) {
  ch_t* f = FigureOf(I(a, 0));
  *o = ObjectOf(I(a, 1));
  if (!f || !*o || !f->Mesh) {
    Error(invalid);
    return nullptr;
  }
  WorldPosition(*o, p);
  return f;
}

int32_t LookAtObject(void* const* a) {
  d3_Object* o;
  float p[3];
  ch_t* f = FigureAndPlace(a, "LookAtObject(): invalid dest- or targetobject", &o, p);
  if (!f) return 1;
  return LookAt(f, p);
}

int32_t SetCharacterToDummy(void* const* a) {
  d3_Object* dummy;
  float p[3];
  ch_t* f = FigureAndPlace(a, "SetCharacterToDummy(): invalid character or dummy", &dummy, p);
  if (!f) return 1;
  // Moves the figure at once, without going through its queue, and then gives it the dummy's
  // heading.
  ch_SetPos(f, p);
  d3_SetObjectRotation3f(f->Mesh, f->Mesh->Rotation[0], Heading(dummy), f->Mesh->Rotation[2]);
  return 0;
}

// Both sitting queries read the same flag and differ only in the text they report.
int32_t Sitting(void* const* a, const char* invalid) {
  ch_t* f = FigureOr(a, invalid);
  if (!f) return 0;
  return (f->Flags & CH_F_SITTING) ? 1 : 0;
}
int32_t CharacterSitting(void* const* a) { return Sitting(a, "CharacterSitting(): invalid character"); }
int32_t CharacterSitsDown(void* const* a) { return Sitting(a, "CharacterSitsDown(): invalid character"); }

int32_t GetCharacterSubObjectHandle(void* const* a) {
  ch_t* f = FigureOf(I(a, 0));
  if (!f || !f->Mesh) {
    Error("GetCharacterSubObjectHandle(): invalid character");
    return 0;
  }
  // Searches below the figure's mesh only, so parts of the same name on other figures are not
  // found. Unlike figure handles, a new handle is made on every successful call.
  d3_Object* o = d3_FindObject(f->Mesh, D3_MASK_MESH | D3_MASK_DUMMY, nullptr, S(a, 1));
  return o ? evt_NewHandle(EVT_H_OBJECT, o) : 0;
}

int32_t SetCharacterStepSample(void* const* a) {
  // The result is dropped: the script gets 1 even if the name was refused and the old sample stays
  // in use.
  ch_SetStepSampleName(S(a, 0));
  return 1;
}

int32_t SetLowPoly(void* const* a) {
  ch_t* f = FigureOr(a, "SetLowPoly(): invalid character or dummy");
  if (!f) return 1;
  if (I(a, 1))
    f->Flags |= CH_F_LOWPOLY;
  else
    f->Flags &= (uint16_t)~CH_F_LOWPOLY;
  return 1;
}

int32_t AttachObject(void* const* a) {
  ch_t* f = FigureOf(I(a, 0));
  if (!f) return 0;
  const char* slot = S(a, 1);
  // 0 stands for an unknown slot name, which ends the command without a report. It works as long
  // as no CH_PLACE_ value used here is 0.
  int place = 0;
  if (strcmp(slot, "d3_LeftHand") == 0) place = CH_PLACE_LEFT;
  if (strcmp(slot, "d3_RightHand") == 0) place = CH_PLACE_RIGHT;
  if (strcmp(slot, "d3_Head") == 0) place = CH_PLACE_HEAD;
  if (!place) return 0;
  ch_AttachObject(f, place, S(a, 2));
  return 1;
}

int32_t SetCharacterTransperancy(void* const* a) {
  ch_t* f = FigureOf(I(a, 0));
  if (!f || !f->Mesh) {
    Error("PlayCharacterAni(): invalid character or dummy");
    return 1;
  }
  // Only the low byte counts, so 256 has the same effect as 0.
  const uint32_t v = (uint32_t)I(a, 1) & 0xFF;
  d3_SetObjectTextureVariant(f->Mesh, nullptr, v);
  // The cart is an object of its own beside the mesh and has to be switched along with the figure.
  if (f->Cart && f->Cart->Object) d3_SetObjectTextureVariant(f->Cart->Object, nullptr, v);
  return 0;
}

int32_t FindInCharacterName(void* const* a) {
  ch_t* f = FigureOr(a, "FindInCharacterName(): invalid character");
  if (!f) return 0;
  // Looks in the model name, not in the mesh name a script may have given the figure. Case
  // matters, and an empty search text is found in any name.
  return strstr(f->Model, S(a, 1)) ? 1 : 0;
}

}  // namespace

// Registers the commands under the names scripts use. The number after the result type counts the
// argument types that follow, and these must agree with the I, F and S reads in the handler. A
// failed import does not stop the rest; it only turns the result to 0.
int ecmd_ImportCharacter() {
  int ok = 1;
  ok &= evt_ImportCommand("CreateCharacter", CreateCharacter, EVT_INT, 4, EVT_STR, EVT_FLOAT, EVT_FLOAT, EVT_FLOAT);
  ok &= evt_ImportCommand("CreateCharacterAtDummy", CreateCharacterAtDummy, EVT_INT, 3, EVT_STR, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("KillCharacter", KillCharacter, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("WalkToDummy", WalkToDummy, EVT_VOID, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("WalkToDummyRotate", WalkToDummyRotate, EVT_VOID, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("WalkToDummyVerified", WalkToDummyVerified, EVT_VOID, 3, EVT_INT, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("WalkToDummyRotateVerified", WalkToDummyRotateVerified, EVT_VOID, 3, EVT_INT, EVT_INT,
                          EVT_INT);
  ok &= evt_ImportCommand("PlayAnimation", PlayAnimation, EVT_VOID, 3, EVT_INT, EVT_STR, EVT_INT);
  ok &= evt_ImportCommand("PlayAnimationSound", PlayAnimationSound, EVT_VOID, 5, EVT_INT, EVT_STR, EVT_INT, EVT_INT,
                          EVT_STR);
  ok &= evt_ImportCommand("PlayAnimationScript", PlayAnimationScript, EVT_VOID, 5, EVT_INT, EVT_STR, EVT_INT,
                          EVT_INT, EVT_STR);
  // The sixth argument is the value PlayScript reads as a[5] and hands to the started script.
  ok &= evt_ImportCommand("PlayAnimationScriptInt", PlayAnimationScriptInt, EVT_VOID, 6, EVT_INT, EVT_STR, EVT_INT,
                          EVT_INT, EVT_STR, EVT_INT);
  ok &= evt_ImportCommand("GetCharacterHandle", GetCharacterHandle, EVT_INT, 1, EVT_STR);
  ok &= evt_ImportCommand("TakeObject", TakeObject, EVT_INT, 4, EVT_INT, EVT_STR, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("TakeObjectLeft", TakeObjectLeft, EVT_INT, 4, EVT_INT, EVT_STR, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("TakeObjectScript", TakeObjectScript, EVT_INT, 6, EVT_INT, EVT_STR, EVT_INT, EVT_INT,
                          EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("GiveObject", GiveObject, EVT_INT, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("DropObject", DropObject, EVT_INT, 4, EVT_INT, EVT_STR, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("DropObjectLeft", DropObjectLeft, EVT_INT, 4, EVT_INT, EVT_STR, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("SitDown", SitDown, EVT_INT, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("SitDownAtOnce", SitDownAtOnce, EVT_INT, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("GetUp", GetUp, EVT_INT, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("SetCharacterCamera", SetCharacterCamera, EVT_VOID, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("MoveCharacterCamera", MoveCharacterCamera, EVT_VOID, 3, EVT_INT, EVT_STR, EVT_INT);
  ok &= evt_ImportCommand("PreloadAnimation", PreloadAnimation, EVT_VOID, 5, EVT_INT, EVT_STR, EVT_STR, EVT_STR,
                          EVT_STR);
  ok &= evt_ImportCommand("PreloadSitMesh", PreloadSitMesh, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("CharacterIdle", CharacterIdle, EVT_INT, 1, EVT_INT);
  ok &= evt_ImportCommand("StopCharacter", StopCharacter, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("KillCharacterAnimations", KillCharacterAnimations, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("DummyBlocked", DummyBlocked, EVT_INT, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("CharacterCount", CharacterCount, EVT_INT, 0);
  ok &= evt_ImportCommand("LookAtCharacter", LookAtCharacter, EVT_VOID, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("LookAtObject", LookAtObject, EVT_VOID, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("SetCharacterToDummy", SetCharacterToDummy, EVT_VOID, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("CharacterSitting", CharacterSitting, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("GetCharacterSubObjectHandle", GetCharacterSubObjectHandle, EVT_VOID, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("SetCharacterStepSample", SetCharacterStepSample, EVT_VOID, 1, EVT_STR);
  ok &= evt_ImportCommand("SetLowPoly", SetLowPoly, EVT_VOID, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("AttachObject", AttachObject, EVT_VOID, 3, EVT_INT, EVT_STR, EVT_STR);
  ok &= evt_ImportCommand("SetCharacterTransperancy", SetCharacterTransperancy, EVT_VOID, 2, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("CharacterSitsDown", CharacterSitsDown, EVT_VOID, 1, EVT_INT);
  ok &= evt_ImportCommand("FindInCharacterName", FindInCharacterName, EVT_INT, 2, EVT_INT, EVT_STR);
  return ok;
}
