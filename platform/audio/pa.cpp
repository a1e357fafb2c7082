// The mixer runs on SDL's audio thread (or in the caller of pa_Mix); every
// entry point takes the same lock, so handle changes never race the mixing.
#include "pa.h"

#include <SDL.h>
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os.h"

struct pa_Output {
  int used;
  int channels, bits, rate;
  int master;
  int released;
};

struct pa_Sample {
  int used;
  int is_stream;
  pa_Output* out;
  const uint8_t* data;  // first PCM byte
  uint32_t frames;
  int channels, bits, rate;
  uint8_t* owned;       // a stream's file buffer, decoded PCM, a queue's ring or a window
  size_t owned_size;    // bytes in `owned`
  uint64_t pos;         // frame position, 32.32 fixed point
  int volume, pan, loops, state;
  // Pushed PCM queue (is_queue): a ring of `qcap` frames kept in `owned`.
  int is_queue;
  uint32_t qcap, qhead, qcount;
  uint32_t qfrac;       // position between the head frame and the next, 0.32
  int64_t qplayed;
  // mp3 file stream (mh): the file stays open and is decoded on demand into
  // a window of `win_cap` frames in `owned`, which holds the frames from
  // `win_start` on (`win_count` of them). `dec_next` is the frame the decoder
  // gives next, or -1 when it must be seeked first.
  mpg123_handle* mh;
  FILE* file;
  uint32_t win_cap, win_start, win_count;
  int64_t dec_next;
};

