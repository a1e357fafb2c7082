// Writer of sample banks (".sbf") and of the WAVE images they hold.
//
// A bank: a 324-byte head (name at 0, entry count at 308), a table of
// 64-byte entries (data offset, name, kind), then one data block per entry:
// kind 1 a 12-byte head {format, size at 4} and the file image; kind 2 a
// 12-byte head {variation count, total size at 8}, the 12-byte variation
// records {format, size at 4} and the images one after another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum { SBF_WAVE = 1, SBF_MP3 = 2 };

struct sbf_Image {
  uint8_t format = SBF_WAVE;
  std::vector<uint8_t> bytes;
};

struct sbf_Item {
  std::string name;
  int kind = 1;                   // 1 single, 2 with variations
  std::vector<sbf_Image> images;  // one for kind 1
};

// The whole bank file in memory; empty when an item is malformed (kind 1
// without exactly one image, a name of 50 characters or more).
std::vector<uint8_t> sbf_Build(const std::string& bank_name, const std::vector<sbf_Item>& items);
// 0 on success, -1 when the bank cannot be built or written.
int sbf_Write(const std::string& path, const std::string& bank_name,
              const std::vector<sbf_Item>& items);

// A 16-bit PCM WAVE image from interleaved samples.
std::vector<uint8_t> sbf_Wav(const std::vector<int16_t>& pcm, int channels, int rate);
// Generated sounds (16-bit, `channels` copies of the same signal).
std::vector<int16_t> sbf_Tone(double hz, int ms, int rate, int channels, double amplitude);
std::vector<int16_t> sbf_Noise(int ms, int rate, int channels, double amplitude, uint32_t seed);
std::vector<int16_t> sbf_Chord(const std::vector<double>& hz, int ms, int rate, int channels,
                               double amplitude);
// The demo banks of the data tree: "system.sbf" and "interface.sbf" in `dir`,
// and those of the game's soundscape below it.
int sbf_WriteDemoBanks(const std::string& dir);
// Rain and nature banks in "natur/", worker comments and greetings in
// "sprache_german/".
int sbf_WriteDemoSoundscape(const std::string& dir);
// The combat banks of the demo ("kampf" folder).
int sbf_WriteDemoCombat(const std::string& dir);
// The council session speech banks.
int sbf_WriteDemoCouncil(const std::string& dir);
// The trial speech banks.
int sbf_WriteDemoTrial(const std::string& dir);
// The tutorial's speech banks, which also make the main menu offer it.
int sbf_WriteDemoTutorial(const std::string& dir);
// The duel's, the ceremonies' and the lease auction's speech and sounds.
int sbf_WriteDemoCeremonies(const std::string& dir);
