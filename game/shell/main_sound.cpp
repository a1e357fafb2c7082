// The sample banks that stay loaded for the whole run, read from the list
// file beside the program, and the shell's small file tests.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "err.h"
#include "main.h"
#include "main_later.h"
#include "os.h"
#include "sb.h"
#include "snd.h"

sb_Bank* main_PreloadedBanks[MAIN_PRELOADED_BANKS];

// One line of the list: 0 nothing to load, 1 a name in `name`, -1 a broken
// "#include" (no opening or no closing quote).
static int list_line(const char* line, char* name, size_t size) {
  if (strstr(line, "//")) return 0;
  const char* inc = strstr(line, "#include");
  if (!inc) return 0;
  const char* open = strchr(inc + 8, '"');
  if (!open) return -1;
  const char* close = strchr(open + 1, '"');
  if (!close) return -1;
  size_t n = static_cast<size_t>(close - open - 1);
  if (n >= size) n = size - 1;
  memcpy(name, open + 1, n);
  name[n] = 0;
  return 1;
}

int main_PreloadSound(const char* list_path) {
  for (sb_Bank*& b : main_PreloadedBanks) b = nullptr;
  FILE* f = list_path ? os_fopen(list_path, "r") : nullptr;
  if (!f) {
    os_MessageBox("main_PreloadSound(): Could not open sound-definition!", "Error", OS_MB_ICONWARNING);
    return 0;
  }
  int used = 0, result = 1;
  char line[256];
  while (fgets(line, sizeof line, f)) {
    // A line longer than the buffer goes on in the next read; its rest is
    // a line of its own, as a reader of fixed-length lines sees it.
    char name[256];
    int r = list_line(line, name, sizeof name);
    if (r == 0) continue;
    if (r < 0 || used >= MAIN_PRELOADED_BANKS) {
      result = 0;
      break;
    }
    if (strncasecmp(name, "sprache\\", 8) == 0)
      main_PreloadedBanks[used++] = snd_LoadVoiceBank(strchr(name, '\\') + 1, 0);
    else
      main_PreloadedBanks[used++] = sb_LoadSampleBank(name, 0);
  }
  fclose(f);
  return result;
}

void main_UnloadSound() {
  for (sb_Bank* b : main_PreloadedBanks)
    if (b) sb_UnloadSampleBank(b);
}

int main_FileExists(const char* path) {
  // A folder opens for reading here, but it is no file.
  if (!path || !os_FileExists(path)) return 0;
  FILE* f = os_fopen(path, "rb");
  if (!f) return 0;
  fclose(f);
  return 1;
}

int main_GfxFileExists(const char* name) {
  char path[MAIN_PATH + 300];
  snprintf(path, sizeof path, "%sgfx\\%s", main_GamePath, name ? name : "");
  return main_FileExists(path);
}

int main_HasTutorialSprache() {
  char folder[MAIN_PATH + 96], probe[MAIN_PATH + 160];
  snprintf(folder, sizeof folder, "%ssfx\\Sprache_%s\\", main_GamePath, main_Language);
  snprintf(probe, sizeof probe, "%sabsetzung.sbf", folder);
  if (!main_FileExists(probe)) snprintf(folder, sizeof folder, "%ssfx\\Sprache\\", main_GamePath);
  snprintf(probe, sizeof probe, "%sTUTORIAL_CHAPTER_1.sbf", folder);
  return main_FileExists(probe);
}