namespace {

std::mutex g_lock;
int g_started;
char g_driver[32];
int g_manual;
SDL_AudioDeviceID g_dev;
int g_dev_open;
int g_dev_rate, g_dev_channels;
pa_Output g_outputs[PA_MAX_OUTPUTS];
pa_Sample g_samples[PA_MAX_SAMPLES];

uint16_t rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

struct WavInfo {
  const uint8_t* data;
  uint32_t frames;
  int channels, bits, rate;
};

// Accepts RIFF/WAVE with PCM (or extensible PCM) of 8 or 16 bits, 1 or 2
// channels. Every chunk length is checked against the image.
int parse_wav(const uint8_t* p, size_t size, WavInfo* w) {
  if (!p || size < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0) return 0;
  size_t at = 12;
  int have_fmt = 0;
  while (size - at >= 8) {
    uint32_t len = rd32(p + at + 4);
    const uint8_t* body = p + at + 8;
    size_t room = size - at - 8;
    if (memcmp(p + at, "fmt ", 4) == 0) {
      if (len < 16 || len > room) return 0;
      uint16_t tag = rd16(body);
      w->channels = rd16(body + 2);
      w->rate = (int)rd32(body + 4);
      w->bits = rd16(body + 14);
      if (tag != 1 && tag != 0xFFFE) return 0;
      if (w->channels < 1 || w->channels > 2) return 0;
      if (w->bits != 8 && w->bits != 16) return 0;
      if (w->rate < 1000 || w->rate > 192000) return 0;
      have_fmt = 1;
    } else if (memcmp(p + at, "data", 4) == 0) {
      if (!have_fmt) return 0;
      if (len > room) len = (uint32_t)room;  // a truncated last chunk plays what is there
      uint32_t frame_bytes = (uint32_t)(w->channels * w->bits / 8);
      w->data = body;
      w->frames = len / frame_bytes;
      return 1;
    }
    if (len > room) return 0;
    at += 8 + (size_t)len + (len & 1);
    if (at > size) return 0;
  }
  return 0;
}

// A decoder handle that gives 16-bit PCM at the file's own rate and channels.
mpg123_handle* mp3_new() {
  static std::once_flag once;
  // Needed by older library versions, harmless on newer ones.
  std::call_once(once, [] { mpg123_init(); });
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  for (size_t i = 0; i < nrates; ++i)
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return mh;
}

// Decodes a whole mp3 image into 16-bit PCM (malloc'd, the caller frees).
// 0 when the image holds no playable audio.
int decode_mp3(const uint8_t* image, size_t size, WavInfo* w, uint8_t** owned, size_t* owned_size) {
  *owned = nullptr;
  if (!image || size == 0) return 0;
  mpg123_handle* mh = mp3_new();
  if (!mh) return 0;
  if (mpg123_open_feed(mh) != MPG123_OK) {
    mpg123_delete(mh);
    return 0;
  }
  uint8_t* buf = nullptr;
  size_t used = 0, cap = 0;
  long rate = 0;
  int channels = 0, enc = 0;
  unsigned char chunk[32768];
  size_t done = 0;
  int ret = mpg123_decode(mh, image, size, chunk, sizeof(chunk), &done);
  bool ok = true;
  for (;;) {
    if (ret == MPG123_NEW_FORMAT) mpg123_getformat(mh, &rate, &channels, &enc);
    if (done > 0) {
      if (used + done > cap) {
        size_t ncap = cap ? cap * 2 : 1 << 20;
        while (ncap < used + done) ncap *= 2;
        auto* nb = (uint8_t*)realloc(buf, ncap);
        if (!nb) { ok = false; break; }
        buf = nb;
        cap = ncap;
      }
      memcpy(buf + used, chunk, done);
      used += done;
    }
    if (ret == MPG123_ERR || ret == MPG123_NEED_MORE || ret == MPG123_DONE) break;
    ret = mpg123_decode(mh, nullptr, 0, chunk, sizeof(chunk), &done);
  }
  mpg123_delete(mh);
  if (!ok || channels < 1 || channels > 2 || rate < 1000 || used < (size_t)(2 * channels)) {
    free(buf);
    return 0;
  }
  w->data = buf;
  w->frames = (uint32_t)(used / (size_t)(2 * channels));
  w->channels = channels;
  w->bits = 16;
  w->rate = (int)rate;
  *owned = buf;
  *owned_size = cap;
  return 1;
}

// A WAVE image is played in place; anything else is tried as mp3.
int parse_any(const uint8_t* image, size_t size, int mp3, WavInfo* w, uint8_t** owned,
              size_t* owned_size) {
  *owned = nullptr;
  *owned_size = 0;
  if (!mp3) return parse_wav(image, size, w);
  return decode_mp3(image, size, w, owned, owned_size);
}

// Frames of PCM an mp3 stream keeps decoded at a time (about 0.19 s at
// 44.1 kHz): enough that a mix call seldom decodes, small enough that every
// stream holds the same few kilobytes whatever its length.
constexpr uint32_t kMp3Window = 8192;

// Lowers a stream's length to `end` once the decoder found its data ends
// there (a cut or damaged file): from then on the stream ends, or loops, at
// the last frame it could play.
void mp3_data_ends(pa_Sample* s, uint32_t end) {
  if (end < s->frames) s->frames = end;
}

// Decodes into the free part of the window, never past the stream's length.
void mp3_decode_more(pa_Sample* s) {
  const size_t fb = (size_t)2 * s->channels;
  if (s->dec_next < 0) return;  // the decoder needs a seek first
  int idle = 0;
  while (s->win_count < s->win_cap && s->dec_next < (int64_t)s->frames) {
    uint32_t want = s->win_cap - s->win_count;
    if ((int64_t)want > (int64_t)s->frames - s->dec_next) want = (uint32_t)(s->frames - s->dec_next);
    size_t done = 0;
    int ret = mpg123_read(s->mh, s->owned + (size_t)s->win_count * fb, want * fb, &done);
    uint32_t got = (uint32_t)(done / fb);
    if (got > want) got = want;
    s->win_count += got;
    s->dec_next += got;
    if (ret == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, enc = 0;
      mpg123_getformat(s->mh, &rate, &channels, &enc);
      // A change of format within the file cannot go on in the same window.
      if (rate != s->rate || channels != s->channels || enc != MPG123_ENC_SIGNED_16) ret = MPG123_DONE;
      else ret = MPG123_OK;
    }
    if (ret != MPG123_OK || (got == 0 && ++idle > 16)) {
      mp3_data_ends(s, (uint32_t)s->dec_next);
      s->dec_next = -1;
      return;
    }
    if (got) idle = 0;
  }
}

// Makes the window hold frame `idx` and, unless the data ends sooner,
// `need` frames from it on. Returns how many frames from `idx` the window
// holds; 0 when the data ends at or before `idx` (the length is then
// lowered to that end, so the caller sees the stream end there).
uint32_t mp3_window(pa_Sample* s, uint32_t idx, uint32_t need) {
  const size_t fb = (size_t)2 * s->channels;
  uint32_t end = s->win_start + s->win_count;
  if (idx >= s->win_start && idx < end) {
    uint32_t have = end - idx;
    if (have >= need || end >= s->frames) return have;
    // Keep what is left of the window and decode on behind it.
    memmove(s->owned, s->owned + (size_t)(idx - s->win_start) * fb, (size_t)have * fb);
    s->win_start = idx;
    s->win_count = have;
  } else {
    if (s->dec_next != (int64_t)idx) {
      off_t at = mpg123_seek(s->mh, (off_t)idx, SEEK_SET);
      if (at < 0 || at != (off_t)idx) {
        s->win_start = idx;
        s->win_count = 0;
        s->dec_next = -1;
        mp3_data_ends(s, idx);
        return 0;
      }
      s->dec_next = idx;
    }
    s->win_start = idx;
    s->win_count = 0;
  }
  mp3_decode_more(s);
  end = s->win_start + s->win_count;
  if (idx >= end) {
    mp3_data_ends(s, idx);
    return 0;
  }
  return end - idx;
}

struct Mp3Open {
  mpg123_handle* mh;
  int channels, rate;
  uint32_t frames;
  uint8_t* window;
  uint32_t win_count;
  int64_t dec_next;
};

// The decoder reads the stream's file through stdio: its buffer turns the
// scan's many small reads of frame headers into a few large ones.
mpg123_ssize_t mp3_read(void* h, void* buf, size_t n) {
  auto* f = (FILE*)h;
  size_t got = fread(buf, 1, n, f);
  if (got == 0 && ferror(f)) return -1;
  return (mpg123_ssize_t)got;
}

off_t mp3_lseek(void* h, off_t at, int whence) {
  auto* f = (FILE*)h;
  clearerr(f);
  if (fseeko(f, at, whence) != 0) return -1;
  return ftello(f);
}

// Opens an mp3 file for streaming: the frame headers give the format and the
// exact length, and the first window is decoded at once so that a file
// without playable audio is refused here, as a whole decode would refuse it.
// The file stays open with the stream; the caller closes it.
int mp3_open(FILE* f, Mp3Open* m) {
  *m = Mp3Open{};
  if (fseeko(f, 0, SEEK_SET) != 0) return 0;
  mpg123_handle* mh = mp3_new();
  if (!mh) return 0;
  long rate = 0;
  int channels = 0, enc = 0;
  off_t len = 0;
  if (mpg123_replace_reader_handle(mh, mp3_read, mp3_lseek, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, f) != MPG123_OK || mpg123_scan(mh) != MPG123_OK ||
      mpg123_getformat(mh, &rate, &channels, &enc) != MPG123_OK || channels < 1 || channels > 2 ||
      rate < 1000 || enc != MPG123_ENC_SIGNED_16 || (len = mpg123_length(mh)) <= 0 ||
      len > (off_t)UINT32_MAX || mpg123_seek(mh, 0, SEEK_SET) != 0) {
    mpg123_delete(mh);
    return 0;
  }
  auto* window = (uint8_t*)malloc((size_t)kMp3Window * 2 * (size_t)channels);
  if (!window) {
    mpg123_delete(mh);
    return 0;
  }
  // A stand-in record for the decode helpers; it becomes the handle later.
  pa_Sample probe{};
  probe.mh = mh;
  probe.owned = window;
  probe.channels = channels;
  probe.rate = (int)rate;
  probe.frames = (uint32_t)len;
  probe.win_cap = kMp3Window;
  probe.dec_next = 0;
  mp3_decode_more(&probe);
  if (probe.win_count == 0) {
    free(window);
    mpg123_delete(mh);
    return 0;
  }
  *m = Mp3Open{mh, channels, (int)rate, probe.frames, window, probe.win_count, probe.dec_next};
  return 1;
}

void callback(void*, Uint8* stream, int len) {
  pa_Mix((int16_t*)stream, len / (2 * (g_dev_channels ? g_dev_channels : 2)));
}

int device_open(int channels, int rate) {
  if (g_dev_open) return 1;
  if (g_manual) {
    g_dev_rate = rate;
    g_dev_channels = channels;
    g_dev_open = 1;
    return 1;
  }
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = (Uint8)channels;
  want.samples = 1024;
  want.callback = callback;
  g_dev_rate = rate;
  g_dev_channels = channels;
  SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!dev) return 0;
  g_dev = dev;
  g_dev_open = 1;
  SDL_PauseAudioDevice(dev, 0);
  return 1;
}

