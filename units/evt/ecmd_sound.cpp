// The sound commands of scripts: sample banks, plain and positioned
// samples, queued speech and waiting for a sample, and the speaker
// constants of queued speech. Scripts hold checked handles of banks and
// voices, never addresses; commands that start sound do so only for the
// location being shown, so scripts of other rooms stay silent.
#include <cstring>

#include "d3.h"
#include "d3snd.h"
#include "ecmd.h"
#include "err.h"
#include "evt.h"
#include "sb.h"

int (*ecmd_QueueVoice)(int speaker, sb_Bank* bank, const char* name, int variation, int delay_ms) = nullptr;

namespace {

// The cast is unchecked, so the reader used for an index must agree with the type listed for that
// parameter in ecmd_ImportSound.
int32_t I(void* const* a, int i) { return *static_cast<int32_t*>(a[i]); }
const char* S(void* const* a, int i) { return *static_cast<char**>(a[i]); }

// The speaker constants, bound to constant values.
int32_t s_constants[8] = {-1, -2, -5, -4, -3, -6, -7, -8};
// Paired by index with s_constants, so both arrays must keep the same order: index 2 binds SND_M1
// to -5.
const char* const kConstantNames[8] = {"SND_W2", "SND_W1", "SND_M1", "SND_M2",
                                       "SND_M3", "SND_HS", "SND_NONE", "SND_VAR"};

// One handle per bank or voice, so that scripts asking again and again do
// not fill the handle table.
enum { kRemembered = 256 };
struct Known {
  void* pointer;
  int32_t handle;
};
Known s_known[kRemembered];

// Returns 0 for null or when no handle can be made. A remembered entry counts only while its
// handle still resolves to the same pointer under this kind, so an address used again after its
// handle was freed gets a new one.
int32_t HandleOf(int kind, void* p) {
  if (!p) return 0;
  for (Known& k : s_known)
    if (k.pointer == p && evt_HandlePointer(kind, k.handle) == p) return k.handle;
  const int32_t h = evt_NewHandle(kind, p);
  if (!h) return 0;
  // A slot can be taken over when it is empty or its handle resolves neither as a voice nor as a
  // bank.
  for (Known& k : s_known)
    if (!k.pointer || (!evt_HandlePointer(EVT_H_SOUND, k.handle) && !evt_HandlePointer(EVT_H_BANK, k.handle))) {
      k = {p, h};
      return h;
    }
  // With all 256 slots live the handle still works but is not remembered.
  return h;
}

sb_Bank* Bank(int32_t h) { return static_cast<sb_Bank*>(evt_HandlePointer(EVT_H_BANK, h)); }
sb_Voice* Voice(int32_t h) { return static_cast<sb_Voice*>(evt_HandlePointer(EVT_H_SOUND, h)); }

bool AtShownLocation() { return evt_CurScript && evt_CurScript->Location == evt_CurLocation; }

int32_t LoadSampleBank(void* const* a) { return HandleOf(EVT_H_BANK, sb_LoadSampleBank(S(a, 0), 1)); }

int32_t KillSampleBank(void* const* a) {
  const int32_t h = I(a, 0);
  sb_Bank* b = Bank(h);
  if (!b) return 0;
  // The bank goes when its last reference does; its handle with it.
  const bool last = b->refs <= 1;
  // The reference count is read before this call because the bank may be gone after it.
  sb_UnloadSampleBank(b);
  if (last) evt_FreeHandle(h);
  return 0;
}

// Returns the result of sb_StartSample, not a voice handle as PlaySample does.
int32_t PlaySampleHandle(void* const* a) {
  if (!AtShownLocation()) return 0;
  sb_Bank* b = Bank(I(a, 0));
  if (!b) return 0;
  sb_Voice* v = sb_OpenSample(b, S(a, 1));
  return v ? sb_StartSample(v, 0, 0) : 0;
}

int32_t PlaySample(void* const* a) {
  if (!AtShownLocation()) return 0;
  sb_Voice* v = sb_OpenSample(nullptr, S(a, 0));
  if (!v) return 0;
  sb_SetLoopCount(v, I(a, 1));
  sb_StartSample(v, 0, 0);
  return HandleOf(EVT_H_SOUND, v);
}

int32_t PlaySample3D(void* const* a) {
  if (!AtShownLocation()) return 0;
  d3_Object* o = static_cast<d3_Object*>(evt_HandlePointer(EVT_H_OBJECT, I(a, 0)));
  const int32_t loops = I(a, 3);
  sb_Voice* v = sb_OpenSample(nullptr, S(a, 2));
  if (!v) return 0;
  // Only a single play on a live object is positioned. With loops 3, or an object handle that no
  // longer resolves, the sample starts plain and argument 1 goes unused.
  if (loops == 1 && o) {
    d3snd_PlayAtObject(v, o, 60, (float)I(a, 1));
  } else {
    sb_SetLoopCount(v, loops);
    sb_StartSample(v, 0, 0);
  }
  return HandleOf(EVT_H_SOUND, v);
}

int32_t StopSample(void* const* a) {
  sb_StopSample(Voice(I(a, 0)), 0);
  return 0;
}

int32_t GetSampleBankHandle(void* const* a) { return HandleOf(EVT_H_BANK, sb_FindSampleBank(S(a, 0))); }

// Opens the voice without starting it, so the shown location is not checked.
int32_t GetSampleHandle(void* const* a) {
  sb_Bank* b = Bank(I(a, 0));
  return b ? HandleOf(EVT_H_SOUND, sb_OpenSample(b, S(a, 1))) : 0;
}

int32_t SpeechQueued(void* const* a) {
  if (!AtShownLocation()) return 0;
  if (!ecmd_QueueVoice) {
    evt_ReportError(nullptr, nullptr, "SpeechQueued(): no speech queue");
    return 0;
  }
  return ecmd_QueueVoice(I(a, 0), Bank(I(a, 1)), S(a, 2), I(a, 3), I(a, 4));
}

// The first call only sets the marker, and only in single step mode; the voice is looked at when
// the interpreter resumes this command.
int32_t WaitForSample(void* const* a) {
  evt_t* s = evt_CurScript;
  if (!s) return 1;
  const bool resumed = evt_ResumedCommand && evt_ResumedCommand->Handler == WaitForSample;
  if (!resumed) {
    if (s->StepMode == 1) s->WaitMarker = WaitForSample;
    return 1;
  }
  sb_Voice* v = Voice(I(a, 0));
  // Setting the marker again prolongs the wait. A handle that no longer resolves ends it, as a
  // finished sample does.
  if (v && sb_SamplePlaying(v)) s->WaitMarker = WaitForSample;
  return 1;
}

}  // namespace

