#include "pmv.h"

#include <SDL.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "os.h"
#include "pa.h"
#include "pmv_screen.h"
#include "pw.h"

struct pmv_Movie {
  AVFormatContext* fmt;
  AVCodecContext* dec;
  int stream;
  double timeBase;  // seconds per pts unit of the video stream
  int width, height;
  AVCodecContext* adec;  // null: no playable sound
  int astream;
  double atimeBase;
  AVFrame* last;  // the last picture whose time came
  int frames, shown;
  double lastAt;  // wall seconds into the run when the last picture came due
  int64_t soundFrames;  // frames handed to the mixer, at soundRate
  int soundRate;
};

namespace {

char s_error[512];
int s_sound = 1;

// The mixer's queue holds this much; more waiting sound means the device
// stalls or the file interleaves badly, and the surplus is dropped.
constexpr int kQueueMs = 4000;
// Sound is read at most this far ahead of what the device has played.
constexpr int kAheadMs = 1500;
// Decoded pictures read ahead of their time, so that sound stored later in
// the file than its pictures still arrives before it is due.
constexpr int kFifo = 32;
// The device counts as stalled when its position has not moved this long.
constexpr double kStallSeconds = 0.3;
// Pictures of one movie follow each other by a frame step; stamps that move
// further than this from the last picture are broken.
constexpr double kLeapSeconds = 1.0;

void pmv_SetError(const char* what, const char* path, int code) {
  char reason[128] = "";
  if (code < 0) av_strerror(code, reason, sizeof reason);
  snprintf(s_error, sizeof s_error, "%s: %s%s%s", what, path ? path : "", reason[0] ? ": " : "", reason);
}

// Takes pending key-down and quit events; 1 when one of them stops the movie.
// Other events stay queued for the game.
int pmv_StopRequested() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
  SDL_PumpEvents();
  int stop = 0;
  SDL_Event ev;
  while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN) > 0) {
    SDL_Keycode k = ev.key.keysym.sym;
    SDL_Scancode sc = ev.key.keysym.scancode;
    if (k == SDLK_SPACE || k == SDLK_ESCAPE || sc == SDL_SCANCODE_SPACE || sc == SDL_SCANCODE_ESCAPE) stop = 1;
  }
  if (SDL_PeepEvents(&ev, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) stop = 1;  // left queued for the pump
  return stop;
}

// ------------------------------------------------------------------ picture

struct Picture {
  int on;        // pictures go to the display
  int attached;  // the display was opened on the main window for this run
  SwsContext* sws;
  uint8_t* pixels;  // BGRA, the video's size
  int pw, ph;
  int x, y, w, h;
};

void picture_Open(Picture* p, int show, int x, int y, int w, int h) {
  *p = Picture{};
  p->x = x; p->y = y; p->w = w; p->h = h;
  if (!show) return;
  p->on = pmv_ScreenOpen(&p->attached);
}

void picture_Close(Picture* p) {
  if (p->attached) pmv_ScreenClose();  // the window stays the caller's
  sws_freeContext(p->sws);
  av_free(p->pixels);
  *p = Picture{};
}

void picture_Show(Picture* p, const AVFrame* f) {
  if (!p->on || f->width <= 0 || f->height <= 0) return;
  if (f->width != p->pw || f->height != p->ph) {
    av_freep(&p->pixels);
    p->pixels = (uint8_t*)av_malloc((size_t)f->width * f->height * 4);
    if (!p->pixels) { p->pw = p->ph = 0; return; }
    p->pw = f->width;
    p->ph = f->height;
  }
  p->sws = sws_getCachedContext(p->sws, f->width, f->height, (AVPixelFormat)f->format, f->width, f->height,
                                AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!p->sws) return;
  uint8_t* planes[4] = {p->pixels, nullptr, nullptr, nullptr};
  int strides[4] = {p->pw * 4, 0, 0, 0};
  sws_scale(p->sws, f->data, f->linesize, 0, f->height, planes, strides);
  pmv_ScreenShow(p->pixels, p->pw, p->ph, p->x, p->y, p->w, p->h);
}