void device_close() {
  if (!g_dev_open) return;
  if (!g_manual) SDL_CloseAudioDevice(g_dev);  // waits for a running callback
  g_dev = 0;
  g_dev_open = 0;
}

// SDL's close waits for the callback, which takes the lock: close outside it.
void device_close_unlocked(std::unique_lock<std::mutex>& lk) {
  if (!g_dev_open) return;
  if (g_manual) { device_close(); return; }
  SDL_AudioDeviceID dev = g_dev;
  g_dev = 0;
  g_dev_open = 0;
  lk.unlock();
  SDL_CloseAudioDevice(dev);
  lk.lock();
}

int outputs_open() {
  int n = 0;
  for (auto& o : g_outputs) n += o.used;
  return n;
}

int outputs_active() {
  int n = 0;
  for (auto& o : g_outputs) n += o.used && !o.released;
  return n;
}

void free_sample(pa_Sample* s) {
  if (s->mh) mpg123_delete(s->mh);  // closes the decoder, not the file
  if (s->file) fclose(s->file);
  free(s->owned);
  memset(s, 0, sizeof(*s));
}

bool valid_out(pa_Output* o) {
  return o >= g_outputs && o < g_outputs + PA_MAX_OUTPUTS && o->used;
}
bool valid_s(pa_Sample* s) {
  return s >= g_samples && s < g_samples + PA_MAX_SAMPLES && s->used;
}

