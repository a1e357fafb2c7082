// Outputs and their handle tables. Handles are looked up over the outputs in
// slot order; a handle that was never handed out, or was released, is found
// nowhere and every operation on it is refused.
#include "sfx.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "mem.h"
#include "pa.h"
#include "pw.h"

namespace {

// The music worker opens, drives and closes its streams while the main thread
// works with samples and opens or closes outputs; every lookup walks all the
// tables, so each operation holds this lock. Re-entrant: operations call
// each other.
std::recursive_mutex g_mutex;
// The guard lasts to the end of the enclosing scope, so it has to stand before the first read of
// g_started or the tables.
#define SFX_LOCKED std::lock_guard<std::recursive_mutex> sfx_guard(g_mutex)

int g_started;
int g_capacity;  // shared by every output; 0 until the first open
// Parallel tables indexed by output slot. Between operations a null output marks a free slot, and
// an open output has both handle arrays.
sfx_DigOutput* g_outputs[SFX_MAX_OUTPUTS];
sfx_Sample* g_samples[SFX_MAX_OUTPUTS];
sfx_Stream* g_streams[SFX_MAX_OUTPUTS];

void at_exit() { pa_Shutdown(); }

int free_output_slot() {
  for (int i = 0; i < SFX_MAX_OUTPUTS; ++i) if (!g_outputs[i]) return i;
  return -1;
}

// Compares addresses without reading the record, so a caller's pointer is checked before anything
// is dereferenced.
int output_slot(const sfx_DigOutput* o) {
  if (!o) return -1;
  for (int i = 0; i < SFX_MAX_OUTPUTS; ++i) if (g_outputs[i] == o) return i;
  return -1;
}

int free_handle_slot(pa_Sample** arr, int cap) {
  for (int i = 0; i < cap; ++i) if (!arr[i]) return i;
  return -1;
}

// Finds the output slot and array slot that hold the handle.
bool find_handle(pa_Sample* const* const* tables, pa_Sample* h, int* out, int* slot) {
  // Free places in the tables hold null, so a null handle would otherwise match one of them.
  if (!h) return false;
  for (int i = 0; i < SFX_MAX_OUTPUTS; ++i) {
    if (!g_outputs[i]) continue;
    // Outputs may differ in capacity, since sfx_SetHandleCount works while one is open: with the
    // first opened at 64 and the count then set to 8, the next output has 8 places.
    for (int k = 0; k < g_outputs[i]->capacity; ++k) {
      if (tables[i][k] == h) {
        *out = i;
        *slot = k;
        return true;
      }
    }
  }
  return false;
}

// Looks in the sample tables alone, so a stream handle is refused by the sample operations
// although both handle types are the same pointer type.
bool sample_known(sfx_Sample h) {
  int o, s;
  return g_started && find_handle(g_samples, h, &o, &s);
}
bool stream_known(sfx_Stream h) {
  int o, s;
  return g_started && find_handle(g_streams, h, &o, &s);
}

}  // namespace

int sfx_Startup() {
  SFX_LOCKED;
  if (g_started) return -1;
  // Outlives sfx_Shutdown, so starting again does not register the exit handler a second time.
  static int registered;
  if (!registered) {
    registered = 1;
    atexit(at_exit);
  }
  if (pa_Startup() != 0) return -1;
  g_started = 1;
  return 0;
}

int sfx_Shutdown() {
  SFX_LOCKED;
  if (!g_started) return -1;
  // Handles go before outputs because their lookup walks the open outputs, and g_started stays set
  // until the end because each of these calls checks it.
  sfx_CloseAllStreams();
  sfx_ReleaseAllSamples();
  sfx_CloseAllDigOutputs();
  pa_Shutdown();
  g_started = 0;
  g_capacity = 0;
  return 0;
}

int sfx_IsStarted() {
  SFX_LOCKED;
  return g_started;
}

int sfx_OpenOutputCount() {
  SFX_LOCKED;
  int n = 0;
  for (auto* o : g_outputs) n += o != nullptr;
  return n;
}

