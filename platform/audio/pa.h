// Digital audio output: our own mixer behind the SDL audio callback.
//
// Outputs are mixing groups with their own format record and master volume;
// all of them feed one SDL device, opened with the first output and closed
// when the last one goes or when every output is released. Samples play
// in-memory WAVE file images in place, mp3 images decoded once into a buffer
// of their handle; streams play a WAVE file read into memory, or an mp3 file
// decoded while it plays into a small window of PCM per stream. The mixer
// resamples each voice to the device rate on the fly.
//
// Headless runs use SDL's "dummy" or "disk" driver (SDL_AUDIODRIVER). The
// driver name "manual" opens no SDL device at all: the mixer then only runs
// when pa_Mix is called, which makes its output exactly reproducible.
#pragma once

#include <cstddef>
#include <cstdint>

struct pa_Output;
struct pa_Sample;

// Sample and stream states.
enum {
  PA_FREE = 1,      // handle without data
  PA_DONE = 2,      // played to the end, or initialised and not started
  PA_PLAYING = 4,
  PA_STOPPED = 8,   // ended or paused by the caller
  PA_PLAYING_RELEASED = 16,  // playing, but its output is released
};

enum { PA_MAX_OUTPUTS = 16, PA_MAX_SAMPLES = 256 };

// Chooses the SDL audio driver for the next pa_Startup (null: SDL's choice or
// SDL_AUDIODRIVER). "manual" runs the mixer without a device.
void pa_SetDriver(const char* name);
// 0 on success, -1 when the audio subsystem cannot start.
int pa_Startup();
// Closes every output and handle.
void pa_Shutdown();
int pa_IsStarted();

// Opens an output; the first open output also opens the device in its format
// (16-bit, channels 1 or 2). Null on failure.
pa_Output* pa_OpenOutput(int channels, int bits, int rate);
// Closes the output and frees every handle it still owns.
void pa_CloseOutput(pa_Output* out);
// Releases the device for other programs; 1 on success.
int pa_ReleaseOutput(pa_Output* out);
// Takes the device back; 1 on success, 0 when it cannot be opened now.
int pa_ReacquireOutput(pa_Output* out);
void pa_SetMasterVolume(pa_Output* out, int volume);  // 0..127
int pa_GetMasterVolume(pa_Output* out);
// Device format actually in use (0 while no device format is known).
int pa_DeviceRate();
int pa_DeviceChannels();

// Sample handles: null when the table is full.
pa_Sample* pa_AllocSample(pa_Output* out);
void pa_ReleaseSample(pa_Sample* s);
// Back to defaults (volume 127, pan 64, loop count 1), no data, state DONE.
void pa_InitSample(pa_Sample* s);
// Attaches a file image (kept by the caller while the sample uses it).
// suffix ".wav" plays the image in place, ".mp3" decodes it once into a
// buffer of the handle; 0 when the image is not a playable file.
int pa_SetSampleFile(pa_Sample* s, const char* suffix, const void* image, size_t size);
void pa_StartSample(pa_Sample* s);   // from the beginning
void pa_EndSample(pa_Sample* s);     // stops at once, state STOPPED
void pa_ResumeSample(pa_Sample* s);  // continues a stopped sample where it stood
void pa_SetSampleVolume(pa_Sample* s, int volume);  // 0..127
void pa_SetSamplePan(pa_Sample* s, int pan);        // 0 left, 64 middle, 127 right
void pa_SetSampleLoopCount(pa_Sample* s, int count);  // plays; 0 endless
int pa_SampleStatus(pa_Sample* s);
int pa_SampleVolume(pa_Sample* s);

// Streams: a file played on its own handle. A WAVE file is read whole into
// memory; an mp3 file stays open and is decoded on demand by the mixer into
// a window of a few thousand frames, so opening one costs a scan of its
// frame headers (which gives the exact length), not a decode.
// Null when the file is missing or not playable.
pa_Sample* pa_OpenStream(pa_Output* out, const char* path);
void pa_CloseStream(pa_Sample* st);
void pa_PauseStream(pa_Sample* st, int pause);
// Position and length in milliseconds.
void pa_SetStreamPosition(pa_Sample* st, int ms);
int pa_StreamPosition(pa_Sample* st);
int pa_StreamLength(pa_Sample* st);
// Bytes of sound data the handle holds in buffers of its own: a decoded mp3
// image, a stream's WAVE file, an mp3 stream's PCM window or a queue's ring
// (0 for a WAVE image played in place); -1 for a bad handle.
int64_t pa_SampleMemory(pa_Sample* s);

// Pushed PCM: a queue of 16-bit interleaved frames that the caller keeps
// filling while the mixer drains it (decoded movie sound). It plays as soon
// as frames wait and is silent, still PLAYING, while it runs dry. The mixer
// converts its rate and channels like a sample's; volume through
// pa_SetSampleVolume (no pan: both channels play at the volume), state
// through pa_SampleStatus.
// Null for a bad output, channels other than 1 or 2, a rate outside
// 1000..192000, a capacity outside 1..60000 ms or no memory.
pa_Sample* pa_OpenPcmQueue(pa_Output* out, int channels, int rate, int capacity_ms);
// Appends up to `frames` frames; returns the number taken (fewer when the
// queue is full), -1 for a handle that is not an open queue.
int pa_QueuePcm(pa_Sample* q, const int16_t* pcm, int frames);
// Milliseconds of queued frames not yet mixed; -1 for a bad handle.
int pa_QueuedMs(pa_Sample* q);
// Frames the mixer has taken from the queue since it was opened; -1 for a
// bad handle.
int64_t pa_QueuePlayedFrames(pa_Sample* q);
// Drops what is still queued and frees the handle.
void pa_ClosePcmQueue(pa_Sample* q);

// Mixes `frames` frames of every output into `dst` (device format, 16-bit
// interleaved) and advances every playing sample. The device callback calls
// it; with the "manual" driver the caller does.
void pa_Mix(int16_t* dst, int frames);