// -------------------------------------------------------------------- clock

// Seconds of movie time. It follows the sound the device has played while
// the device takes it, else the wall clock; it never runs backwards and at
// most a little faster than real time, so a device that jumps or rushes
// cannot hurry the pictures.
struct Clock {
  double freq;
  uint64_t start;
  double lastRaw;   // wall seconds at the last reading
  double now;       // movie time at the last reading
  double moved;     // wall seconds when the sound position last moved
  int64_t played;   // the sound position then
};

double clock_Raw(const Clock* c) { return (double)(os_PerfCounter() - c->start) / c->freq; }

// --------------------------------------------------------------------- sound

struct Sound {
  int on;
  int startedMixer;  // the mixer was started for this movie
  pa_Output* out;
  pa_Sample* queue;
  int rate, channels;  // device format
  SwrContext* swr;
  int inRate, inFormat;
  AVChannelLayout inLayout;
  int16_t* buf;
  int bufFrames;
  int64_t pushed;  // frames taken by the queue
  int begun;       // the first frame has been queued
  double base;     // movie time of the queue's first frame
};

void sound_Close(Sound* s) {
  if (s->queue) pa_ClosePcmQueue(s->queue);  // what is still queued stops at once
  if (s->out) pa_CloseOutput(s->out);
  if (s->startedMixer) pa_Shutdown();
  swr_free(&s->swr);
  av_channel_layout_uninit(&s->inLayout);
  av_free(s->buf);
  *s = Sound{};
}

void sound_Open(Sound* s, const pmv_Movie* m) {
  *s = Sound{};
  if (!s_sound || !m->adec) return;
  if (!pa_IsStarted()) {
    if (pa_Startup() != 0) return;
    s->startedMixer = 1;
  }
  int rate = pa_DeviceRate() ? pa_DeviceRate() : 44100;
  int channels = pa_DeviceChannels() ? pa_DeviceChannels() : 2;
  s->out = pa_OpenOutput(channels, 16, rate);
  if (s->out) {
    // The device keeps the format of its first output.
    if (pa_DeviceRate()) rate = pa_DeviceRate();
    if (pa_DeviceChannels()) channels = pa_DeviceChannels();
    s->queue = pa_OpenPcmQueue(s->out, channels, rate, kQueueMs);
  }
  if (!s->queue) {
    sound_Close(s);
    return;
  }
  s->rate = rate;
  s->channels = channels;
  s->on = 1;
}

int clock_SoundValid(Clock* c, Sound* s, double raw) {
  if (!s->on || !s->begun) return 0;
  int64_t played = pa_QueuePlayedFrames(s->queue);
  if (played != c->played) {
    c->played = played;
    c->moved = raw;
  }
  return pa_QueuedMs(s->queue) > 0 && raw - c->moved < kStallSeconds;
}

double clock_Now(Clock* c, Sound* s) {
  double raw = clock_Raw(c);
  double dt = raw - c->lastRaw;
  c->lastRaw = raw;
  double target = c->now + dt;
  if (clock_SoundValid(c, s, raw)) target = s->base + (double)c->played / s->rate;
  double hi = c->now + dt * 1.05;
  if (target > hi) target = hi;
  if (target > c->now) c->now = target;
  return c->now;
}

