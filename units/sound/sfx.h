// The digital audio device layer: the only code that talks to the audio
// output (platform/audio). Every operation checks that the layer is started
// and that the output or handle it gets is one it recorded; otherwise it
// returns -1 and nothing reaches the device. Success is 0.
#pragma once

#include <cstdint>

struct pa_Output;
struct pa_Sample;

typedef pa_Sample* sfx_Sample;
typedef pa_Sample* sfx_Stream;

enum { SFX_MAX_OUTPUTS = 16 };
// Handle capacity an output gets when nobody set one before the first open.
enum { SFX_DEFAULT_HANDLES = 64 };
// Statuses as sfx_SampleStatus / sfx_StreamStatus report them.
enum { SFX_DONE = 2, SFX_PLAYING = 4, SFX_STOPPED = 8, SFX_PLAYING_RELEASED = 16 };

// The output format as a PCM wave format record.
struct sfx_WaveFormat {
  uint16_t format_tag;  // 1 = PCM
  uint16_t channels;
  uint32_t samples_per_sec;
  uint32_t avg_bytes_per_sec;
  uint16_t block_align;
  uint16_t bits_per_sample;
};

struct sfx_DigOutput {
  pa_Output* driver;
  sfx_WaveFormat format;
  int32_t handles_in_use;  // samples and streams together
  int32_t capacity;
};

int sfx_Startup();
int sfx_Shutdown();
int sfx_IsStarted();

int sfx_OpenDigOutput(sfx_DigOutput** out, int channels, unsigned bits, int rate);
int sfx_CloseDigOutput(sfx_DigOutput* output);
int sfx_CloseAllDigOutputs();
int sfx_ReleaseDigOutput(sfx_DigOutput* output);
int sfx_ReleaseAllDigOutputs();
// The first private window message: a retry message must be at least this.
enum { SFX_FIRST_PRIVATE_MESSAGE = 1024 };
// Takes the output back; when the device is still busy, posts `message`
// (at least SFX_FIRST_PRIVATE_MESSAGE) to the main window with the output as
// wparam, so that the window procedure retries.
void sfx_ReacquireDigOutput(sfx_DigOutput* output, int message);
void sfx_ReacquireAllDigOutputs(int message);
int sfx_SetMasterVolume(sfx_DigOutput* output, int volume);
int sfx_SetHandleCount(int count);
int sfx_OpenOutputCount();

int sfx_AllocSample(sfx_DigOutput* output, sfx_Sample* out_handle);
int sfx_ReleaseSample(sfx_Sample handle);
int sfx_ReleaseAllSamples();
int sfx_InitSample(sfx_Sample handle);
int sfx_StartSample(sfx_Sample handle);
int sfx_EndSample(sfx_Sample handle);
int sfx_ResumeSample(sfx_Sample handle);
// suffix ".wav" or ".mp3"; the image stays the caller's while the handle uses it.
int sfx_SetSampleFile(sfx_Sample handle, const char* suffix, const void* image, int32_t size);
int sfx_SetSampleVolume(sfx_Sample handle, int volume);
int sfx_SetSamplePan(sfx_Sample handle, int pan);
int sfx_SetSampleLoopCount(sfx_Sample handle, int count);
int sfx_SampleStatus(sfx_Sample handle);

int sfx_OpenStream(sfx_DigOutput* output, const char* path, sfx_Stream* out_handle);
int sfx_CloseStream(sfx_Stream stream);
int sfx_CloseAllStreams();
int sfx_StartStream(sfx_Stream stream);
int sfx_PauseStream(sfx_Stream stream, int flag);
int sfx_SetStreamVolume(sfx_Stream stream, int volume);
int sfx_SetStreamLoopCount(sfx_Stream stream, int count);
int sfx_SetStreamPosition(sfx_Stream stream, int ms);
int sfx_StreamStatus(sfx_Stream stream);
int sfx_StreamPosition(sfx_Stream stream, int32_t* ms);
int sfx_StreamLength(sfx_Stream stream, int32_t* ms);
