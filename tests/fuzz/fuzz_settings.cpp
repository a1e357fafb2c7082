// Fuzz target: the settings file. The keys the game reads are read from it
// as strings and numbers; then one key is written, deleted, or its whole
// section deleted (chosen by the input's length), and a key of a section
// the file lacks is added. Values must come back terminated within their
// buffers, what was written must be what is read, and every other key must
// read as it did before: a write keeps every other line as it was.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "err.h"
#include "os.h"

int fuzz_settings_read;
int fuzz_settings_written;  // runs in which the file took every change

namespace {
std::string g_path;
// The same file as a settings path of the game may spell it: another case
// and a backslash, which the path resolver finds on disk.
std::string g_spelt;

bool Setup() {
  char tmpl[] = "/tmp/orvek_fuzz_settings_XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  g_path = std::string(tmpl) + "/game.ini";
  g_spelt = std::string(tmpl) + "\\Game.INI";
  return true;
}

const char* const kKeys[][2] = {
    {"General", "Bildmodus"}, {"General", "GfxPath"}, {"General", "GamePath"}, {"General", "MoviePath"},
    {"General", "Language"},  {"General", "show_intro"}, {"General", "Stadt"}, {"Gfx", "cur_res"},
    {"Gfx", "TextureDivider"}, {"Sound", "msx"}, {"Sound", "sfx"}, {"Sound", "weather"},
    {"Network", "Server"},    {"Network", "Port"}, {"Network", "Host"}, {"Network", "Name"},
    {"Network", "Familienname"}, {"Network", "Wappen"}, {"Game", "Difficulty"},
    {"A - ALLGEMEIN", "Stadtname"},
};
const int kCount = sizeof kKeys / sizeof kKeys[0];
// Values a write puts in: plain, empty, with blanks and quotes around.
const char* const kValues[] = {"10.1.2.3", "", "7531", "a b", "\"quoted\""};
const int kValueCount = sizeof kValues / sizeof kValues[0];

struct Values {
  char text[kCount][64];
  uint32_t length[kCount];
};

// Every key read into its own buffer of 40 bytes, which must hold the
// value and its end and not be written past (and, the first time, read as
// a number as well).
void ReadAll(const char* file, Values* v, bool numbers) {
  volatile unsigned sum = 0;
  for (int i = 0; i < kCount; ++i) {
    char* out = v->text[i];
    memset(out, 0x7E, sizeof v->text[i]);
    uint32_t n = os_GetProfileString(kKeys[i][0], kKeys[i][1], "", out, 40, file);
    if (n >= 40 || out[n] != 0 || out[40] != 0x7E) __builtin_trap();
    v->length[i] = n;
    if (numbers) sum = sum + (unsigned)os_GetProfileInt(kKeys[i][0], kKeys[i][1], -1, file);
  }
}

// Keys for which `keep` says so read as before; after holds what all read now.
template <typename Keep>
void Unchanged(const Values& before, const char* file, Values* after, Keep keep) {
  ReadAll(file, after, false);
  for (int i = 0; i < kCount; ++i)
    if (keep(i) && (before.length[i] != after->length[i] || memcmp(before.text[i], after->text[i], before.length[i] + 1)))
      __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!err_IsOpen()) err_Open(nullptr, nullptr, "fuzz", 0);
  static bool ready = Setup();
  if (!ready || size > (1u << 16)) return 0;
  FILE* f = fopen(g_path.c_str(), "wb");
  if (!f) return 0;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  Values before, now;
  ReadAll(g_path.c_str(), &before, true);
  const char* file = g_spelt.c_str();
  now = before;
  fuzz_settings_read++;

  const int k = static_cast<int>(size / 3 % kCount);
  const char* section = kKeys[k][0];
  const char* key = kKeys[k][1];
  const char* value = kValues[size / 7 % kValueCount];
  int done = 0;
  switch (size % 3) {
    case 0:  // a key written is read back; nothing else changes
      if (os_WriteProfileString(section, key, value, file) == 1) {
        done++;
        char out[64];
        os_GetProfileString(section, key, "-", out, sizeof out, file);
        std::string want = value;
        if (want.size() >= 2 && want.front() == '"' && want.back() == '"') want = want.substr(1, want.size() - 2);
        if (want != out) __builtin_trap();
        Unchanged(before, file, &now, [&](int i) { return strcasecmp(kKeys[i][1], key) != 0; });
      }
      break;
    case 1:  // a key deleted leaves the other keys as they were
      if (os_WriteProfileString(section, key, nullptr, file) == 1) {
        done++;
        Unchanged(before, file, &now, [&](int i) { return strcasecmp(kKeys[i][1], key) != 0; });
      }
      break;
    default:  // a section deleted leaves the other sections' keys
      if (os_WriteProfileString(section, nullptr, nullptr, file) == 1) {
        done++;
        Unchanged(before, file, &now, [&](int i) { return strcasecmp(kKeys[i][0], section) != 0; });
      }
      break;
  }
  // A section the file lacks is added at its end.
  if (os_WriteProfileString("Fuzz Added", "Key", "v", file) == 1) {
    done++;
    char out[8];
    os_GetProfileString("Fuzz Added", "Key", "", out, sizeof out, file);
    if (strcmp(out, "v") != 0) __builtin_trap();
    Values after;
    Unchanged(now, file, &after, [](int) { return true; });
  }
  if (done == 2) fuzz_settings_written++;
  return 0;
}