// Converts a decoded sound frame to the device format and queues it; what
// does not fit into a full queue is dropped.
void sound_Push(Sound* s, Clock* c, const AVFrame* f, double origin, double atb) {
  if (!s->on || f->nb_samples <= 0 || f->sample_rate <= 0 || f->ch_layout.nb_channels <= 0) return;
  if (!s->swr || f->sample_rate != s->inRate || f->format != s->inFormat ||
      av_channel_layout_compare(&f->ch_layout, &s->inLayout) != 0) {
    swr_free(&s->swr);
    av_channel_layout_uninit(&s->inLayout);
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, s->channels);
    AVChannelLayout inLayout;
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&inLayout, &f->ch_layout) < 0)
      return;
    int rc = swr_alloc_set_opts2(&s->swr, &outLayout, AV_SAMPLE_FMT_S16, s->rate, &inLayout,
                                 (AVSampleFormat)f->format, f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    // A mono track plays at its full level on both sides, as mono samples do
    // (the resampler's own up-mix would lower it by 3 dB).
    if (rc >= 0 && f->ch_layout.nb_channels == 1 && s->channels == 2) {
      static const double both[2] = {1.0, 1.0};
      rc = swr_set_matrix(s->swr, both, 1);
    }
    if (rc < 0 || swr_init(s->swr) < 0) {
      swr_free(&s->swr);
      s->inRate = 0;
      return;  // this frame stays silent; the next one tries again
    }
    s->inRate = f->sample_rate;
    s->inFormat = f->format;
    av_channel_layout_copy(&s->inLayout, &f->ch_layout);
  }
  int room = swr_get_out_samples(s->swr, f->nb_samples);
  if (room <= 0) return;
  if (room > s->bufFrames) {
    av_freep(&s->buf);
    s->buf = (int16_t*)av_malloc((size_t)room * s->channels * sizeof(int16_t));
    s->bufFrames = s->buf ? room : 0;
    if (!s->buf) return;
  }
  uint8_t* outPlanes[1] = {(uint8_t*)s->buf};
  int n = swr_convert(s->swr, outPlanes, room, (const uint8_t**)f->extended_data, f->nb_samples);
  if (n <= 0) return;
  if (!s->begun) {
    // The queue plays from the moment it gets its first frame, which is
    // movie time `now`: sound that is due later (read ahead with the
    // pictures, or a track that begins late) is preceded by silence up to
    // its time; sound that is already late plays from its own time, and the
    // pictures wait for it. Broken times are bounded.
    s->begun = 1;
    c->moved = clock_Raw(c);
    int64_t pts = f->best_effort_timestamp;
    double now = c->now;
    double at = pts != AV_NOPTS_VALUE ? pts * atb - origin : now;
    if (at < now - 2.0) at = now - 2.0;
    int lead = at > now ? (int)((at - now < 2.0 ? at - now : 2.0) * s->rate) : 0;
    s->base = at > now ? now : at;
    static const int16_t silence[2 * 1024] = {};
    while (lead > 0) {
      int k = lead < 1024 ? lead : 1024;
      int took = pa_QueuePcm(s->queue, silence, k);
      if (took <= 0) break;
      s->pushed += took;
      lead -= took;
    }
  }
  int took = pa_QueuePcm(s->queue, s->buf, n);
  if (took > 0) s->pushed += took;
}

// Queues what the resampler still holds at the end of the sound.
void sound_Flush(Sound* s) {
  if (!s->on || !s->swr || !s->buf) return;
  uint8_t* outPlanes[1] = {(uint8_t*)s->buf};
  int n = swr_convert(s->swr, outPlanes, s->bufFrames, nullptr, 0);
  if (n <= 0) return;
  int took = pa_QueuePcm(s->queue, s->buf, n);
  if (took > 0) s->pushed += took;
}

int sound_Drain(Sound* s, Clock* c) {
  if (!s->on || !s->begun) return 0;
  double until = clock_Raw(c) + pa_QueuedMs(s->queue) / 1000.0 + 0.5;
  while (pa_QueuedMs(s->queue) > 0) {
    double raw = clock_Raw(c);
    clock_Now(c, s);
    if (raw >= until || raw - c->moved >= kStallSeconds) break;
    if (pmv_StopRequested()) return PMV_STOPPED;
    os_Sleep(5);
  }
  return 0;
}

// Decodes what the sound decoder holds for one packet (or the flush).
void sound_Receive(pmv_Movie* m, Sound* s, Clock* c, AVFrame* af, double origin) {
  for (;;) {
    int rc = avcodec_receive_frame(m->adec, af);
    if (rc < 0) return;  // EAGAIN, end, or a damaged stream: later packets may still decode
    sound_Push(s, c, af, origin, m->atimeBase);
    av_frame_unref(af);
  }
}

