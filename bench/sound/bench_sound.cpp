// Mixing cost of 48 voices per second of 44.1 kHz stereo audio, next to a
// plain loop that only sums the same 48 sample buffers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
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

}  // namespace

BENCHMARK(BM_Mix48SameRate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix48Resampled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSum48)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