void reset_sample(pa_Sample* s) {
  s->data = nullptr;
  s->frames = 0;
  s->pos = 0;
  s->volume = 127;
  s->pan = 64;
  s->loops = 1;
  s->state = PA_DONE;
}

// Q16 gains for the left and right channel.
void gains(const pa_Sample* s, int* gl, int* gr) {
  double v = (double)s->volume * s->out->master / (127.0 * 127.0);
  double pan = s->pan < 0 ? 0 : s->pan > 127 ? 127 : s->pan;
  double l = (127.0 - pan) / 63.5, r = pan / 63.5;
  if (l > 1) l = 1;
  if (r > 1) r = 1;
  *gl = (int)(v * l * 65536.0);
  *gr = (int)(v * r * 65536.0);
}

inline void read_frame(const pa_Sample* s, const uint8_t* p, int* l, int* r) {
  if (s->bits == 16) {
    *l = (int16_t)rd16(p);
    *r = s->channels == 2 ? (int16_t)rd16(p + 2) : *l;
  } else {
    *l = ((int)p[0] - 128) << 8;
    *r = s->channels == 2 ? ((int)p[1] - 128) << 8 : *l;
  }
}

// Adds one sample into the stereo accumulator.
void mix_one(pa_Sample* s, int32_t* acc, int frames) {
  int gl, gr;
  gains(s, &gl, &gr);
  uint64_t step = ((uint64_t)s->rate << 32) / (uint64_t)g_dev_rate;
  const size_t fb = (size_t)s->channels * (size_t)(s->bits / 8);
  for (int i = 0; i < frames;) {
    uint32_t idx = (uint32_t)(s->pos >> 32);
    if (idx >= s->frames) {
      if (s->loops == 1 || s->frames == 0) {
        s->state = PA_DONE;
        s->pos = 0;
        return;
      }
      if (s->loops > 1) s->loops--;
      s->pos -= (uint64_t)s->frames << 32;
      idx = (uint32_t)(s->pos >> 32);
      if (idx >= s->frames) { s->pos = 0; idx = 0; }
    }
    if (step == (1ull << 32) && s->bits == 16 && s->channels == 2) {
      // Same rate, 16-bit stereo: a straight run up to the end of the data
      // or of the decoded window (the WAVE data is little-endian like every
      // host we build for).
      uint32_t avail;
      const uint8_t* p;
      if (s->mh) {
        avail = mp3_window(s, idx, 1);
        if (!avail) continue;  // the data ended sooner: the top ends or loops
        p = s->owned + (size_t)(idx - s->win_start) * 4;
      } else {
        avail = s->frames - idx;
        p = s->data + (size_t)idx * 4;
      }
      int run = frames - i;
      if ((uint32_t)run > avail) run = (int)avail;
      int32_t* a = acc + 2 * i;
      for (int k = 0; k < run; ++k) {
        int16_t l, r;
        memcpy(&l, p + 4 * k, 2);
        memcpy(&r, p + 4 * k + 2, 2);
        a[2 * k] += (l * gl) >> 16;
        a[2 * k + 1] += (r * gr) >> 16;
      }
      s->pos += (uint64_t)run << 32;
      i += run;
      continue;
    }
    uint32_t frac = (uint32_t)(s->pos >> 16) & 0xFFFF;
    bool next = frac && idx + 1 < s->frames;
    const uint8_t* p;
    if (s->mh) {
      uint32_t avail = mp3_window(s, idx, next ? 2 : 1);
      if (!avail) continue;
      if (avail < 2) next = false;  // the data ended right after this frame
      p = s->owned + (size_t)(idx - s->win_start) * fb;
    } else {
      p = s->data + (size_t)idx * fb;
    }
    int l, r;
    read_frame(s, p, &l, &r);
    if (next) {
      int l2, r2;
      read_frame(s, p + fb, &l2, &r2);
      l += (int)(((int64_t)(l2 - l) * frac) >> 16);
      r += (int)(((int64_t)(r2 - r) * frac) >> 16);
    }
    acc[2 * i] += (int32_t)(((int64_t)l * gl) >> 16);
    acc[2 * i + 1] += (int32_t)(((int64_t)r * gr) >> 16);
    s->pos += step;
    ++i;
  }
}