int sfx_OpenDigOutput(sfx_DigOutput** out, int channels, unsigned bits, int rate) {
  SFX_LOCKED;
  if (!out) return -1;
  *out = nullptr;
  if (!g_started) return -1;
  int slot = free_output_slot();
  if (slot < 0) return -1;
  auto* rec = (sfx_DigOutput*)m_alloc_debug(sizeof(sfx_DigOutput), "sfx_OpenDigOutput");
  if (!rec) return -1;
  rec->format.format_tag = 1;
  rec->format.channels = (uint16_t)channels;
  rec->format.samples_per_sec = (uint32_t)rate;
  // Whole bytes per sample times channels times rate: 16 bits and 2 channels at 22050 give 2 * 2 *
  // 22050 = 88200 bytes a second, and a block of 4 bytes.
  rec->format.avg_bytes_per_sec = bits / 8 * (uint32_t)channels * (uint32_t)rate;
  rec->format.block_align = (uint16_t)(bits / 8 * (unsigned)channels);
  rec->format.bits_per_sample = (uint16_t)bits;
  rec->driver = pa_OpenOutput(channels, (int)bits, rate);
  if (!rec->driver) {
    m_free(rec);
    return -1;
  }
  g_outputs[slot] = rec;
  // The new record is already counted, so 1 means no other output is open. A capacity that is
  // already set, even one left from an output closed since, is kept.
  if (sfx_OpenOutputCount() == 1 && g_capacity == 0) sfx_SetHandleCount(SFX_DEFAULT_HANDLES);
  size_t bytes = sizeof(pa_Sample*) * (size_t)(g_capacity > 0 ? g_capacity : 1);
  g_samples[slot] = (sfx_Sample*)m_alloc_debug(bytes, "sfx_OpenDigOutput");
  g_streams[slot] = (sfx_Stream*)m_alloc_debug(bytes, "sfx_OpenDigOutput");
  if (!g_samples[slot] || !g_streams[slot]) {
    m_free(g_samples[slot]);
    m_free(g_streams[slot]);
    g_samples[slot] = g_streams[slot] = nullptr;
    g_outputs[slot] = nullptr;
    pa_CloseOutput(rec->driver);
    m_free(rec);
    return -1;
  }
  rec->handles_in_use = 0;
  // The record keeps the size its arrays were allocated with; a later sfx_SetHandleCount changes
  // g_capacity but not this output.
  rec->capacity = g_capacity;
  *out = rec;
  return 0;
}

// Afterwards the output's handles are found nowhere, as their arrays are gone. The driver goes
// first because its pointer lives in the record freed below.
int sfx_CloseDigOutput(sfx_DigOutput* output) {
  SFX_LOCKED;
  int slot = g_started ? output_slot(output) : -1;
  if (slot < 0) return -1;
  // Closing the driver ends and frees whatever handles it still has.
  pa_CloseOutput(output->driver);
  m_free(g_samples[slot]);
  m_free(g_streams[slot]);
  m_free(output);
  g_samples[slot] = g_streams[slot] = nullptr;
  g_outputs[slot] = nullptr;
  return 0;
}

int sfx_CloseAllDigOutputs() {
  SFX_LOCKED;
  if (!g_started) return -1;
  int r = 0;
  for (auto*& o : g_outputs) if (o && sfx_CloseDigOutput(o) != 0) r = -1;
  return r;
}

// Unlike closing, this keeps the record and both handle arrays, so the handles stay known and
// sfx_ReacquireDigOutput can take the same output back.
int sfx_ReleaseDigOutput(sfx_DigOutput* output) {
  SFX_LOCKED;
  if (!g_started || output_slot(output) < 0) return -1;
  return pa_ReleaseOutput(output->driver) ? 0 : -1;
}

int sfx_ReleaseAllDigOutputs() {
  SFX_LOCKED;
  if (!g_started) return -1;
  int r = 0;
  for (auto* o : g_outputs) if (o && sfx_ReleaseDigOutput(o) != 0) r = -1;
  return r;
}

void sfx_ReacquireDigOutput(sfx_DigOutput* output, int message) {
  SFX_LOCKED;
  // A message number that is too low is refused before the device is touched, and no retry is
  // posted.
  if (!g_started || message < SFX_FIRST_PRIVATE_MESSAGE || output_slot(output) < 0) return;
  if (!pa_ReacquireOutput(output->driver)) pw_PostMessage(message, (uintptr_t)output, 0);
}

void sfx_ReacquireAllDigOutputs(int message) {
  SFX_LOCKED;
  for (auto* o : g_outputs) if (o) sfx_ReacquireDigOutput(o, message);
}

// Values outside 0..127 are refused rather than clamped; the volume calls for samples and streams
// pass theirs on unchecked.
int sfx_SetMasterVolume(sfx_DigOutput* output, int volume) {
  SFX_LOCKED;
  if (!g_started || output_slot(output) < 0 || volume < 0 || volume > 127) return -1;
  pa_SetMasterVolume(output->driver, volume);
  return 0;
}

// Sets the capacity for outputs opened from now on; one already open keeps its own. Refused once
// two or more are open.
int sfx_SetHandleCount(int count) {
  SFX_LOCKED;
  if (!g_started || sfx_OpenOutputCount() > 1) return -1;
  g_capacity = count;
  return 0;
}

int sfx_AllocSample(sfx_DigOutput* output, sfx_Sample* out_handle) {
  SFX_LOCKED;
  int slot = g_started ? output_slot(output) : -1;
  if (slot < 0 || !out_handle) return -1;
  // Samples and streams share this limit though each array has capacity places: at capacity 64, 60
  // samples leave room for 4 streams.
  if (output->handles_in_use >= output->capacity) return -1;
  int k = free_handle_slot(g_samples[slot], output->capacity);
  if (k < 0) return -1;
  pa_Sample* h = pa_AllocSample(output->driver);
  if (!h) return -1;
  pa_InitSample(h);
  g_samples[slot][k] = h;
  output->handles_in_use++;
  *out_handle = h;
  return 0;
}