// Decoded pictures waiting for their time, oldest first.
struct Fifo {
  AVFrame* f[kFifo];
  double t[kFifo];
  int head, count;
};

double fifo_Time(const Fifo* q, int k) { return q->t[(q->head + k) % kFifo]; }

void fifo_Push(Fifo* q, AVFrame* src, double t) {
  int i = (q->head + q->count) % kFifo;
  av_frame_unref(q->f[i]);
  av_frame_move_ref(q->f[i], src);
  q->t[i] = t;
  q->count++;
}

// The oldest picture; it stays owned by the queue until pushed over.
AVFrame* fifo_Pop(Fifo* q) {
  AVFrame* f = q->f[q->head];
  q->head = (q->head + 1) % kFifo;
  q->count--;
  return f;
}

void fifo_Free(Fifo* q) {
  for (AVFrame*& f : q->f) av_frame_free(&f);
  q->head = q->count = 0;
}

int WritePng(const char* path, const uint8_t* rgb, int w, int h) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile int ok = 0;  // set between setjmp and a possible longjmp
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; y++) png_write_row(png, (png_const_bytep)(rgb + (size_t)y * w * 3));
    png_write_end(png, nullptr);
    ok = 1;
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (fclose(f) != 0) ok = 0;
  return ok;
}

}  // namespace

const char* pmv_Error() { return s_error; }

void pmv_SetSound(int on) { s_sound = on ? 1 : 0; }

pmv_Movie* pmv_Open(const char* path) {
  if (!path || !path[0]) {
    pmv_SetError("no movie file given", nullptr, 0);
    return nullptr;
  }
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* fmt = nullptr;
  int rc = avformat_open_input(&fmt, path, nullptr, nullptr);
  if (rc < 0) {
    pmv_SetError("cannot open movie", path, rc);
    return nullptr;
  }
  rc = avformat_find_stream_info(fmt, nullptr);
  if (rc < 0) {
    pmv_SetError("cannot read movie streams", path, rc);
    avformat_close_input(&fmt);
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) {
    pmv_SetError("no playable video stream in movie", path, stream < 0 ? stream : 0);
    avformat_close_input(&fmt);
    return nullptr;
  }
  AVStream* st = fmt->streams[stream];
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  if (!dec) {
    pmv_SetError("out of memory for the decoder of", path, 0);
    avformat_close_input(&fmt);
    return nullptr;
  }
  rc = avcodec_parameters_to_context(dec, st->codecpar);
  if (rc >= 0) rc = avcodec_open2(dec, codec, nullptr);
  if (rc < 0 || dec->width <= 0 || dec->height <= 0 || dec->width > 8192 || dec->height > 8192) {
    pmv_SetError("cannot start the video decoder of", path, rc);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return nullptr;
  }
  AVFrame* last = av_frame_alloc();
  if (!last) {
    pmv_SetError("out of memory for the decoder of", path, 0);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return nullptr;
  }
  pmv_Movie* m = new pmv_Movie{};
  m->fmt = fmt;
  m->dec = dec;
  m->stream = stream;
  m->timeBase = st->time_base.den ? av_q2d(st->time_base) : 0.0;
  m->width = dec->width;
  m->height = dec->height;
  m->last = last;
  m->astream = -1;

  // The sound track is optional: without a decoder for it the pictures play alone.
  const AVCodec* acodec = nullptr;
  int astream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, stream, &acodec, 0);
  if (astream >= 0 && acodec) {
    AVStream* as = fmt->streams[astream];
    AVCodecContext* adec = avcodec_alloc_context3(acodec);
    if (adec && avcodec_parameters_to_context(adec, as->codecpar) >= 0 && avcodec_open2(adec, acodec, nullptr) >= 0 &&
        adec->sample_rate >= 1000 && adec->sample_rate <= 384000 && adec->ch_layout.nb_channels >= 1 &&
        adec->ch_layout.nb_channels <= 8) {
      m->adec = adec;
      m->astream = astream;
      m->atimeBase = as->time_base.den ? av_q2d(as->time_base) : 0.0;
    } else {
      avcodec_free_context(&adec);
    }
  }
  return m;
}

