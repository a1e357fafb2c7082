/*
 * Synthesises simple sounds, wraps them as WAVE images and packs them into bank files, including
 * the whole set of demo banks. Samples from sbf_Chord, sbf_Tone or sbf_Noise go through sbf_Wav
 * into an image, images are grouped into named items, and sbf_Build lays the items out in memory
 * before sbf_Write stores them. sbf_WriteDemoBanks writes two banks itself and then calls the
 * other demo writers in turn, stopping at the first failure. Nothing is shared between the calls,
 * and the noise comes from fixed seeds, so a run gives repeatable sounds.
 */
#include "sbf_write.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Overwrites four bytes that must already exist, lowest byte first, whatever the byte order of the
// machine. It fills in table and header fields, while app32 grows the buffer.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
// 300 is appended as 2C 01 00 00.
void app32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

// Short attack and release so that generated tones start and end without a click.
double envelope(int i, int n, int rate) {
  // A ramp lasts 1/200 second, which is 110 samples at 22050 Hz.
  int ramp = rate / 200;
  // At rates below 200 the division gives 0, and without a ramp of at least one sample the clip
  // would not start and end at zero.
  if (ramp < 1) ramp = 1;
  if (i < ramp) return (double)i / ramp;
  // The last sample has n - 1 - i = 0 and so comes out as exactly 0, which lets clips be joined
  // without a jump.
  if (n - 1 - i < ramp) return (double)(n - 1 - i) / ramp;
  return 1.0;
}

}  // namespace