inline void queue_frame(const pa_Sample* q, uint32_t k, int* l, int* r) {
  const int16_t* ring = (const int16_t*)q->owned;
  uint32_t i = q->qhead + k;
  if (i >= q->qcap) i -= q->qcap;
  const int16_t* p = ring + (size_t)i * q->channels;
  *l = p[0];
  *r = q->channels == 2 ? p[1] : p[0];
}

// Adds a pushed queue into the stereo accumulator; frames are consumed as
// the position passes them, and a queue that runs dry adds nothing more.
void mix_queue(pa_Sample* q, int32_t* acc, int frames) {
  // Pushed sound carries its own stereo picture: no pan, both sides at the volume.
  int gl = (int)((double)q->volume * q->out->master / (127.0 * 127.0) * 65536.0), gr = gl;
  uint64_t step = ((uint64_t)q->rate << 32) / (uint64_t)g_dev_rate;
  for (int i = 0; i < frames && q->qcount > 0; ++i) {
    int l, r;
    queue_frame(q, 0, &l, &r);
    if (q->qfrac && q->qcount > 1) {
      int l2, r2;
      queue_frame(q, 1, &l2, &r2);
      l += (int)(((int64_t)(l2 - l) * (q->qfrac >> 16)) >> 16);
      r += (int)(((int64_t)(r2 - r) * (q->qfrac >> 16)) >> 16);
    }
    acc[2 * i] += (int32_t)(((int64_t)l * gl) >> 16);
    acc[2 * i + 1] += (int32_t)(((int64_t)r * gr) >> 16);
    uint64_t pos = (uint64_t)q->qfrac + step;
    uint64_t whole = pos >> 32;
    q->qfrac = (uint32_t)pos;
    if (whole >= q->qcount) whole = q->qcount;
    q->qhead = (uint32_t)((q->qhead + whole) % q->qcap);
    q->qcount -= (uint32_t)whole;
    q->qplayed += (int64_t)whole;
    if (q->qcount == 0) q->qfrac = 0;
  }
}

bool valid_queue(pa_Sample* q) { return valid_s(q) && q->is_queue; }

}  // namespace

void pa_SetDriver(const char* name) {
  snprintf(g_driver, sizeof(g_driver), "%s", name ? name : "");
}

