/*
 * Synthesizes test movies through FFmpeg and injects key presses through SDL. Each generated
 * picture or block of tone samples fills a reused frame, goes through its encoder, and the
 * resulting packets are written to one shared muxer. The order is fixed: encoders are opened
 * before the header is written, frames follow in time order, then both encoders are drained before
 * the trailer. An ok flag carries the first failure past the remaining steps to a common cleanup.
 */
#include "movie_maker.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

// Sends one frame and writes every packet the encoder has ready. A null frame starts draining,
// which ends with AVERROR_EOF; EAGAIN just means more input is needed, so both count as success.
int Encode(AVCodecContext* enc, AVFrame* frame, AVPacket* pkt, AVFormatContext* fmt, AVStream* st) {
  int rc = avcodec_send_frame(enc, frame);
  if (rc < 0) return 0;
  for (;;) {
    rc = avcodec_receive_packet(enc, pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 1;
    if (rc < 0) return 0;
    // Encoders stamp packets in their own time base, but writing the header may change the
    // stream's, so the conversion happens per packet.
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    // The muxer takes over the packet's reference and leaves pkt blank, which lets both encoders
    // share it.
    if (av_interleaved_write_frame(fmt, pkt) < 0) return 0;
  }
}

uint8_t Clamp(double v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

void FillPicture(AVFrame* frame, const movie_Desc& s, int i) {
  if (s.solid) {
    // Studio-range BT.601, what the decoder's converter assumes.
    double r = s.r / 255.0, g = s.g / 255.0, b = s.b / 255.0;
    // Pure red (255, 0, 0) gives y = 16 + 65.5 = 81, u = 128 - 37.8 = 90 and v = 128 + 112 = 240.
    uint8_t y = Clamp(16 + 219 * (0.299 * r + 0.587 * g + 0.114 * b));
    uint8_t u = Clamp(128 + 224 * (-0.168736 * r - 0.331264 * g + 0.5 * b));
    uint8_t v = Clamp(128 + 224 * (0.5 * r - 0.418688 * g - 0.081312 * b));
    for (int yy = 0; yy < s.h; yy++)
      for (int x = 0; x < s.w; x++) frame->data[0][yy * frame->linesize[0] + x] = y;
    // 4:2:0 chroma planes have half the width and height; linesize may exceed the width because of
    // padding.
    for (int yy = 0; yy < s.h / 2; yy++)
      for (int x = 0; x < s.w / 2; x++) {
        frame->data[1][yy * frame->linesize[1] + x] = u;
        frame->data[2][yy * frame->linesize[2] + x] = v;
      }
    return;
  }
  // The cast wraps modulo 256, so a sum of 278 is stored as 22. The i terms shift the pattern from
  // picture to picture.
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++) frame->data[0][y * frame->linesize[0] + x] = (uint8_t)(x + y + i * 7);
  for (int y = 0; y < s.h / 2; y++)
    for (int x = 0; x < s.w / 2; x++) {
      frame->data[1][y * frame->linesize[1] + x] = (uint8_t)(128 + y + i * 2);
      frame->data[2][y * frame->linesize[2] + x] = (uint8_t)(64 + x + i * 5);
    }
}

}  // namespace