// Lays out a header of 324 bytes, a table of 64 bytes per item, and then the sound data of the
// items in the same order. An empty result means the input was rejected; it cannot be confused
// with a bank without items, which still has its 324 bytes. Names may have at most 49 bytes, which
// keeps a zero behind them in their 50-byte table field. Kind 1 holds exactly one image, kind 2 a
// list of them.
std::vector<uint8_t> sbf_Build(const std::string& bank_name, const std::vector<sbf_Item>& items) {
  if (bank_name.size() >= 50) return {};
  for (const auto& it : items) {
    if (it.name.size() >= 50) return {};
    if (it.kind == 1 && it.images.size() != 1) return {};
    if (it.kind != 1 && it.kind != 2) return {};
  }
  size_t table = 324 + 64 * items.size();
  // The zero fill supplies the name terminators and the header and table bytes that are not set
  // below.
  std::vector<uint8_t> b(table, 0);
  memcpy(b.data(), bank_name.c_str(), bank_name.size());
  put32(b, 308, (uint32_t)items.size());
  for (size_t k = 0; k < items.size(); ++k) {
    const sbf_Item& it = items[k];
    size_t e = 324 + 64 * k;
    // The buffer's current end is where this item's data will start, so the offset must be taken
    // before anything is appended. With two items the first offset is 324 + 128 = 452; if that
    // item holds one image of 1000 bytes, its 12-byte header makes the second offset 1464.
    put32(b, e, (uint32_t)b.size());
    // This pointer into the buffer is used at once, because the appends below may move the
    // storage. The table is otherwise addressed by index for the same reason.
    memcpy(&b[e + 4], it.name.c_str(), it.name.size());
    b[e + 54] = (uint8_t)it.kind;
    if (it.kind == 1) {
      const sbf_Image& im = it.images[0];
      // A single image gets a 12-byte header: the format byte with three zero bytes, the size, and
      // a zero word.
      b.push_back(im.format);
      b.insert(b.end(), 3, 0);
      app32(b, (uint32_t)im.bytes.size());
      app32(b, 0);
      b.insert(b.end(), im.bytes.begin(), im.bytes.end());
    } else {
      // The total covers the image headers and the image bytes but not the 12-byte list header
      // that carries it. Three images of 100 bytes give 36 + 300 = 336.
      uint32_t total = 12 * (uint32_t)it.images.size();
      for (const auto& im : it.images) total += (uint32_t)im.bytes.size();
      app32(b, (uint32_t)it.images.size());
      app32(b, 0);
      app32(b, total);
      // All image headers come before the first image's bytes, so the start of an image follows
      // from the sizes listed ahead of it. Both loops must keep the same order.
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

// Returns 0 on success and -1 if the bank is rejected or the file cannot be opened, written or
// closed. The bank is built before the file is opened, so rejected input does not truncate an
// existing file. The folder must already exist.
int sbf_Write(const std::string& path, const std::string& bank_name,
              const std::vector<sbf_Item>& items) {
  std::vector<uint8_t> b = sbf_Build(bank_name, items);
  if (b.empty()) return -1;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return -1;
  bool ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  // Closing comes first in the expression so that it happens even after a short write, and its own
  // failure counts too.
  ok = fclose(f) == 0 && ok;
  return ok ? 0 : -1;
}

// Expects interleaved samples, so pcm.size() counts the samples of all channels together. The
// channels and rate given here only fill the header and must match those used to generate the
// samples. A mono tone of 40 ms at 22050 Hz has 882 samples, so 1764 data bytes and a file of
// 1808.
std::vector<uint8_t> sbf_Wav(const std::vector<int16_t>& pcm, int channels, int rate) {
  uint32_t data = (uint32_t)pcm.size() * 2;
  std::vector<uint8_t> w(44 + (size_t)data, 0);
  memcpy(&w[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 + data - 8.
  put32(w, 4, 36 + data);
  memcpy(&w[8], "WAVEfmt ", 8);
  put32(w, 16, 16);
  // Two 16-bit fields are written as one word with the first in the low half, so stereo gives
  // 0x00020001.
  put32(w, 20, 1u | (uint32_t)channels << 16);  // PCM, channel count
  put32(w, 24, (uint32_t)rate);
  // Bytes per second: 22050 Hz in mono gives 44100.
  put32(w, 28, (uint32_t)(rate * channels * 2));
  put32(w, 32, (uint32_t)(channels * 2) | 16u << 16);  // block align, bits
  memcpy(&w[36], "data", 4);
  put32(w, 40, data);
  for (size_t i = 0; i < pcm.size(); ++i) {
    // Samples are stored low byte first, so -2 becomes FE FF.
    w[44 + 2 * i] = (uint8_t)pcm[i];
    w[45 + 2 * i] = (uint8_t)((uint16_t)pcm[i] >> 8);
  }
  return w;
}

// Sums sine waves that all sound at once and writes the same value to each channel. The amplitude
// is shared equally among the tones, so the sum stays within it and an amplitude up to 1 fits a
// 16-bit sample.
std::vector<int16_t> sbf_Chord(const std::vector<double>& hz, int ms, int rate, int channels,
                               double amplitude) {
  // The 64-bit product matters for long clips: 60000 ms at 44100 Hz is 2646000000, too large for
  // an int. The division rounds down, so 30 ms at 22050 Hz gives 661 samples.
  int n = (int)((int64_t)ms * rate / 1000);
  std::vector<int16_t> out((size_t)n * channels);
  // Without any tones the result is silence of the requested length, and the division by zero is
  // avoided.
  double per = hz.empty() ? 0 : amplitude / (double)hz.size();
  for (int i = 0; i < n; ++i) {
    double v = 0;
    for (double f : hz) v += per * std::sin(2 * M_PI * f * i / rate);
    v *= envelope(i, n, rate) * 32767.0;
    for (int c = 0; c < channels; ++c) out[(size_t)i * channels + c] = (int16_t)std::lround(v);
  }
  return out;
}

// As the only tone in the chord it gets the full amplitude.
std::vector<int16_t> sbf_Tone(double hz, int ms, int rate, int channels, double amplitude) {
  return sbf_Chord({hz}, ms, rate, channels, amplitude);
}

// Draws samples from a xorshift generator, so the same seed gives the same noise on each run.
std::vector<int16_t> sbf_Noise(int ms, int rate, int channels, double amplitude, uint32_t seed) {
  int n = (int)((int64_t)ms * rate / 1000);
  std::vector<int16_t> out((size_t)n * channels);
  // A zero state would stay zero through all the shifts below, so seed 0 is replaced by 1.
  uint32_t x = seed ? seed : 1;
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // The low 16 bits are mapped to the range -1 to 1: 0 gives -1 and 65535 gives 65535 / 32767.5
    // - 1 = 1.
    double v = ((double)(x & 0xFFFF) / 32767.5 - 1.0) * amplitude * envelope(i, n, rate) * 32767.0;
    for (int c = 0; c < channels; ++c) out[(size_t)i * channels + c] = (int16_t)std::lround(v);
  }
  return out;
}

// The folder must exist beforehand, because the first two banks go straight into it; the writers
// called afterwards create their own subfolders. A failure returns -1 and leaves the banks already
// written in place.
int sbf_WriteDemoBanks(const std::string& dir) {
  // Channel count and rate are passed twice in the calls below, once to the generator and once
  // here for the header, and the two must agree.
  auto wav = [](std::vector<int16_t> pcm, int ch, int rate) {
    return sbf_Image{SBF_WAVE, sbf_Wav(pcm, ch, rate)};
  };
  std::vector<sbf_Item> sys;
  sys.push_back({"click", 1, {wav(sbf_Tone(1000, 40, 22050, 1, 0.5), 1, 22050)}});
  sys.push_back({"beep", 1, {wav(sbf_Tone(440, 300, 44100, 2, 0.5), 2, 44100)}});
  sys.push_back({"noise", 1, {wav(sbf_Noise(400, 22050, 1, 0.3, 7), 1, 22050)}});
  sys.push_back({"chord_major", 1, {wav(sbf_Chord({261.63, 329.63, 392.0}, 700, 44100, 2, 0.6), 2, 44100)}});
  sys.push_back({"chord_minor", 1, {wav(sbf_Chord({220.0, 261.63, 329.63}, 700, 44100, 2, 0.6), 2, 44100)}});
  // Kind 2 keeps the three tones as variations under one name.
  sys.push_back({"chime", 2,
                 {wav(sbf_Tone(523.25, 200, 22050, 1, 0.5), 1, 22050),
                  wav(sbf_Tone(659.25, 200, 22050, 1, 0.5), 1, 22050),
                  wav(sbf_Tone(783.99, 200, 22050, 1, 0.5), 1, 22050)}});
  std::vector<sbf_Item> ui;
  ui.push_back({"button_ok", 1, {wav(sbf_Chord({880, 1320}, 120, 22050, 1, 0.5), 1, 22050)}});
  ui.push_back({"button_cancel", 1, {wav(sbf_Chord({330, 440}, 120, 22050, 1, 0.5), 1, 22050)}});
  ui.push_back({"wind", 1, {wav(sbf_Noise(1500, 22050, 2, 0.15, 99), 2, 22050)}});
  // A finished building's fanfare and a cart rumbling into a building.
  ui.push_back({"NeuesGebaeude_s", 1, {wav(sbf_Chord({392.0, 493.88, 587.33}, 600, 22050, 1, 0.5), 1, 22050)}});
  ui.push_back({"Karrenrumpeln_r", 1, {wav(sbf_Noise(700, 22050, 1, 0.25, 41), 1, 22050)}});
  // A saboteur's blast in the town.
  ui.push_back({"Explosion", 1, {wav(sbf_Noise(900, 22050, 1, 0.8, 43), 1, 22050)}});
  // The herald's calls that come with the messages of works, constructions
  // and carts: a short rising pair of tones each, pitched by its number.
  // The thieves', robbers' and the watch's messages call too.
  for (int n : {4, 5, 7, 8, 17, 18, 19, 27, 34, 46, 49, 50, 55, 56, 57, 58, 59, 60, 74, 75, 76, 77, 78, 81, 82, 84,
                85, 86, 87, 88}) {
    char name[32];
    // The number is padded to two digits, so 4 gives "_NACHRICHTEN_HS_04".
    snprintf(name, sizeof name, "_NACHRICHTEN_HS_%02d", n);
    // Message 4 starts at 346 Hz and message 88 at 682 Hz.
    const double hz = 330.0 + 4.0 * n;
    std::vector<int16_t> call = sbf_Tone(hz, 180, 22050, 1, 0.4);
    // The second tone is half as high again, so 346 Hz is followed by 519 Hz.
    std::vector<int16_t> second = sbf_Tone(hz * 1.5, 260, 22050, 1, 0.4);
    // The samples are joined before the WAVE header is added, so the pair is one image. The
    // envelope brings both tones to zero at the seam, so there is no click.
    call.insert(call.end(), second.begin(), second.end());
    ui.push_back({name, 1, {wav(call, 1, 22050)}});
  }
  if (sbf_Write(dir + "/system.sbf", "system", sys) != 0) return -1;
  if (sbf_Write(dir + "/interface.sbf", "interface", ui) != 0) return -1;
  if (sbf_WriteDemoSoundscape(dir) != 0) return -1;
  if (sbf_WriteDemoCouncil(dir) != 0) return -1;
  if (sbf_WriteDemoTrial(dir) != 0) return -1;
  if (sbf_WriteDemoTutorial(dir) != 0) return -1;
  if (sbf_WriteDemoCeremonies(dir) != 0) return -1;
  return sbf_WriteDemoCombat(dir);
}

// Rain loops near and far by strength, drops, gusts, animals and the market
// crowd: noise bands and short tone figures that tell each sound apart.
int sbf_WriteDemoSoundscape(const std::string& dir) {
  // The error_code form reports a failure through ec instead of throwing, and a folder that
  // already exists is no error.
  std::error_code ec;
  std::filesystem::create_directories(dir + "/natur", ec);
  std::filesystem::create_directories(dir + "/sprache_german", ec);
  if (ec) return -1;
  // Fixes one channel and 22050 Hz for this function, matching what the generators below are asked
  // for.
  auto mono = [](std::vector<int16_t> pcm) { return sbf_Image{SBF_WAVE, sbf_Wav(pcm, 1, 22050)}; };
  auto noise = [&](int ms, double amp, uint32_t seed) { return mono(sbf_Noise(ms, 22050, 1, amp, seed)); };
  auto tone = [&](double hz, int ms, double amp) { return mono(sbf_Tone(hz, ms, 22050, 1, amp)); };
  auto chord = [&](std::vector<double> hz, int ms) { return mono(sbf_Chord(hz, ms, 22050, 1, 0.4)); };

  std::vector<sbf_Item> rain;
  // Near and far differ in amplitude, and the separate seeds keep two loops from being the same
  // noise at another volume.
  rain.push_back({"LeichtNah_l_01", 1, {noise(2000, 0.10, 11)}});
  rain.push_back({"LeichtFern_l_01", 1, {noise(2000, 0.06, 12)}});
  rain.push_back({"MittelNah_l_01", 1, {noise(2000, 0.20, 13)}});
  rain.push_back({"MittelFern_l_01", 1, {noise(2000, 0.12, 14)}});
  rain.push_back({"StarkNah_l_01", 1, {noise(2000, 0.35, 15)}});
  rain.push_back({"StarkFern_l_01", 1, {noise(2000, 0.20, 16)}});
  rain.push_back({"Tropfen_s", 2, {tone(1800, 30, 0.4), tone(2100, 30, 0.4), tone(1500, 30, 0.4)}});
  if (sbf_Write(dir + "/natur/regen.sbf", "regen", rain) != 0) return -1;

  std::vector<sbf_Item> nature;
  nature.push_back({"Boehe_Leicht_s", 1, {noise(1500, 0.10, 21)}});
  nature.push_back({"Boehe_Mittel_s", 1, {noise(1800, 0.20, 22)}});
  nature.push_back({"Boehe_Stark_s", 1, {noise(2200, 0.30, 23)}});
  nature.push_back({"Voegel_s", 2, {chord({2637, 3136}, 250), chord({2349, 2794}, 250)}});
  nature.push_back({"Grillen_l", 1, {chord({4186, 4200}, 600)}});
  nature.push_back({"Gackern_s", 1, {chord({660, 990}, 300)}});
  nature.push_back({"Wiehern_s", 1, {chord({440, 523}, 700)}});
  nature.push_back({"Schnauben_s", 1, {noise(400, 0.3, 24)}});
  nature.push_back({"Bellt_s", 1, {chord({220, 330}, 200)}});
  nature.push_back({"Athmo_Marktplatz_Mono_4Bit", 1, {noise(3000, 0.08, 25)}});
  if (sbf_Write(dir + "/natur/tiere.sbf", "tiere", nature) != 0) return -1;

  // The book that opens, turns a page and closes: a soft thump, a rustle
  // and a lower thump.
  std::filesystem::create_directories(dir + "/objekte", ec);
  if (ec) return -1;
  std::vector<sbf_Item> books;
  books.push_back({"Aufklappen_s", 1, {noise(260, 0.30, 26)}});
  books.push_back({"Umblaettern_s", 1, {noise(420, 0.12, 27)}});
  books.push_back({"Zuklappen_s", 1, {noise(180, 0.40, 28)}});
  // The bank's own name holds the folder with a backslash, while the path on disk uses a forward
  // slash. The two strings are independent, so a rename has to change both.
  if (sbf_Write(dir + "/objekte/buecher.sbf", "objekte\\buecher.sbf", books) != 0) return -1;

  // Worker comments and greetings in every voice: a short figure whose
  // pitch tells the voice (women higher) and the favour (rising = good).
  const char* voices[] = {"_W1", "_W2", "_M1", "_M2", "_M3"};
  // Runs parallel to voices: the same index gives the name suffix and the base pitch, and the loop
  // below counts to 5 for both.
  const double pitch[] = {330, 300, 160, 145, 130};
  const char* favours[] = {"SCHLECHTE_GUNST", "MITTLERE_GUNST", "GUTE_GUNST"};
  // The favour moves the first tone and the variation the second, and both sound together. For a
  // base of 160, favour 0 with variation 0 gives 160 and 200 Hz, and favour 2 gives 198.4 and 200
  // Hz.
  auto line = [&](double base, int favour, int variation) {
    return chord({base * (1.0 + 0.12 * favour), base * (1.25 + 0.05 * variation)}, 250);
  };
  std::vector<sbf_Item> command, click, noises, greeting;
  for (int v = 0; v < 5; ++v) {
    for (int f = 0; f < 3; ++f) {
      command.push_back({std::string(favours[f]) + voices[v], 2, {line(pitch[v], f, 0), line(pitch[v], f, 1)}});
      // Greetings use the same favour names as the commands but with a leading underscore, and
      // carry four variations instead of two.
      sbf_Item g{std::string("_") + favours[f] + voices[v], 2, {}};
      for (int k = 0; k < 4; ++k) g.images.push_back(line(pitch[v], f, k));
      greeting.push_back(g);
    }
    // Clicks have no favour in their name, so the middle one, index 1, sets their pitch.
    click.push_back({std::string("_ARBEITER_KOMMENTARE_KLICK") + voices[v], 2,
                     {line(pitch[v], 1, 0), line(pitch[v], 1, 2)}});
    // The names are the same as in the click bank. That works because these items go into a bank
    // of their own.
    noises.push_back({std::string("_ARBEITER_KOMMENTARE_KLICK") + voices[v], 1, {noise(200, 0.2, 30 + v)}});
  }
  const std::string lang = dir + "/sprache_german/";
  if (sbf_Write(lang + "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", "befehl_handwerk", command) != 0) return -1;
  if (sbf_Write(lang + "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", "klick_handwerk", click) != 0) return -1;
  if (sbf_Write(lang + "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf", "geraeusche", noises) != 0) return -1;
  if (sbf_Write(lang + "BEGRUESSUNG_WIRTSHAUS.sbf", "gruss_wirtshaus", greeting) != 0) return -1;
  return 0;
}

// The fight's sounds: the blows and misses of each weapon family, shots,
// fuse and blast, and the general cries and falls. A combat finds its banks
// by the names they carry, which are the paths it asks for.
int sbf_WriteDemoCombat(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir + "/kampf", ec);
  if (ec) return -1;
  auto mono = [](std::vector<int16_t> pcm) { return sbf_Image{SBF_WAVE, sbf_Wav(pcm, 1, 22050)}; };
  auto noise = [&](int ms, double amp, uint32_t seed) { return mono(sbf_Noise(ms, 22050, 1, amp, seed)); };
  auto chord = [&](std::vector<double> hz, int ms) { return mono(sbf_Chord(hz, ms, 22050, 1, 0.4)); };

  std::vector<sbf_Item> general;
  // The name "Treffer" appears in three of these banks, so the bank decides which hit is heard.
  general.push_back({"Treffer", 1, {noise(120, 0.5, 51)}});
  general.push_back({"Schmerzschrei", 2, {chord({392, 466}, 450), chord({349, 415}, 500)}});
  general.push_back({"Koerperfaellt", 1, {noise(350, 0.4, 52)}});
  std::vector<sbf_Item> daggers;
  daggers.push_back({"Treffer", 1, {noise(90, 0.45, 53)}});
  daggers.push_back({"Daneben_s", 2, {noise(140, 0.15, 54), noise(160, 0.12, 55)}});
  std::vector<sbf_Item> swords;
  swords.push_back({"Treffer", 1, {chord({1568, 2093}, 160)}});
  swords.push_back({"Daneben_s", 2, {noise(220, 0.18, 56), noise(240, 0.15, 57)}});
  std::vector<sbf_Item> pistol;
  pistol.push_back({"schuss_s", 1, {noise(300, 0.7, 58)}});
  std::vector<sbf_Item> bombs;
  bombs.push_back({"ZuendschnurBrennt_l_01", 1, {noise(1000, 0.12, 59)}});
  bombs.push_back({"Explosion_s", 1, {noise(900, 0.8, 60)}});
  bombs.push_back({"topfwerfen_s", 1, {noise(250, 0.2, 61)}});
  const std::string k = dir + "/kampf/";
  // The name stored in the bank must keep this backslash form, since it serves as the path a
  // combat looks for; the file itself is opened with forward slashes.
  if (sbf_Write(k + "allgemein.sbf", "kampf\\allgemein.sbf", general) != 0) return -1;
  if (sbf_Write(k + "dolche.sbf", "kampf\\dolche.sbf", daggers) != 0) return -1;
  if (sbf_Write(k + "schwerter.sbf", "kampf\\schwerter.sbf", swords) != 0) return -1;
  if (sbf_Write(k + "pistole.sbf", "kampf\\pistole.sbf", pistol) != 0) return -1;
  if (sbf_Write(k + "bombeundtopf.sbf", "kampf\\bombeundtopf.sbf", bombs) != 0) return -1;
  return 0;
}

// The council session's speech: the chairman's announcements (voice "_HS")
// and each member's vote in every voice, as short tone figures: a chamber
// or a variant raises the figure a step, a yes rises, a no falls.
int sbf_WriteDemoCouncil(const std::string& dir) {
  std::error_code ec;
  const std::string lang = dir + "/sprache_german/";
  std::filesystem::create_directories(lang, ec);
  if (ec) return -1;
  auto mono = [](std::vector<int16_t> pcm) { return sbf_Image{SBF_WAVE, sbf_Wav(pcm, 1, 22050)}; };
  auto figure = [&](double a, double b, int ms) { return mono(sbf_Chord({a, b}, ms, 22050, 1, 0.35)); };
  // Each variant adds step to the lower tone, and the upper one stays at 1.25 times it. With base
  // 140 and step 12 the six lower tones run from 140 to 200 Hz.
  auto variants = [&](const std::string& name, int n, double base, double step) {
    sbf_Item item{name, 2, {}};
    for (int k = 0; k < n; ++k) item.images.push_back(figure(base + step * k, (base + step * k) * 1.25, 300));
    return item;
  };
  const char* voices[] = {"_W1", "_W2", "_M1", "_M2", "_M3"};
  const double pitch[] = {330, 300, 160, 145, 130};
  std::vector<sbf_Item> depose, elect;
  depose.push_back(variants("_ABSETZEN_KAMMERN_HS", 6, 140, 12));
  depose.push_back(variants("_ABSETZEN_ERGEBNIS_ABGESETZT_HS", 3, 120, 8));
  depose.push_back(variants("_ABSETZEN_ERGEBNIS_NICHT_ABGESETZT_HS", 3, 180, 8));
  for (int v = 0; v < 5; ++v) {
    depose.push_back(variants(std::string("_ABSETZEN_JA") + voices[v], 4, pitch[v] * 1.1, 6));
    // The negative step makes later variants lower. For the lowest voice, 130 * 0.9 = 117 falls to
    // 99 Hz at the fourth variant, so the pitch stays positive.
    depose.push_back(variants(std::string("_ABSETZEN_NEIN") + voices[v], 4, pitch[v] * 0.9, -6));
    depose.push_back(variants(std::string("_ABSETZEN_ENTHALTUNG") + voices[v], 4, pitch[v], 2));
  }
  elect.push_back(variants("_INTRO_HS", 6, 150, 12));
  elect.push_back(variants("_BEWERBER_HS", 4, 170, 10));
  elect.push_back(variants("_ERGEBNIS_HS", 4, 200, 15));
  if (sbf_Write(lang + "ABSETZUNG.sbf", "absetzung", depose) != 0) return -1;
  if (sbf_Write(lang + "AMTSWAHL.sbf", "amtswahl", elect) != 0) return -1;
  return 0;
}

// The trial's speech in every voice: the plaintiff's charges, the pleas,
// the torture's demands, cries and confessions, the votes and sentences,
// as short tone figures, one variant a step higher than the last.
int sbf_WriteDemoTrial(const std::string& dir) {
  std::error_code ec;
  const std::string lang = dir + "/sprache_german/";
  std::filesystem::create_directories(lang, ec);
  if (ec) return -1;
  auto mono = [](std::vector<int16_t> pcm) { return sbf_Image{SBF_WAVE, sbf_Wav(pcm, 1, 22050)}; };
  const char* voices[] = {"_W1", "_W2", "_M1", "_M2", "_M3"};
  const double pitch[] = {330, 300, 160, 145, 130};
  // The file name and the start of the item names are kept apart, since the items carry a leading
  // underscore.
  struct Bank {
    std::string file, sample;
    int variants;
  };
  std::vector<Bank> banks = {
      {"PROZESS_2_VORWURF_KOMMENTARE", "_PROZESS_2_VORWURF_KOMMENTARE", 30},
      {"PROZESS_3_SCHULDIG", "_PROZESS_3_SCHULDIG", 6},
      {"PROZESS_3_NICHT_SCHULDIG", "_PROZESS_3_NICHT_SCHULDIG", 6},
      {"PROZESS_4_FOLTER_1", "_PROZESS_4_FOLTER_1", 6},
      {"PROZESS_4_FOLTER_2", "_PROZESS_4_FOLTER_2", 6},
      {"PROZESS_5_FOLTER2_GESTEHEN", "_PROZESS_5_FOLTER2_GESTEHEN", 10},
      {"PROZESS_5_FOLTER2_WEITER", "_PROZESS_5_FOLTER2_WEITER", 1},
      {"PROZESS_5_FOLTER2_UNSCHULDSBETEUERUNG", "_PROZESS_5_FOLTER2_UNSCHULDSBETEUERUNG", 6},
      {"PROZESS_6_FOLTERERGEBNIS", "_PROZESS_6_FOLTERERGEBNIS", 2},
      {"PROZESS_6_ANKUENDIGUNG", "_PROZESS_6_ANKUENDIGUNG", 1},
      {"PROZESS_6_ABSTIMMUNG_ERGEBNISSE", "_PROZESS_6_ABSTIMMUNG_ERGEBNISSE", 6},
      {"PROZESS_7_NICHT_SCHULDIG", "_PROZESS_7_NICHT_SCHULDIG", 2},
      {"PROZESS_7_SCHULDIG", "_PROZESS_7_SCHULDIG", 3},
      {"PROZESS_7_STRAFEN", "_PROZESS_7_STRAFEN", 10},
      {"PROZESS_8", "_PROZESS_8", 4},
  };
  // Each instrument adds a bank with five variants, which brings the list to 22 banks.
  for (const char* name : {"STRECKBANK", "HAENGENDER_KAEFIG", "EISWASSERTROPFER", "ESSE_UND_BRANDEISEN",
                           "NEUNSCHWAENZIGE_PEITSCHE", "SPANISCHE_STIEFEL", "DAUMENSCHRAUBEN"})
    banks.push_back({std::string("PROZESS_5_FOLTER2_") + name, std::string("_PROZESS_5_FOLTER2_") + name, 5});
  for (const Bank& b : banks) {
    std::vector<sbf_Item> items;
    for (int v = 0; v < 5; ++v) {
      // Kind 2 is used even where a bank has one variant, which sbf_Build allows. The longest name
      // here, for the NEUNSCHWAENZIGE_PEITSCHE bank, reaches 46 of the 49 permitted bytes with its
      // voice suffix.
      sbf_Item item{b.sample + voices[v], 2, {}};
      for (int k = 0; k < b.variants; ++k) {
        // Each variant adds 4 percent of the voice's base pitch. The thirtieth is at 2.16 times
        // the base, about 713 Hz for the highest voice.
        const double hz = pitch[v] * (1.0 + 0.04 * k);
        item.images.push_back(mono(sbf_Chord({hz, hz * 1.2}, 120, 22050, 1, 0.3)));
      }
      items.push_back(item);
    }
    std::string tag = b.file;
    // tolower needs a value in the range of unsigned char, hence the cast before the call.
    for (char& c : tag) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (sbf_Write(lang + b.file + ".sbf", tag, items) != 0) return -1;
  }
  return 0;
}

// The tutorial's speech: the intro and outro bank and one bank per chapter
// with each step's main, reminder and success line, the hints and the
// script panels' lines, as short tone figures that rise through a bank.
int sbf_WriteDemoTutorial(const std::string& dir) {
  std::error_code ec;
  const std::string lang = dir + "/sprache_german/";
  std::filesystem::create_directories(lang, ec);
  if (ec) return -1;
  // The position n sets the pitch, 9 Hz apart, so neighbouring lines of a bank can be told apart
  // by ear.
  auto line = [](const std::string& name, int n) {
    const double hz = 180.0 + 9.0 * n;
    return sbf_Item{name, 1, {sbf_Image{SBF_WAVE, sbf_Wav(sbf_Chord({hz, hz * 1.25}, 260, 22050, 1, 0.3), 1, 22050)}}};
  };
  // Per chapter: its letter steps (each with MAIN, REMIND and DONE), then
  // its hints and script lines.
  struct Chapter {
    const char* steps;
    std::vector<std::string> extra;
  };
  // The letters are listed one by one because they have gaps, such as the missing B in the first
  // chapter. Extra names are stored exactly as spelled, mixed case included.
  const Chapter chapters[5] = {
      {"ACDEFGHIJ", {"Chapter_1_C_Aux", "Chapter_1_D_Aux", "Chapter_1_E_Aux"}},
      {"ABCDEF", {"CHAPTER_2_C1_MAIN", "CHAPTER_2_C1_REMIND", "CHAPTER_2_C1_DONE"}},
      {"ABDEFGHI",
       {"Chapter_3_B_Step_Aux", "Chapter_3_D_Aux", "Chapter_3_E_Step_Aux", "Chapter_3_G_Step_Aux", "Chapter_3_I_Step_Aux",
        "CHAPTER_3_A_STEP_RIGHT", "CHAPTER_3_A_STEP_LEFT", "CHAPTER_3_A_STEP_TOP", "CHAPTER_3_B_STEP_RIGHT",
        "CHAPTER_3_B_STEP_LEFT", "CHAPTER_3_D_STEP_RIGHT", "CHAPTER_3_D_STEP_LEFT", "CHAPTER_3_D_STEP_NEXT_LEFT",
        "CHAPTER_3_E_STEP_RIGHT", "CHAPTER_3_E_STEP_LEFT", "CHAPTER_3_E_STEP_TOP"}},
      {"BDE", {"Chapter_4_B_Aux", "Chapter_4_D_Aux", "Chapter_4_E_Aux"}},
      {"BCDEFG",
       {"CHAPTER_5_C1_MAIN", "CHAPTER_5_C1_REMIND", "CHAPTER_5_C1_DONE", "Chapter_5_C_Step_Aux",
        "Chapter_5_C1_Step_Aux"}},
  };
  std::vector<sbf_Item> main{line("TUTORIAL_MAIN_INTRO", 0), line("TUTORIAL_MAIN_OUTRO", 1)};
  if (sbf_Write(lang + "TUTORIAL_INTRO_OUTRO.sbf", "tutorial_intro_outro", main) != 0) return -1;
  for (int c = 0; c < 5; c++) {
    const std::string prefix = "CHAPTER_" + std::to_string(c + 1) + "_";
    std::vector<sbf_Item> items{line(prefix + "INTRO", 0), line(prefix + "OUTRO", 1)};
    // Positions 0 and 1 belong to the intro and outro, so CHAPTER_1_A_MAIN gets n = 2 and 198 Hz.
    // The count runs on through the extra lines; the first chapter ends at n = 31 with 459 Hz.
    int n = 2;
    for (const char* s = chapters[c].steps; *s; s++)
      for (const char* part : {"_MAIN", "_REMIND", "_DONE"}) items.push_back(line(prefix + *s + part, n++));
    for (const std::string& name : chapters[c].extra) items.push_back(line(name, n++));
    const std::string file = "TUTORIAL_CHAPTER_" + std::to_string(c + 1);
    if (sbf_Write(lang + file + ".sbf", "tutorial_chapter_" + std::to_string(c + 1), items) != 0) return -1;
  }
  return 0;
}

// The duel's, the ceremonies' and the lease auction's speech and sounds:
// the lines each speaker voice says with their variants as short tone
// figures a step apart, the shot, the bells, and the auctioneer's lines
// for each leasehold.
int sbf_WriteDemoCeremonies(const std::string& dir) {
  std::error_code ec;
  const std::string lang = dir + "/sprache_german/";
  std::filesystem::create_directories(lang, ec);
  if (ec) return -1;
  auto mono = [](std::vector<int16_t> pcm) { return sbf_Image{SBF_WAVE, sbf_Wav(pcm, 1, 22050)}; };
  auto single = [&](const std::string& name, double hz) {
    return sbf_Item{name, 1, {mono(sbf_Chord({hz, hz * 1.25}, 220, 22050, 1, 0.3))}};
  };
  // Each variant is 5 percent of hz above the one before, so nine variants end at 1.4 times hz.
  auto variants = [&](const std::string& name, int n, double hz) {
    sbf_Item item{name, 2, {}};
    for (int k = 0; k < n; ++k) {
      const double f = hz * (1.0 + 0.05 * k);
      item.images.push_back(mono(sbf_Chord({f, f * 1.2}, 160, 22050, 1, 0.3)));
    }
    return item;
  };
  const char* voices[] = {"_W1", "_W2", "_M1", "_M2", "_M3"};
  const double pitch[] = {330, 300, 160, 145, 130};
  // Appends five items to the given list, one per voice with n variants each, so a single call for
  // the duel bank adds five entries.
  auto every_voice = [&](std::vector<sbf_Item>& items, const std::string& base, int n) {
    for (int v = 0; v < 5; ++v) items.push_back(variants(base + voices[v], n, pitch[v]));
  };

  std::vector<sbf_Item> shot{{"Schuss", 1, {mono(sbf_Noise(300, 22050, 1, 0.7, 62))}}};
  std::vector<sbf_Item> duel{single("_DUELL_INTRO_BEGRUESSUNG_RUECKEN", 200), variants("_DUELL_INTRO_D2", 3, 190)};
  every_voice(duel, "_DUELL_INTRO_C2_SEKUNDANTEN", 6);
  every_voice(duel, "_DUELL_INTRO_C2_DOKTOR", 9);
  every_voice(duel, "_DUELL_INTRO_C2_AUSWAHL_LAESTERN", 8);
  every_voice(duel, "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN", 7);
  every_voice(duel, "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN_TREFFER", 6);
  every_voice(duel, "_DUELL_INTRO_C2_AUSWAHL_SCHIESSEN_DANEBEN", 9);
  if (sbf_Write(lang + "duell_sfx.sbf", "duell_sfx", shot) != 0) return -1;
  if (sbf_Write(lang + "duell.sbf", "duell", duel) != 0) return -1;

  std::vector<sbf_Item> birth{variants("_GEBURT", 8, 210), variants("_GEBURT_GESCHREI", 5, 520)};
  // A bank may mix kinds: the spoken lines are a list of variants, while the bells are one single
  // sound.
  std::vector<sbf_Item> death{variants("_TOD_HS", 7, 150),
                              {"GLOCKEN_r", 1, {mono(sbf_Chord({392.0, 523.25, 784.0}, 900, 22050, 1, 0.4))}}};
  std::vector<sbf_Item> ruin{variants("_PLEITE_HS", 6, 140)};
  if (sbf_Write(lang + "GEBURT.sbf", "geburt", birth) != 0) return -1;
  if (sbf_Write(lang + "tod.sbf", "tod", death) != 0) return -1;
  if (sbf_Write(lang + "pleite.sbf", "pleite", ruin) != 0) return -1;

  // The auctioneers speak as M1, M2 or W1; the bidders' comments come in
  // the voices M2 and W1.
  const char* auctioneers[] = {"M1", "M2", "W1"};
  // Matches auctioneers by index and repeats the pitches used above for the voices M1, M2 and W1;
  // change them together to keep a speaker recognisable.
  const double auction_pitch[] = {160, 145, 330};
  std::vector<sbf_Item> intro, bids, comments;
  for (int a = 0; a < 3; ++a) {
    const std::string word = auctioneers[a];
    // The general line puts the voice before a fixed "_00", whereas the leasehold lines end with
    // the voice, as in "_VERSTEIGERUNG_INTRO_MINE_M1". Each auctioneer adds four items to the
    // intro bank.
    intro.push_back(single("_VERSTEIGERUNG_INTRO_" + word + "_00", auction_pitch[a]));
    for (const char* kind : {"WALDSTUECK", "STEINBRUCH", "MINE"})
      intro.push_back(variants(std::string("_VERSTEIGERUNG_INTRO_") + kind + "_" + word, 3, auction_pitch[a]));
    bids.push_back(variants("_VERSTEIGERUNG_GEBOTE_" + word, 9, auction_pitch[a]));
  }
  comments.push_back(variants("_VERSTEIGERUNG_KOMMENTARE_M2", 6, 145));
  comments.push_back(variants("_VERSTEIGERUNG_KOMMENTARE_W1", 6, 330));
  if (sbf_Write(lang + "VERSTEIGERUNG_INTRO.sbf", "versteigerung_intro", intro) != 0) return -1;
  if (sbf_Write(lang + "VERSTEIGERUNG_GEBOTE.sbf", "versteigerung_gebote", bids) != 0) return -1;
  if (sbf_Write(lang + "VERSTEIGERUNG_KOMMENTARE.sbf", "versteigerung_kommentare", comments) != 0) return -1;
  return 0;
}