int pa_Startup() {
  std::lock_guard<std::mutex> lk(g_lock);
  if (g_started) return 0;
  g_manual = strcmp(g_driver, "manual") == 0;
  if (!g_manual) {
    if (g_driver[0]) SDL_SetHint(SDL_HINT_AUDIODRIVER, g_driver);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
  }
  g_started = 1;
  return 0;
}

void pa_Shutdown() {
  std::unique_lock<std::mutex> lk(g_lock);
  if (!g_started) return;
  device_close_unlocked(lk);
  for (auto& s : g_samples) if (s.used) free_sample(&s);
  memset(g_outputs, 0, sizeof(g_outputs));
  if (!g_manual) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_started = 0;
  g_dev_rate = g_dev_channels = 0;
}

int pa_IsStarted() { return g_started; }

pa_Output* pa_OpenOutput(int channels, int bits, int rate) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!g_started || channels < 1 || channels > 2 || bits != 16 || rate < 8000 || rate > 192000)
    return nullptr;
  pa_Output* o = nullptr;
  for (auto& c : g_outputs) if (!c.used) { o = &c; break; }
  if (!o) return nullptr;
  if (!device_open(channels, rate)) return nullptr;
  *o = pa_Output{1, channels, bits, rate, 127, 0};
  return o;
}

void pa_CloseOutput(pa_Output* out) {
  std::unique_lock<std::mutex> lk(g_lock);
  if (!valid_out(out)) return;
  for (auto& s : g_samples) if (s.used && s.out == out) free_sample(&s);
  memset(out, 0, sizeof(*out));
  if (outputs_active() == 0) device_close_unlocked(lk);
  if (outputs_open() == 0) g_dev_rate = g_dev_channels = 0;
}

int pa_ReleaseOutput(pa_Output* out) {
  std::unique_lock<std::mutex> lk(g_lock);
  if (!valid_out(out)) return 0;
  out->released = 1;
  if (outputs_active() == 0) device_close_unlocked(lk);
  return 1;
}

int pa_ReacquireOutput(pa_Output* out) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_out(out)) return 0;
  if (!out->released) return 1;
  int ch = g_dev_channels ? g_dev_channels : out->channels;
  int rate = g_dev_rate ? g_dev_rate : out->rate;
  if (!device_open(ch, rate)) return 0;
  out->released = 0;
  return 1;
}

void pa_SetMasterVolume(pa_Output* out, int volume) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_out(out)) out->master = volume < 0 ? 0 : volume > 127 ? 127 : volume;
}

int pa_GetMasterVolume(pa_Output* out) {
  std::lock_guard<std::mutex> lk(g_lock);
  return valid_out(out) ? out->master : -1;
}

int pa_DeviceRate() { return g_dev_rate; }
int pa_DeviceChannels() { return g_dev_channels; }

pa_Sample* pa_AllocSample(pa_Output* out) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_out(out)) return nullptr;
  for (auto& s : g_samples) {
    if (s.used) continue;
    memset(&s, 0, sizeof(s));
    s.used = 1;
    s.out = out;
    reset_sample(&s);
    s.state = PA_FREE;
    return &s;
  }
  return nullptr;
}

void pa_ReleaseSample(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_s(s)) free_sample(s);
}

void pa_InitSample(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_s(s) && !s->is_stream) {
    free(s->owned);
    s->owned = nullptr;
    s->owned_size = 0;
    reset_sample(s);
  }
}

int pa_SetSampleFile(pa_Sample* s, const char* suffix, const void* image, size_t size) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_s(s) || s->is_stream || !suffix) return 0;
  int mp3 = strcasecmp(suffix, ".mp3") == 0;
  if (!mp3 && strcasecmp(suffix, ".wav") != 0) return 0;
  WavInfo w{};
  uint8_t* owned = nullptr;
  size_t owned_size = 0;
  if (!parse_any((const uint8_t*)image, size, mp3, &w, &owned, &owned_size)) return 0;
  free(s->owned);
  s->owned = owned;
  s->owned_size = owned_size;
  s->data = w.data;
  s->frames = w.frames;
  s->channels = w.channels;
  s->bits = w.bits;
  s->rate = w.rate;
  s->pos = 0;
  s->state = PA_DONE;
  return 1;
}

