#include "movie_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

static int movie_Encode(AVCodecContext* enc, AVFrame* frame, AVPacket* pkt, AVFormatContext* fmt, AVStream* st) {
  int rc = avcodec_send_frame(enc, frame);
  if (rc < 0) return 0;
  for (;;) {
    rc = avcodec_receive_packet(enc, pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return 1;
    if (rc < 0) return 0;
    av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) return 0;
  }
}

int movie_Make(const char* path, int frames, int fps, int w, int h) {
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
    enc->width = w;
    enc->height = h;
    enc->time_base = AVRational{1, fps};
    enc->framerate = AVRational{fps, 1};
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->gop_size = 6;
    enc->max_b_frames = 0;
    enc->bit_rate = 400000;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ok = avcodec_open2(enc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, enc) >= 0;
    st->time_base = enc->time_base;
  }
  if (ok) ok = avio_open(&fmt->pb, path, AVIO_FLAG_WRITE) >= 0;
  int opened = ok;
  if (ok) ok = avformat_write_header(fmt, nullptr) >= 0;
  if (ok) {
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  for (int i = 0; ok && i < frames; i++) {
    ok = av_frame_make_writable(frame) >= 0;
    if (!ok) break;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) frame->data[0][y * frame->linesize[0] + x] = (uint8_t)(x + y + i * 7);
    for (int y = 0; y < h / 2; y++)
      for (int x = 0; x < w / 2; x++) {
        frame->data[1][y * frame->linesize[1] + x] = (uint8_t)(128 + y + i * 2);
        frame->data[2][y * frame->linesize[2] + x] = (uint8_t)(64 + x + i * 5);
      }
    frame->pts = i;
    ok = movie_Encode(enc, frame, pkt, fmt, st);
  }
  if (ok) ok = movie_Encode(enc, nullptr, pkt, fmt, st);
  if (ok) ok = av_write_trailer(fmt) >= 0;
  if (opened) avio_closep(&fmt->pb);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(fmt);
  return ok;
}
