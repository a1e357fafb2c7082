// Mixing cost of 48 voices per second of 44.1 kHz stereo audio, next to a
// plain loop that sums the same 48 buffers at the same volume and pan (the
// two in turn in one run, with their ratio printed at the end); and
// what opening a long mp3 track costs as a stream against decoding the same
// file whole.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_side.h"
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

// The mixer with the voices started: endless, pan 40, volume 100.
void StartVoices(const Voices& v) {
  pa_SetDriver("manual");
  pa_Startup();
  pa_Output* out = pa_OpenOutput(2, 16, kRate);
  for (auto& img : v.images) {
    pa_Sample* s = pa_AllocSample(out);
    pa_SetSampleFile(s, ".wav", img.data(), img.size());
    pa_SetSampleLoopCount(s, 0);
    pa_SetSamplePan(s, 40);
    pa_SetSampleVolume(s, 100);
    pa_StartSample(s);
  }
}

void MixVoices(benchmark::State& state, int rate, int channels) {
  Voices v = MakeVoices(rate, channels);
  StartVoices(v);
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

// The reference: the same 48 stereo voices at the device rate, each at its
// volume and pan as Q16 gains (as the mixer forms them: volume 100 at master
// 127, pan 40) and looping at its end, summed and clipped in the same 44
// blocks per second; without the mixer's handles, states, format and rate
// handling or lock.
struct PlainSum {
  const Voices& v;
  int gl, gr;
  std::vector<size_t> pos;
  std::vector<int32_t> acc;
  explicit PlainSum(const Voices& voices) : v(voices), pos(voices.pcm.size(), 0), acc(kBlock * 2) {
    const double volume = 100.0 * 127.0 / (127.0 * 127.0);
    const double pan = 40.0;
    const double l = std::min(1.0, (127.0 - pan) / 63.5), r = std::min(1.0, pan / 63.5);
    gl = (int)(volume * l * 65536.0);
    gr = (int)(volume * r * 65536.0);
  }
  void Block(int16_t* buf) {
    std::fill(acc.begin(), acc.end(), 0);
    for (size_t k = 0; k < v.pcm.size(); ++k) {
      const std::vector<int16_t>& p = v.pcm[k];
      const size_t frames = p.size() / 2;
      for (int i = 0; i < kBlock;) {
        if (pos[k] >= frames) pos[k] = 0;
        int run = (int)std::min<size_t>((size_t)(kBlock - i), frames - pos[k]);
        const int16_t* src = p.data() + pos[k] * 2;
        int32_t* a = acc.data() + 2 * i;
        for (int j = 0; j < run; ++j) {
          a[2 * j] += (src[2 * j] * gl) >> 16;
          a[2 * j + 1] += (src[2 * j + 1] * gr) >> 16;
        }
        pos[k] += (size_t)run;
        i += run;
      }
    }
    for (int i = 0; i < kBlock * 2; ++i)
      buf[i] = (int16_t)(acc[i] < -32768 ? -32768 : acc[i] > 32767 ? 32767 : acc[i]);
  }
};

// The mixer and the plain sum side by side in one run: one second of each in
// turn, which goes first swapping every iteration, so that both see the same
// load of a shared machine; the ratio of the median seconds is printed at
// the end.
double g_mix_s, g_plain_s;

void BM_Mix48SideBySide(benchmark::State& state) {
  Voices v = MakeVoices(kRate, 2);
  // The reference must give the mixer's samples, or it measures other work.
  {
    StartVoices(v);
    PlainSum check(v);
    std::vector<int16_t> a(kBlock * 2), b(kBlock * 2);
    bool same = true;
    for (int done = 0; done < 2 * kRate && same; done += kBlock) {
      pa_Mix(a.data(), kBlock);
      check.Block(b.data());
      same = a == b;
    }
    pa_Shutdown();
    if (!same) {
      state.SkipWithError("the plain sum differs from the mixer's output");
      return;
    }
  }
  StartVoices(v);
  PlainSum sum(v);
  std::vector<int16_t> buf(kBlock * 2);
  auto mixer = [&] {
    const double t0 = bench_Now();
    for (int done = 0; done < kRate; done += kBlock) pa_Mix(buf.data(), kBlock);
    benchmark::DoNotOptimize(buf.data());
    return bench_Now() - t0;
  };
  auto plain = [&] {
    const double t0 = bench_Now();
    for (int done = 0; done < kRate; done += kBlock) {
      sum.Block(buf.data());
      benchmark::DoNotOptimize(buf.data());
    }
    return bench_Now() - t0;
  };
  double mix_s = 0, plain_s = 0;
  bench_Alternate(state, 3, mixer, plain, &mix_s, &plain_s);
  pa_Shutdown();
  g_mix_s = mix_s;
  g_plain_s = plain_s;
  state.SetItemsProcessed(state.iterations() * kRate * 2);
  state.counters["mixer_us"] = mix_s * 1e6;
  state.counters["plain_us"] = plain_s * 1e6;
  state.counters["ratio"] = plain_s > 0 ? mix_s / plain_s : 0;
  state.SetLabel("one second each, 48 voices, volume and pan");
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

// Each runs a while unmeasured first, so caches, the page faults of the
// first buffers and the decoder's start-up are not in the result.
constexpr double kWarmUp = 0.3;
BENCHMARK(BM_OpenMp3Stream)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_DecodeMp3Whole)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_MixMp3Stream)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Mix48SameRate)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Mix48Resampled)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);
BENCHMARK(BM_Mix48SideBySide)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_mix_s > 0 && g_plain_s > 0)
    printf("side by side: mixer %.0f us, plain sum %.0f us per second of 48 voices (medians): "
           "the mixer takes %.2fx the time\n",
           g_mix_s * 1e6, g_plain_s * 1e6, g_mix_s / g_plain_s);
  benchmark::Shutdown();
  return 0;
}