void pmv_Close(pmv_Movie* m) {
  if (!m) return;
  av_frame_free(&m->last);
  avcodec_free_context(&m->adec);
  avcodec_free_context(&m->dec);
  avformat_close_input(&m->fmt);
  delete m;
}

void pmv_Size(const pmv_Movie* m, int* w, int* h) {
  if (w) *w = m ? m->width : 0;
  if (h) *h = m ? m->height : 0;
}

int pmv_HasSound(const pmv_Movie* m) { return m && m->adec ? 1 : 0; }
int pmv_FramesDecoded(const pmv_Movie* m) { return m ? m->frames : 0; }
int pmv_FramesShown(const pmv_Movie* m) { return m ? m->shown : 0; }

double pmv_LastPictureAt(const pmv_Movie* m) { return m ? m->lastAt : 0.0; }

int pmv_SoundMsQueued(const pmv_Movie* m) {
  if (!m || m->soundRate <= 0) return 0;
  return (int)(m->soundFrames * 1000 / m->soundRate);
}

int pmv_Run(pmv_Movie* m, int show, int x, int y, int w, int h) {
  if (!m) {
    pmv_SetError("no movie open", nullptr, 0);
    return PMV_FAILED;
  }
  m->frames = 0;
  m->shown = 0;
  m->lastAt = 0.0;
  m->soundFrames = 0;
  m->soundRate = 0;
  av_frame_unref(m->last);
  av_seek_frame(m->fmt, m->stream, 0, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(m->dec);
  if (m->adec) avcodec_flush_buffers(m->adec);

  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* aframe = av_frame_alloc();
  Fifo fifo{};
  int ok = pkt && frame && aframe;
  for (int i = 0; ok && i < kFifo; i++) ok = (fifo.f[i] = av_frame_alloc()) != nullptr;
  if (!ok) {
    pmv_SetError("out of memory playing movie", nullptr, 0);
    fifo_Free(&fifo);
    av_frame_free(&aframe);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return PMV_FAILED;
  }
  Picture pic;
  picture_Open(&pic, show, x, y, w, h);
  Sound snd;
  sound_Open(&snd, m);
  Clock clk{};
  clk.freq = (double)os_PerfFrequency();
  clk.start = os_PerfCounter();
  clk.played = -1;

  // Movie time 0 is the start of the file's timeline, so both streams share it.
  double origin = m->fmt->start_time != AV_NOPTS_VALUE ? (double)m->fmt->start_time / AV_TIME_BASE : -1.0;
  double lastT = 0.0;
  double shift = 0.0;  // added to the stamps since the last leap
  double fps = av_q2d(m->fmt->streams[m->stream]->avg_frame_rate);
  const double step = fps > 1.0 && fps < 200.0 ? 1.0 / fps : 0.04;
  int result = PMV_ENDED;
  int eof = 0, videoDone = 0;
  for (;;) {
    if (pmv_StopRequested()) { result = PMV_STOPPED; break; }
    double now = clock_Now(&clk, &snd);

    // The newest picture that is due goes on screen; older due ones are
    // dropped, so a slow machine keeps pace.
    int due = 0;
    while (due < fifo.count && fifo_Time(&fifo, due) <= now) due++;
    if (due > 0) {
      for (int k = 0; k < due; k++) {
        AVFrame* f = fifo_Pop(&fifo);
        av_frame_unref(m->last);
        av_frame_move_ref(m->last, f);
      }
      m->lastAt = clock_Raw(&clk);
      if (pic.on) {
        picture_Show(&pic, m->last);
        m->shown++;
      }
      continue;
    }

    // Read on while pictures have room and the sound is not far enough ahead
    // (or does not drain at all).
    int soundFull = snd.on && snd.begun && pa_QueuedMs(snd.queue) >= kAheadMs &&
                    clock_Raw(&clk) - clk.moved < kStallSeconds;
    if (!videoDone && fifo.count < kFifo && !soundFull) {
      if (!eof) {
        int rc = av_read_frame(m->fmt, pkt);
        if (rc < 0) {
          eof = 1;
          avcodec_send_packet(m->dec, nullptr);
          if (snd.on) {
            avcodec_send_packet(m->adec, nullptr);
            sound_Receive(m, &snd, &clk, aframe, origin < 0.0 ? 0.0 : origin);
            sound_Flush(&snd);
          }
        } else {
          // A damaged packet is skipped, as players do; the next one resyncs.
          if (pkt->stream_index == m->stream) {
            (void)avcodec_send_packet(m->dec, pkt);
          } else if (snd.on && pkt->stream_index == m->astream) {
            (void)avcodec_send_packet(m->adec, pkt);
            if (origin < 0.0) origin = 0.0;
            sound_Receive(m, &snd, &clk, aframe, origin);
          }
          av_packet_unref(pkt);
        }
      }
      for (;;) {
        int rc = avcodec_receive_frame(m->dec, frame);
        if (rc == AVERROR(EAGAIN)) break;
        if (rc < 0) { videoDone = 1; break; }  // end of stream (or a decoder that gave up)
        // Presentation time in movie seconds.
        int64_t pts = frame->best_effort_timestamp;
        double t;
        if (pts != AV_NOPTS_VALUE && m->timeBase > 0.0) {
          double sec = pts * m->timeBase;
          if (origin < 0.0) origin = sec;
          t = sec - origin + shift;
          // A leap of the stamps (a damaged header, a restarted timeline)
          // continues the pictures one step on; the following stamps keep
          // that offset, so broken times neither stall the player nor let
          // the rest of the movie rush.
          if (m->frames > 0 && (t > lastT + kLeapSeconds || t < lastT - kLeapSeconds)) {
            shift += lastT + step - t;
            t = lastT + step;
          }
        } else {
          t = lastT + step;
        }
        if (t < lastT) t = lastT;
        lastT = t;
        fifo_Push(&fifo, frame, t);
        m->frames++;
        if (fifo.count >= kFifo) break;
      }
      continue;
    }
    if (videoDone && fifo.count == 0) break;

    // Nothing to do until the next picture is due (or the sound has room).
    double left = fifo.count ? (fifo_Time(&fifo, 0) - now) * 1000.0 : 5.0;
    os_Sleep(left > 10.0 ? 10 : left < 1.0 ? 1 : (uint32_t)left);
  }
  if (result == PMV_ENDED && sound_Drain(&snd, &clk) == PMV_STOPPED) result = PMV_STOPPED;
  if (snd.on) {
    m->soundFrames = snd.pushed;
    m->soundRate = snd.rate;
  }
  sound_Close(&snd);
  picture_Close(&pic);
  if (result == PMV_ENDED && m->frames == 0) {
    snprintf(s_error, sizeof s_error, "movie has no decodable pictures");
    result = PMV_FAILED;
  }
  fifo_Free(&fifo);
  av_frame_free(&aframe);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  return result;
}

int pmv_SaveLastFrame(const pmv_Movie* m, const char* path) {
  if (!m || !path || !path[0]) {
    pmv_SetError("no movie or file name for the last picture", nullptr, 0);
    return 0;
  }
  const AVFrame* f = m->last;
  if (!f || !f->data[0] || f->width <= 0 || f->height <= 0) {
    pmv_SetError("no picture decoded yet to save as", path, 0);
    return 0;
  }
  SwsContext* sws = sws_getContext(f->width, f->height, (AVPixelFormat)f->format, f->width, f->height,
                                   AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  uint8_t* rgb = (uint8_t*)av_malloc((size_t)f->width * f->height * 3);
  int ok = 0;
  if (sws && rgb) {
    uint8_t* planes[4] = {rgb, nullptr, nullptr, nullptr};
    int strides[4] = {f->width * 3, 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
    ok = WritePng(path, rgb, f->width, f->height);
  }
  av_free(rgb);
  sws_freeContext(sws);
  if (!ok) pmv_SetError("cannot write the last picture to", path, 0);
  return ok;
}