void pa_StartSample(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_s(s) || !s->data) return;
  s->pos = 0;
  s->state = PA_PLAYING;
}

void pa_EndSample(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_s(s) && s->data) s->state = PA_STOPPED;
}

void pa_ResumeSample(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_s(s) && s->data && s->state == PA_STOPPED) s->state = PA_PLAYING;
}

void pa_SetSampleVolume(pa_Sample* s, int volume) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_s(s)) s->volume = volume < 0 ? 0 : volume > 127 ? 127 : volume;
}

void pa_SetSamplePan(pa_Sample* s, int pan) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_s(s)) s->pan = pan < 0 ? 0 : pan > 127 ? 127 : pan;
}

void pa_SetSampleLoopCount(pa_Sample* s, int count) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_s(s)) s->loops = count < 0 ? 1 : count;
}

int pa_SampleStatus(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_s(s)) return 0;
  if (s->state == PA_PLAYING && s->out->released) return PA_PLAYING_RELEASED;
  return s->state;
}

int pa_SampleVolume(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  return valid_s(s) ? s->volume : -1;
}

pa_Sample* pa_OpenStream(pa_Output* out, const char* path) {
  FILE* f = path ? os_fopen(path, "rb") : nullptr;
  if (!f) return nullptr;
  // A WAVE file is read whole and played in place; anything else streams as mp3.
  uint8_t head[12];
  bool riff = fread(head, 1, sizeof(head), f) == sizeof(head) && memcmp(head, "RIFF", 4) == 0 &&
              memcmp(head + 8, "WAVE", 4) == 0;
  uint8_t* buf = nullptr;
  long size = -1;
  WavInfo w{};
  if (riff) {
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size > 0 && size < (1L << 30) && fseek(f, 0, SEEK_SET) == 0) {
      buf = (uint8_t*)malloc((size_t)size);
      if (buf && fread(buf, 1, (size_t)size, f) != (size_t)size) { free(buf); buf = nullptr; }
    }
    if (buf && !parse_wav(buf, (size_t)size, &w)) { free(buf); buf = nullptr; }
  }
  Mp3Open m{};
  if (!buf && !mp3_open(f, &m)) {
    fclose(f);
    return nullptr;
  }
  if (buf) {
    fclose(f);
    f = nullptr;
  }
  pa_Sample* s = pa_AllocSample(out);
  if (!s) {
    free(buf);
    if (m.mh) { mpg123_delete(m.mh); free(m.window); }
    if (f) fclose(f);
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_lock);
  s->is_stream = 1;
  if (buf) {
    s->owned = buf;
    s->owned_size = (size_t)size;
    s->data = w.data;
    s->frames = w.frames;
    s->channels = w.channels;
    s->bits = w.bits;
    s->rate = w.rate;
  } else {
    s->mh = m.mh;
    s->file = f;
    s->owned = m.window;
    s->owned_size = (size_t)kMp3Window * 2 * (size_t)m.channels;
    s->data = m.window;  // marks the handle as holding sound; frames come through the window
    s->frames = m.frames;
    s->channels = m.channels;
    s->bits = 16;
    s->rate = m.rate;
    s->win_cap = kMp3Window;
    s->win_start = 0;
    s->win_count = m.win_count;
    s->dec_next = m.dec_next;
  }
  s->state = PA_STOPPED;  // a new stream waits for its start
  return s;
}

void pa_CloseStream(pa_Sample* st) { pa_ReleaseSample(st); }

void pa_PauseStream(pa_Sample* st, int pause) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_s(st) || !st->data) return;
  if (pause && st->state == PA_PLAYING) st->state = PA_STOPPED;
  else if (!pause && st->state == PA_STOPPED) st->state = PA_PLAYING;
}

void pa_SetStreamPosition(pa_Sample* st, int ms) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_s(st) || !st->data) return;
  uint64_t f = ms <= 0 ? 0 : (uint64_t)ms * (uint64_t)st->rate / 1000;
  if (f > st->frames) f = st->frames;
  st->pos = f << 32;
}

int pa_StreamPosition(pa_Sample* st) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_s(st) || !st->rate) return 0;
  return (int)((st->pos >> 32) * 1000 / (uint64_t)st->rate);
}