int ecmd_ImportSound() {
  int ok = 1;
  ok &= evt_ImportCommand("LoadSampleBank", LoadSampleBank, EVT_INT, 1, EVT_STR);
  ok &= evt_ImportCommand("KillSampleBank", KillSampleBank, EVT_INT, 1, EVT_INT);
  ok &= evt_ImportCommand("PlaySampleHandle", PlaySampleHandle, EVT_INT, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("PlaySample", PlaySample, EVT_INT, 2, EVT_STR, EVT_INT);
  ok &= evt_ImportCommand("PlaySample3D", PlaySample3D, EVT_INT, 4, EVT_INT, EVT_INT, EVT_STR, EVT_INT);
  ok &= evt_ImportCommand("StopSample", StopSample, EVT_INT, 1, EVT_INT);
  ok &= evt_ImportCommand("GetSampleBankHandle", GetSampleBankHandle, EVT_INT, 1, EVT_STR);
  ok &= evt_ImportCommand("GetSampleHandle", GetSampleHandle, EVT_INT, 2, EVT_INT, EVT_STR);
  ok &= evt_ImportCommand("SpeechQueued", SpeechQueued, EVT_INT, 5, EVT_INT, EVT_INT, EVT_STR, EVT_INT, EVT_INT);
  ok &= evt_ImportCommand("WaitForSample", WaitForSample, EVT_VOID, 1, EVT_INT);
  // The addresses of s_constants are handed over, so the array needs static lifetime.
  for (int i = 0; i < 8; i++) ok &= evt_ImportVariable(kConstantNames[i], &s_constants[i], EVT_INT) != nullptr;
  return ok;
}
