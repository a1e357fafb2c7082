#include "pmv.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "os.h"
#include "pw.h"

struct pmv_Movie {
  AVFormatContext* fmt;
  AVCodecContext* dec;
  int stream;
  double timeBase;  // seconds per pts unit of the video stream
  int width, height;
  int frames;
};

static char s_error[512];

static void pmv_SetError(const char* what, const char* path, int code) {
  char reason[128] = "";
  if (code < 0) av_strerror(code, reason, sizeof reason);
  snprintf(s_error, sizeof s_error, "%s: %s%s%s", what, path ? path : "", reason[0] ? ": " : "", reason);
}

const char* pmv_Error() { return s_error; }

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
  pmv_Movie* m = new pmv_Movie{};
  m->fmt = fmt;
  m->dec = dec;
  m->stream = stream;
  m->timeBase = st->time_base.den ? av_q2d(st->time_base) : 0.0;
  m->width = dec->width;
  m->height = dec->height;
  return m;
}

void pmv_Close(pmv_Movie* m) {
  if (!m) return;
  avcodec_free_context(&m->dec);
  avformat_close_input(&m->fmt);
  delete m;
}

void pmv_Size(const pmv_Movie* m, int* w, int* h) {
  if (w) *w = m ? m->width : 0;
  if (h) *h = m ? m->height : 0;
}

int pmv_FramesDecoded(const pmv_Movie* m) { return m ? m->frames : 0; }

// Takes pending key-down and quit events; 1 when one of them stops the movie.
// Other events stay queued for the game.
static int pmv_StopRequested() {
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

// Picture output into the window surface.
struct pmv_Out {
  SDL_Window* win;
  SwsContext* sws;
  int dw, dh;  // target size
  int dx, dy;
};

static void pmv_Show(pmv_Out* o, const AVFrame* f) {
  if (!o->win) return;
  SDL_Surface* surf = SDL_GetWindowSurface(o->win);
  if (!surf) return;
  int dx = o->dx, dy = o->dy, dw = o->dw, dh = o->dh;
  if (dw <= 0 || dh <= 0) { dx = 0; dy = 0; dw = surf->w; dh = surf->h; }
  // Clip the target rectangle to the surface; the scaler writes whole rows.
  if (dx < 0 || dy < 0 || dx + dw > surf->w || dy + dh > surf->h) {
    dx = 0; dy = 0; dw = surf->w; dh = surf->h;
  }
  if (dw <= 0 || dh <= 0) return;
  AVPixelFormat dst;
  switch (surf->format->format) {
    case SDL_PIXELFORMAT_RGB888: case SDL_PIXELFORMAT_ARGB8888: dst = AV_PIX_FMT_BGRA; break;
    case SDL_PIXELFORMAT_BGR888: case SDL_PIXELFORMAT_ABGR8888: dst = AV_PIX_FMT_RGBA; break;
    case SDL_PIXELFORMAT_RGB565: dst = AV_PIX_FMT_RGB565; break;
    default: return;  // an unusual surface: picture not shown
  }
  o->sws = sws_getCachedContext(o->sws, f->width, f->height, (AVPixelFormat)f->format, dw, dh, dst,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!o->sws) return;
  if (SDL_MUSTLOCK(surf)) SDL_LockSurface(surf);
  int bpp = surf->format->BytesPerPixel;
  uint8_t* planes[4] = {(uint8_t*)surf->pixels + (size_t)dy * surf->pitch + (size_t)dx * bpp, nullptr, nullptr, nullptr};
  int strides[4] = {surf->pitch, 0, 0, 0};
  sws_scale(o->sws, f->data, f->linesize, 0, f->height, planes, strides);
  if (SDL_MUSTLOCK(surf)) SDL_UnlockSurface(surf);
  SDL_UpdateWindowSurface(o->win);
}

int pmv_Run(pmv_Movie* m, int show, int x, int y, int w, int h) {
  if (!m) {
    pmv_SetError("no movie open", nullptr, 0);
    return PMV_FAILED;
  }
  m->frames = 0;
  av_seek_frame(m->fmt, m->stream, 0, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(m->dec);
  pmv_Out out{};
  // Headless runs decode and discard at the same pace.
  if (show && pw_HasWindow() && !pw_IsHeadless()) out.win = (SDL_Window*)pw_NativeWindow();
  out.dx = x; out.dy = y; out.dw = w; out.dh = h;

  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int result = PMV_ENDED;
  if (!pkt || !frame) {
    pmv_SetError("out of memory playing movie", nullptr, 0);
    result = PMV_FAILED;
  }
  const uint64_t start = os_PerfCounter();
  const double freq = (double)os_PerfFrequency();
  double firstPts = -1.0;
  double lastShown = 0.0;
  int draining = 0, done = result == PMV_FAILED;
  while (!done) {
    if (pmv_StopRequested()) { result = PMV_STOPPED; break; }
    int rc = 0;
    if (!draining) {
      rc = av_read_frame(m->fmt, pkt);
      if (rc < 0) {
        draining = 1;
        avcodec_send_packet(m->dec, nullptr);
      } else {
        if (pkt->stream_index == m->stream) rc = avcodec_send_packet(m->dec, pkt);
        av_packet_unref(pkt);
        // A damaged packet is skipped, as players do; the next picture resyncs.
        (void)rc;
      }
    }
    for (;;) {
      rc = avcodec_receive_frame(m->dec, frame);
      if (rc == AVERROR(EAGAIN)) break;
      if (rc < 0) { done = 1; break; }  // end of stream (or a decoder that gave up)
      // Presentation time in seconds from the first picture.
      int64_t pts = frame->best_effort_timestamp;
      double t;
      if (pts != AV_NOPTS_VALUE && m->timeBase > 0.0) {
        double s = pts * m->timeBase;
        if (firstPts < 0.0) firstPts = s;
        t = s - firstPts;
      } else {
        double fps = av_q2d(m->fmt->streams[m->stream]->avg_frame_rate);
        t = lastShown + (fps > 0.0 ? 1.0 / fps : 0.04);
      }
      if (t < lastShown) t = lastShown;
      if (t > lastShown + 10.0) t = lastShown + 10.0;  // broken times never stall the player
      lastShown = t;
      // Wait until the picture is due, still watching for the stop keys.
      for (;;) {
        double now = (double)(os_PerfCounter() - start) / freq;
        if (now >= t) break;
        if (pmv_StopRequested()) { result = PMV_STOPPED; done = 1; break; }
        double left = (t - now) * 1000.0;
        os_Sleep(left > 10.0 ? 10 : (uint32_t)left + 1);
      }
      if (done) break;
      pmv_Show(&out, frame);
      m->frames++;
      av_frame_unref(frame);
    }
  }
  if (result == PMV_ENDED && m->frames == 0) {
    snprintf(s_error, sizeof s_error, "movie has no decodable pictures");
    result = PMV_FAILED;
  }
  sws_freeContext(out.sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  return result;
}