int sfx_ReleaseSample(sfx_Sample handle) {
  SFX_LOCKED;
  int o, k;
  if (!g_started || !find_handle(g_samples, handle, &o, &k)) return -1;
  pa_ReleaseSample(handle);
  g_samples[o][k] = nullptr;
  g_outputs[o]->handles_in_use--;
  return 0;
}

// sfx_ReleaseSample clears just the place being visited, so the loop can carry on, also past a
// failure, which is remembered in r.
int sfx_ReleaseAllSamples() {
  SFX_LOCKED;
  if (!g_started) return -1;
  int r = 0;
  for (int i = 0; i < SFX_MAX_OUTPUTS; ++i) {
    if (!g_outputs[i]) continue;
    for (int k = 0; k < g_outputs[i]->capacity; ++k)
      if (g_samples[i][k] && sfx_ReleaseSample(g_samples[i][k]) != 0) r = -1;
  }
  return r;
}

int sfx_InitSample(sfx_Sample h) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  pa_InitSample(h);
  return 0;
}

int sfx_StartSample(sfx_Sample h) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  pa_StartSample(h);
  return 0;
}

int sfx_EndSample(sfx_Sample h) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  pa_EndSample(h);
  return 0;
}

int sfx_ResumeSample(sfx_Sample h) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  pa_ResumeSample(h);
  return 0;
}

int sfx_SetSampleFile(sfx_Sample h, const char* suffix, const void* image, int32_t size) {
  SFX_LOCKED;
  // A negative size has to stop here: cast to size_t, -1 would become the largest possible length.
  if (!sample_known(h) || size < 0) return -1;
  return pa_SetSampleFile(h, suffix, image, (size_t)size) ? 0 : -1;
}

int sfx_SetSampleVolume(sfx_Sample h, int volume) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  pa_SetSampleVolume(h, volume);
  return 0;
}

int sfx_SetSamplePan(sfx_Sample h, int pan) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  pa_SetSamplePan(h, pan);
  return 0;
}

int sfx_SetSampleLoopCount(sfx_Sample h, int count) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  pa_SetSampleLoopCount(h, count);
  return 0;
}

// The -1 for an unknown handle has all bits set, so compare the result as a whole; testing it with
// & SFX_PLAYING would take an unknown handle for a playing one.
int sfx_SampleStatus(sfx_Sample h) {
  SFX_LOCKED;
  if (!sample_known(h)) return -1;
  return pa_SampleStatus(h);
}

int sfx_OpenStream(sfx_DigOutput* output, const char* path, sfx_Stream* out_handle) {
  SFX_LOCKED;
  int slot = g_started ? output_slot(output) : -1;
  if (slot < 0 || !out_handle) return -1;
  if (output->handles_in_use >= output->capacity) return -1;
  int k = free_handle_slot(g_streams[slot], output->capacity);
  if (k < 0) return -1;
  pa_Sample* st = pa_OpenStream(output->driver, path);
  // The place and the count are taken after this check, so a failed open leaves both untouched.
  if (!st) return -1;
  g_streams[slot][k] = st;
  output->handles_in_use++;
  *out_handle = st;
  return 0;
}

int sfx_CloseStream(sfx_Stream st) {
  SFX_LOCKED;
  int o, k;
  if (!g_started || !find_handle(g_streams, st, &o, &k)) return -1;
  pa_CloseStream(st);
  g_streams[o][k] = nullptr;
  g_outputs[o]->handles_in_use--;
  return 0;
}

int sfx_CloseAllStreams() {
  SFX_LOCKED;
  if (!g_started) return -1;
  int r = 0;
  for (int i = 0; i < SFX_MAX_OUTPUTS; ++i) {
    if (!g_outputs[i]) continue;
    for (int k = 0; k < g_outputs[i]->capacity; ++k)
      if (g_streams[i][k] && sfx_CloseStream(g_streams[i][k]) != 0) r = -1;
  }
  return r;
}

// The same pa_ call starts samples and streams; the lookup in the stream tables is what keeps a
// sample handle out.
int sfx_StartStream(sfx_Stream st) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  pa_StartSample(st);
  return 0;
}

int sfx_PauseStream(sfx_Stream st, int flag) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  pa_PauseStream(st, flag);
  return 0;
}

int sfx_SetStreamVolume(sfx_Stream st, int volume) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  pa_SetSampleVolume(st, volume);
  return 0;
}

int sfx_SetStreamLoopCount(sfx_Stream st, int count) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  pa_SetSampleLoopCount(st, count);
  return 0;
}

int sfx_SetStreamPosition(sfx_Stream st, int ms) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  pa_SetStreamPosition(st, ms);
  return 0;
}

int sfx_StreamStatus(sfx_Stream st) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  return pa_SampleStatus(st);
}

// A null ms is allowed: the result then just tells whether the handle is known. On failure *ms is
// left unchanged.
int sfx_StreamPosition(sfx_Stream st, int32_t* ms) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  if (ms) *ms = pa_StreamPosition(st);
  return 0;
}

int sfx_StreamLength(sfx_Stream st, int32_t* ms) {
  SFX_LOCKED;
  if (!stream_known(st)) return -1;
  if (ms) *ms = pa_StreamLength(st);
  return 0;
}
