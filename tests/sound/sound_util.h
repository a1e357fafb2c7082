// Shared helpers of the sound tests: a private temp folder per test, banks
// written with the bank writer, and measurements of mixed output.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "pa.h"
#include "sbf_write.h"

inline std::string su_TempDir() {
  char tmpl[] = "/tmp/sound_test_XXXXXX";
  const char* d = mkdtemp(tmpl);
  return d ? std::string(d) : std::string("/tmp");
}

// Mixes `frames` stereo frames and returns them.
inline std::vector<int16_t> su_Mix(int frames) {
  int ch = pa_DeviceChannels() ? pa_DeviceChannels() : 2;
  std::vector<int16_t> out((size_t)frames * ch);
  pa_Mix(out.data(), frames);
  return out;
}

// Root mean square of one channel (-1: all channels) of interleaved frames.
inline double su_Rms(const std::vector<int16_t>& s, int channels, int channel) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (channel >= 0 && (int)(i % channels) != channel) continue;
    sum += (double)s[i] * s[i];
    n++;
  }
  return n ? std::sqrt(sum / (double)n) : 0;
}

inline sbf_Image su_ToneImage(double hz, int ms, int rate = 44100, int ch = 2, double amp = 0.5) {
  return sbf_Image{SBF_WAVE, sbf_Wav(sbf_Tone(hz, ms, rate, ch, amp), ch, rate)};
}

// A constant (DC) signal: every frame has the same value, so the mixer's
// gains can be read off exactly.
inline std::vector<uint8_t> su_DcWav(int16_t value, int frames, int rate = 44100, int ch = 2) {
  return sbf_Wav(std::vector<int16_t>((size_t)frames * ch, value), ch, rate);
}