int pa_StreamLength(pa_Sample* st) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_s(st) || !st->rate) return 0;
  return (int)((uint64_t)st->frames * 1000 / (uint64_t)st->rate);
}

int64_t pa_SampleMemory(pa_Sample* s) {
  std::lock_guard<std::mutex> lk(g_lock);
  return valid_s(s) ? (int64_t)s->owned_size : -1;
}

pa_Sample* pa_OpenPcmQueue(pa_Output* out, int channels, int rate, int capacity_ms) {
  if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000 || capacity_ms < 1 ||
      capacity_ms > 60000)
    return nullptr;
  uint32_t cap = (uint32_t)((int64_t)rate * capacity_ms / 1000);
  if (cap < 1) cap = 1;
  auto* ring = (uint8_t*)malloc((size_t)cap * (size_t)channels * sizeof(int16_t));
  if (!ring) return nullptr;
  pa_Sample* q = pa_AllocSample(out);
  if (!q) {
    free(ring);
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_lock);
  q->is_stream = 1;  // keeps the sample-file calls away from the ring
  q->is_queue = 1;
  q->owned = ring;
  q->owned_size = (size_t)cap * (size_t)channels * sizeof(int16_t);
  q->channels = channels;
  q->bits = 16;
  q->rate = rate;
  q->qcap = cap;
  q->state = PA_PLAYING;
  return q;
}

int pa_QueuePcm(pa_Sample* q, const int16_t* pcm, int frames) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_queue(q)) return -1;
  if (!pcm || frames <= 0) return 0;
  uint32_t room = q->qcap - q->qcount;
  uint32_t n = (uint32_t)frames < room ? (uint32_t)frames : room;
  auto* ring = (int16_t*)q->owned;
  uint32_t tail = (q->qhead + q->qcount) % q->qcap;
  uint32_t first = q->qcap - tail < n ? q->qcap - tail : n;
  size_t fs = (size_t)q->channels;
  memcpy(ring + (size_t)tail * fs, pcm, (size_t)first * fs * sizeof(int16_t));
  if (n > first) memcpy(ring, pcm + (size_t)first * fs, (size_t)(n - first) * fs * sizeof(int16_t));
  q->qcount += n;
  return (int)n;
}

int pa_QueuedMs(pa_Sample* q) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (!valid_queue(q)) return -1;
  return (int)((uint64_t)q->qcount * 1000 / (uint64_t)q->rate);
}

int64_t pa_QueuePlayedFrames(pa_Sample* q) {
  std::lock_guard<std::mutex> lk(g_lock);
  return valid_queue(q) ? q->qplayed : -1;
}

void pa_ClosePcmQueue(pa_Sample* q) {
  std::lock_guard<std::mutex> lk(g_lock);
  if (valid_queue(q)) free_sample(q);
}

void pa_Mix(int16_t* dst, int frames) {
  std::lock_guard<std::mutex> lk(g_lock);
  int ch = g_dev_channels ? g_dev_channels : 2;
  if (!dst || frames <= 0) return;
  if (!g_dev_rate) { memset(dst, 0, (size_t)frames * ch * 2); return; }
  enum { CHUNK = 512 };
  int32_t acc[CHUNK * 2];
  while (frames > 0) {
    int n = frames < CHUNK ? frames : CHUNK;
    memset(acc, 0, sizeof(int32_t) * 2 * n);
    for (auto& s : g_samples) {
      if (!s.used || s.state != PA_PLAYING || s.out->released) continue;
      if (s.is_queue) mix_queue(&s, acc, n);
      else if (s.data) mix_one(&s, acc, n);
    }
    for (int i = 0; i < n; ++i) {
      int32_t l = acc[2 * i], r = acc[2 * i + 1];
      if (ch == 1) {
        int32_t m = (l + r) / 2;
        dst[i] = (int16_t)(m < -32768 ? -32768 : m > 32767 ? 32767 : m);
      } else {
        dst[2 * i] = (int16_t)(l < -32768 ? -32768 : l > 32767 ? 32767 : l);
        dst[2 * i + 1] = (int16_t)(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
      }
    }
    dst += n * ch;
    frames -= n;
  }
}
