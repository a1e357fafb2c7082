// Fuzz target: the settings file. The keys the game reads are read from it
// as strings and numbers; then a key is written and read back, and one is
// deleted. Values must come back terminated within their buffers, and what
// was written must be what is read.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "os.h"

int fuzz_settings_read;

namespace {
std::string g_path;

bool Setup() {
  char tmpl[] = "/tmp/orvek_fuzz_settings_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_path = std::string(tmpl) + "/game.ini";
  return true;
}

const char* const kKeys[][2] = {
    {"General", "Bildmodus"}, {"General", "GfxPath"}, {"General", "GamePath"}, {"General", "MoviePath"},
    {"General", "Language"},  {"General", "show_intro"}, {"General", "Stadt"}, {"Gfx", "cur_res"},
    {"Gfx", "TextureDivider"}, {"Sound", "msx"}, {"Sound", "sfx"}, {"Sound", "weather"},
    {"Network", "Server"},    {"Network", "Port"}, {"Network", "Host"}, {"Network", "Name"},
    {"Game", "Difficulty"},   {"A - ALLGEMEIN", "Stadtname"},
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  static bool ready = Setup();
  if (!ready || size > (1u << 18)) return 0;
  FILE* f = fopen(g_path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  const char* file = g_path.c_str();
  volatile unsigned sum = 0;
  for (const auto& k : kKeys) {
    char out[64];
    memset(out, 0x7E, sizeof out);
    uint32_t n = os_GetProfileString(k[0], k[1], "", out, 40, file);
    if (n >= 40 || out[n] != 0 || out[40] != 0x7E) __builtin_trap();
    sum = sum + (unsigned)os_GetProfileInt(k[0], k[1], -1, file);
  }
  fuzz_settings_read++;
  // A write keeps the file readable and is read back.
  if (os_WriteProfileString("Network", "Host", "10.1.2.3", file) == 1) {
    char out[64];
    os_GetProfileString("Network", "Host", "", out, sizeof out, file);
    if (strcmp(out, "10.1.2.3") != 0) __builtin_trap();
  }
  // A deletion (of the first of the key's lines) leaves the file readable.
  if (os_WriteProfileString("Gfx", "cur_res", nullptr, file) == 1) sum = sum + (unsigned)os_GetProfileInt("Gfx", "cur_res", -7, file);
  return 0;
}
