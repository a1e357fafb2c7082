#include "sbf_write.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
void app32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

// Short attack and release so that generated tones start and end without a click.
double envelope(int i, int n, int rate) {
  int ramp = rate / 200;
  if (ramp < 1) ramp = 1;
  if (i < ramp) return (double)i / ramp;
  if (n - 1 - i < ramp) return (double)(n - 1 - i) / ramp;
  return 1.0;
}

}  // namespace

std::vector<uint8_t> sbf_Build(const std::string& bank_name, const std::vector<sbf_Item>& items) {
  if (bank_name.size() >= 50) return {};
  for (const auto& it : items) {
    if (it.name.size() >= 50) return {};
    if (it.kind == 1 && it.images.size() != 1) return {};
    if (it.kind != 1 && it.kind != 2) return {};
  }
  size_t table = 324 + 64 * items.size();
  std::vector<uint8_t> b(table, 0);
  memcpy(b.data(), bank_name.c_str(), bank_name.size());
  put32(b, 308, (uint32_t)items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    const sbf_Item& it = items[k];
    size_t e = 324 + 64 * k;
    put32(b, e, (uint32_t)b.size());
    memcpy(&b[e + 4], it.name.c_str(), it.name.size());
    b[e + 54] = (uint8_t)it.kind;
    if (it.kind == 1) {
      const sbf_Image& im = it.images[0];
      b.push_back(im.format);
      b.insert(b.end(), 3, 0);
      app32(b, (uint32_t)im.bytes.size());
      app32(b, 0);
      b.insert(b.end(), im.bytes.begin(), im.bytes.end());
    } else {
      uint32_t total = 12 * (uint32_t)it.images.size();
      for (const auto& im : it.images) total += (uint32_t)im.bytes.size();
      app32(b, (uint32_t)it.images.size());
      app32(b, 0);
      app32(b, total);
      for (const auto& im : it.images) {
        b.push_back(im.format);
        b.insert(b.end(), 3, 0);
        app32(b, (uint32_t)im.bytes.size());
        app32(b, 0);
      }
      for (const auto& im : it.images) b.insert(b.end(), im.bytes.begin(), im.bytes.end());
    }
  }
  return b;
}

int sbf_Write(const std::string& path, const std::string& bank_name,
              const std::vector<sbf_Item>& items) {
  std::vector<uint8_t> b = sbf_Build(bank_name, items);
  if (b.empty()) return -1;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return -1;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  ok = fclose(f) == 0 && ok;
  return ok ? 0 : -1;
}

std::vector<uint8_t> sbf_Wav(const std::vector<int16_t>& pcm, int channels, int rate) {
  uint32_t data = (uint32_t)pcm.size() * 2;
  std::vector<uint8_t> w(44 + (size_t)data, 0);
  memcpy(&w[0], "RIFF", 4);
  put32(w, 4, 36 + data);
  memcpy(&w[8], "WAVEfmt ", 8);
  put32(w, 16, 16);
  put32(w, 20, 1u | (uint32_t)channels << 16);  // PCM, channel count
  put32(w, 24, (uint32_t)rate);
  put32(w, 28, (uint32_t)(rate * channels * 2));
  put32(w, 32, (uint32_t)(channels * 2) | 16u << 16);  // block align, bits
  memcpy(&w[36], "data", 4);
  put32(w, 40, data);
  for (size_t i = 0; i < pcm.size(); ++i) {
    w[44 + 2 * i] = (uint8_t)pcm[i];
    w[45 + 2 * i] = (uint8_t)((uint16_t)pcm[i] >> 8);
  }
  return w;
}

std::vector<int16_t> sbf_Chord(const std::vector<double>& hz, int ms, int rate, int channels,
                               double amplitude) {
  int n = (int)((int64_t)ms * rate / 1000);
  std::vector<int16_t> out((size_t)n * channels);
  double per = hz.empty() ? 0 : amplitude / (double)hz.size();
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (double f : hz) v += per * std::sin(2 * M_PI * f * i / rate);
    v *= envelope(i, n, rate) * 32767.0;
    for (int c = 0; c < channels; ++c) out[(size_t)i * channels + c] = (int16_t)std::lround(v);
  }
  return out;
}

std::vector<int16_t> sbf_Tone(double hz, int ms, int rate, int channels, double amplitude) {
  return sbf_Chord({hz}, ms, rate, channels, amplitude);
}

std::vector<int16_t> sbf_Noise(int ms, int rate, int channels, double amplitude, uint32_t seed) {
  int n = (int)((int64_t)ms * rate / 1000);
  std::vector<int16_t> out((size_t)n * channels);
  uint32_t x = seed ? seed : 1;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    double v = ((double)(x & 0xFFFF) / 32767.5 - 1.0) * amplitude * envelope(i, n, rate) * 32767.0;
    for (int c = 0; c < channels; ++c) out[(size_t)i * channels + c] = (int16_t)std::lround(v);
  }
  return out;
}

int sbf_WriteDemoBanks(const std::string& dir) {
  auto wav = [](std::vector<int16_t> pcm, int ch, int rate) {
    return sbf_Image{SBF_WAVE, sbf_Wav(pcm, ch, rate)};
  };
  std::vector<sbf_Item> sys;
  sys.push_back({"click", 1, {wav(sbf_Tone(1000, 40, 22050, 1, 0.5), 1, 22050)}});
  sys.push_back({"beep", 1, {wav(sbf_Tone(440, 300, 44100, 2, 0.5), 2, 44100)}});
  sys.push_back({"noise", 1, {wav(sbf_Noise(400, 22050, 1, 0.3, 7), 1, 22050)}});
  sys.push_back({"chord_major", 1, {wav(sbf_Chord({261.63, 329.63, 392.0}, 700, 44100, 2, 0.6), 2, 44100)}});
  sys.push_back({"chord_minor", 1, {wav(sbf_Chord({220.0, 261.63, 329.63}, 700, 44100, 2, 0.6), 2, 44100)}});
  sys.push_back({"chime", 2,
                 {wav(sbf_Tone(523.25, 200, 22050, 1, 0.5), 1, 22050),
                  wav(sbf_Tone(659.25, 200, 22050, 1, 0.5), 1, 22050),
                  wav(sbf_Tone(783.99, 200, 22050, 1, 0.5), 1, 22050)}});
  std::vector<sbf_Item> ui;
  ui.push_back({"button_ok", 1, {wav(sbf_Chord({880, 1320}, 120, 22050, 1, 0.5), 1, 22050)}});
  ui.push_back({"button_cancel", 1, {wav(sbf_Chord({330, 440}, 120, 22050, 1, 0.5), 1, 22050)}});
  ui.push_back({"wind", 1, {wav(sbf_Noise(1500, 22050, 2, 0.15, 99), 2, 22050)}});
  if (sbf_Write(dir + "/system.sbf", "system", sys) != 0) return -1;
  if (sbf_Write(dir + "/interface.sbf", "interface", ui) != 0) return -1;
  return 0;
}
