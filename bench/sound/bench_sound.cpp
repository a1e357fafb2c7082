// Mixing cost of 48 voices per second of 44.1 kHz stereo audio, next to a
// plain loop that only sums the same 48 sample buffers; and what opening a
// long mp3 track costs as a stream against decoding the same file whole.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pa.h"
#include "sbf_write.h"

namespace {

constexpr int kVoices = 48;
constexpr int kRate = 44100;
constexpr int kBlock = 1024;  // frames per mix call, as the device asks

struct Voices {
  std::vector<std::vector<uint8_t>> images;
  std::vector<std::vector<int16_t>> pcm;
};

Voices MakeVoices(int rate, int channels) {
  Voices v;
  for (int i = 0; i < kVoices; ++i) {
    v.pcm.push_back(sbf_Tone(200.0 + 37.0 * i, 1000, rate, channels, 0.02));
    v.images.push_back(sbf_Wav(v.pcm.back(), channels, rate));
  }
  return v;
}

void MixVoices(benchmark::State& state, int rate, int channels) {
  pa_SetDriver("manual");
  pa_Startup();
  pa_Output* out = pa_OpenOutput(2, 16, kRate);
  Voices v = MakeVoices(rate, channels);
  for (auto& img : v.images) {
    pa_Sample* s = pa_AllocSample(out);
    pa_SetSampleFile(s, ".wav", img.data(), img.size());
    pa_SetSampleLoopCount(s, 0);
    pa_SetSamplePan(s, 40);
    pa_SetSampleVolume(s, 100);
    pa_StartSample(s);
  }
  std::vector<int16_t> buf(kBlock * 2);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kBlock) pa_Mix(buf.data(), kBlock);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kRate);
  state.SetLabel("one second, 48 voices");
  pa_Shutdown();
}

void BM_Mix48SameRate(benchmark::State& state) { MixVoices(state, kRate, 2); }
void BM_Mix48Resampled(benchmark::State& state) { MixVoices(state, 22050, 1); }

// The floor: sum 48 stereo buffers of the device rate with clipping, no
// volume, pan, looping or format handling.
void BM_PlainSum48(benchmark::State& state) {
  Voices v = MakeVoices(kRate, 2);
  std::vector<int32_t> acc(kBlock * 2);
  std::vector<int16_t> buf(kBlock * 2);
  for (auto _ : state) {
    for (int done = 0; done + kBlock <= kRate; done += kBlock) {
      std::fill(acc.begin(), acc.end(), 0);
      for (const auto& p : v.pcm) {
        const int16_t* src = p.data() + (size_t)done * 2;
        for (int i = 0; i < kBlock * 2; ++i) acc[i] += src[i];
      }
      for (int i = 0; i < kBlock * 2; ++i)
        buf[i] = (int16_t)(acc[i] < -32768 ? -32768 : acc[i] > 32767 ? 32767 : acc[i]);
      benchmark::DoNotOptimize(buf.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRate);
  state.SetLabel("one second, 48 buffers");
}

std::string g_mp3_dir, g_mp3_path;

void RemoveLongMp3() {
  if (!g_mp3_path.empty()) unlink(g_mp3_path.c_str());
  if (!g_mp3_dir.empty()) rmdir(g_mp3_dir.c_str());
}

// A four-minute stereo track at 128 kbit/s, encoded once with lame into a
// private temp folder that goes at exit; empty when lame is not installed.
const std::string& LongMp3() {
  std::string& path = g_mp3_path;
  static bool made;
  if (made) return path;
  made = true;
  char tmpl[] = "/tmp/bench_sound_XXXXXX";
  if (!mkdtemp(tmpl)) return path;
  g_mp3_dir = tmpl;
  atexit(RemoveLongMp3);
  std::string dir = tmpl, wav = dir + "/long.wav", mp3 = dir + "/long.mp3";
  std::vector<uint8_t> img = sbf_Wav(sbf_Chord({220.0, 277.18, 329.63}, 240000, kRate, 2, 0.5), 2, kRate);
  FILE* f = fopen(wav.c_str(), "wb");
  bool ok = f && fwrite(img.data(), 1, img.size(), f) == img.size();
  if (f) ok = fclose(f) == 0 && ok;
  std::string cmd = "lame --quiet -q 9 -b 128 '" + wav + "' '" + mp3 + "' </dev/null >/dev/null 2>&1";
  if (ok && system(cmd.c_str()) == 0 && access(mp3.c_str(), R_OK) == 0) path = mp3;
  unlink(wav.c_str());
  return path;
}

// The long track and a hand-driven output for it; null (the benchmark
// skipped) when lame is not installed.
pa_Output* Mp3Bench(benchmark::State& state, std::string* mp3) {
  *mp3 = LongMp3();
  if (mp3->empty()) {
    state.SkipWithError("lame is not installed");
    return nullptr;
  }
  pa_SetDriver("manual");
  pa_Startup();
  return pa_OpenOutput(2, 16, kRate);
}

// Opening the track as a stream: a scan of its frame headers and the first
// window of PCM.
void BM_OpenMp3Stream(benchmark::State& state) {
  std::string mp3;
  pa_Output* out = Mp3Bench(state, &mp3);
  if (!out) return;
  for (auto _ : state) {
    pa_Sample* st = pa_OpenStream(out, mp3.c_str());
    benchmark::DoNotOptimize(st);
    pa_CloseStream(st);
  }
  state.SetLabel("four minutes, 128 kbit/s");
  pa_Shutdown();
}

// The same file read and decoded whole, as every stream was before.
void BM_DecodeMp3Whole(benchmark::State& state) {
  std::string mp3;
  pa_Output* out = Mp3Bench(state, &mp3);
  if (!out) return;
  pa_Sample* s = pa_AllocSample(out);
  for (auto _ : state) {
    std::vector<uint8_t> img;
    FILE* f = fopen(mp3.c_str(), "rb");
    uint8_t buf[65536];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof(buf), f)) > 0) img.insert(img.end(), buf, buf + n);
    if (f) fclose(f);
    benchmark::DoNotOptimize(pa_SetSampleFile(s, ".mp3", img.data(), img.size()));
    pa_InitSample(s);
  }
  state.SetLabel("four minutes, 128 kbit/s");
  pa_Shutdown();
}

// Mixing one second of the track as a stream, decode included.
void BM_MixMp3Stream(benchmark::State& state) {
  std::string mp3;
  pa_Output* out = Mp3Bench(state, &mp3);
  if (!out) return;
  pa_Sample* st = pa_OpenStream(out, mp3.c_str());
  pa_SetSampleLoopCount(st, 0);
  pa_StartSample(st);
  std::vector<int16_t> buf(kBlock * 2);
  for (auto _ : state) {
    for (int done = 0; done < kRate; done += kBlock) pa_Mix(buf.data(), kBlock);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(state.iterations() * kRate);
  state.SetLabel("one second of one stream");
  pa_Shutdown();
}

}  // namespace

BENCHMARK(BM_OpenMp3Stream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMp3Whole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixMp3Stream)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix48SameRate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix48Resampled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSum48)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