int movie_Make(const char* path, const movie_Desc& s) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mpeg", path) < 0 || !fmt) return 0;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  AVStream* st = codec ? avformat_new_stream(fmt, nullptr) : nullptr;
  AVCodecContext* enc = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  int ok = st && enc && frame && pkt;
  if (ok) {
    enc->width = s.w;
    enc->height = s.h;
    enc->time_base = AVRational{1, s.fps};
    enc->framerate = AVRational{s.fps, 1};
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->gop_size = 6;
    enc->max_b_frames = 0;
    enc->bit_rate = 400000;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
    st->time_base = enc->time_base;
  }

  // The sound track.
  AVStream* ast = nullptr;
  AVCodecContext* aenc = nullptr;
  AVFrame* aframe = nullptr;
  if (ok && s.tone_hz > 0) {
    const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    ast = acodec ? avformat_new_stream(fmt, nullptr) : nullptr;
    aenc = acodec ? avcodec_alloc_context3(acodec) : nullptr;
    aframe = av_frame_alloc();
    ok = ast && aenc && aframe;
    if (ok) {
      aenc->sample_fmt = AV_SAMPLE_FMT_S16;
      aenc->sample_rate = s.sound_rate;
      av_channel_layout_default(&aenc->ch_layout, s.sound_channels);
      aenc->bit_rate = 192000;
      aenc->time_base = AVRational{1, s.sound_rate};
      ok = avcodec_open2(aenc, acodec, nullptr) >= 0 && avcodec_parameters_from_context(ast->codecpar, aenc) >= 0;
      ast->time_base = aenc->time_base;
    }
  }

  if (ok) ok = avio_open(&fmt->pb, path, AVIO_FLAG_WRITE) >= 0;
  // Remembered apart from ok, so a later failure still closes the file.
  int opened = ok;
  if (ok) ok = avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = s.w;
    frame->height = s.h;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  int64_t soundTotal = 0, soundDone = 0, soundStart = 0;
  if (ok && aenc) {
    int ms = s.sound_ms > 0 ? s.sound_ms : s.frames * 1000 / s.fps;
    // With the defaults, 10 pictures at 25 fps last 400 ms, or 17640 samples.
    soundTotal = (int64_t)s.sound_rate * ms / 1000;
    soundStart = (int64_t)s.sound_rate * s.sound_start_ms / 1000;
    aframe->format = AV_SAMPLE_FMT_S16;
    aframe->sample_rate = s.sound_rate;
    // The encoder sets frame_size when it is opened, so this must come after avcodec_open2.
    aframe->nb_samples = aenc->frame_size;
    ok = av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout) >= 0 && av_frame_get_buffer(aframe, 0) >= 0;
  }
  // One encoder frame of the tone (silence past its end).
  auto soundFrame = [&]() {
    // The encoder may still hold a reference to the previous buffer; this copies it if so, before
    // the samples are overwritten.
    if (av_frame_make_writable(aframe) < 0) return 0;
    int16_t* p = (int16_t*)aframe->data[0];
    for (int k = 0; k < aframe->nb_samples; k++) {
      // Counting from the track's start keeps the sine's phase continuous across frames.
      int64_t n = soundDone + k;
      double v = n < soundTotal ? s.amplitude * std::sin(2.0 * M_PI * s.tone_hz * (double)n / s.sound_rate) : 0.0;
      for (int c = 0; c < s.sound_channels; c++) p[k * s.sound_channels + c] = (int16_t)std::lround(v * 32767);
    }
    aframe->pts = soundStart + soundDone;
    // Advances by whole frames, so it can pass soundTotal: 17640 samples take 16 frames of 1152,
    // the last ending in 792 silent samples.
    soundDone += aframe->nb_samples;
    return Encode(aenc, aframe, pkt, fmt, ast);
  };
  // Pictures and sound alternate in time order, as a muxer expects them.
  for (int i = 0; ok && i < s.frames; i++) {
    double until = (double)(i + 1) / s.fps;
    // Writes sound that starts before this picture ends. At 25 fps and 44100 Hz, picture 0 covers
    // 1764 samples, so two 1152-sample frames precede it.
    while (ok && aenc && soundDone < soundTotal && (double)(soundStart + soundDone) / s.sound_rate < until)
      ok = soundFrame();
    if (!ok) break;
    ok = av_frame_make_writable(frame) >= 0;
    if (!ok) break;
    FillPicture(frame, s, i);
    frame->pts = i;
    ok = Encode(enc, frame, pkt, fmt, st);
  }
  while (ok && aenc && soundDone < soundTotal) ok = soundFrame();
  // Null frames flush packets the encoders still hold; this must precede the trailer.
  if (ok) ok = Encode(enc, nullptr, pkt, fmt, st);
  if (ok && aenc) ok = Encode(aenc, nullptr, pkt, fmt, ast);
  if (ok) ok = av_write_trailer(fmt) >= 0;
  if (opened) avio_closep(&fmt->pb);
  // These free calls accept pointers that are still null, so a silent movie or an early failure
  // takes the same path.
  av_frame_free(&aframe);
  avcodec_free_context(&aenc);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(fmt);
  return ok;
}

// Unset fields keep their defaults; tone_hz stays 0, so no audio stream is created.
int movie_Make(const char* path, int frames, int fps, int w, int h) {
  movie_Desc s;
  s.frames = frames;
  s.fps = fps;
  s.w = w;
  s.h = h;
  return movie_Make(path, s);
}

void movie_PushKey(int sdl_key, int sdl_scancode) {
  SDL_Event ev{};
  ev.type = SDL_KEYDOWN;
  ev.key.state = SDL_PRESSED;
  ev.key.keysym.sym = sdl_key;
  ev.key.keysym.scancode = static_cast<SDL_Scancode>(sdl_scancode);
  // SDL copies the event into its queue, so a local variable suffices. Only the press is queued,
  // with no matching release.
  SDL_PushEvent(&ev);
}
