/*
 * Reads and writes string and integer values in one settings file, in two styles. The plain calls
 * take a key path and a name, and go through the profile functions of the os layer. The handle
 * calls add a small table of open keys: a handle is an index into it, and reads and writes through
 * it end in the plain string calls. The table holds paths and modes only, so a write reaches the
 * profile functions at once and closing a key just frees its slot.
 */
#include "reg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os.h"

namespace {

const char kRoot[] = "Software\\Brelk Entertainment\\";
const char kFileName[] = "registry.ini";
// Passed as the default on reads, so a stored empty string still counts as found.
const char kMissing[] = "\x01<missing>\x01";

char g_file[1024];

enum { MAX_KEYS = 16, KEY_PATH = 256 };
struct Key {
  int used;
  int mode;
  char path[KEY_PATH];
};
Key g_keys[MAX_KEYS];

// The folder is looked up on every call so that tests can move it with the
// environment variable.
const char* Folder(char* buf, size_t size) {
  const char* dir = getenv("ORVEK_CONFIG_DIR");
  if (dir && *dir) {
    snprintf(buf, size, "%s", dir);
    return buf;
  }
  const char* xdg = getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg) {
    snprintf(buf, size, "%s/orvek", xdg);
    return buf;
  }
  const char* home = getenv("HOME");
  snprintf(buf, size, "%s/.config/orvek", home && *home ? home : "/tmp");
  return buf;
}

int ValidName(const char* s) { return s && *s && strlen(s) < KEY_PATH; }

}  // namespace

// The result points to one static buffer that each call rewrites; copy it to keep it.
const char* reg_GetFile() {
  char dir[900];
  Folder(dir, sizeof dir);
  snprintf(g_file, sizeof g_file, "%s/%s", dir, kFileName);
  return g_file;
}

int reg_GetString(const char* key, const char* name, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!ValidName(key) || !ValidName(name)) return 0;
  char buf[1024];
  os_GetProfileString(key, name, kMissing, buf, sizeof buf, reg_GetFile());
  if (strcmp(buf, kMissing) == 0) return 0;
  // A value longer than size - 1 is cut, and the call still returns 1.
  snprintf(out, size, "%s", buf);
  return 1;
}

int reg_SetString(const char* key, const char* name, const char* value) {
  if (!ValidName(key) || !ValidName(name) || !value) return 0;
  char dir[900];
  if (!os_MakeDirs(Folder(dir, sizeof dir))) return 0;
  return os_WriteProfileString(key, name, value, reg_GetFile()) ? 1 : 0;
}

int reg_GetInt(const char* key, const char* name, int def) {
  if (!ValidName(key) || !ValidName(name)) return def;
  return os_GetProfileInt(key, name, def, reg_GetFile());
}

int reg_SetInt(const char* key, const char* name, int value) {
  char buf[32];
  snprintf(buf, sizeof buf, "%d", value);
  return reg_SetString(key, name, buf);
}

int reg_OpenKey(const char* subkey, int mode) {
  if (!subkey || (mode != REG_READ && mode != REG_WRITE)) return -1;
  char path[KEY_PATH];
  int n = snprintf(path, sizeof path, "%s%s", kRoot, subkey);
  // The root takes 29 characters, so a subkey of 226 just fits with its terminator; a longer one
  // is refused, not cut.
  if (n < 0 || n >= (int)sizeof path) return -1;
  for (int i = 0; i < MAX_KEYS; i++) {
    if (g_keys[i].used) continue;
    g_keys[i].used = 1;
    g_keys[i].mode = mode;
    memcpy(g_keys[i].path, path, sizeof path);
    return i;
  }
  return -1;
}

void reg_CloseKey(int key) {
  if (key >= 0 && key < MAX_KEYS) g_keys[key].used = 0;
}

int reg_ReadString(int key, const char* name, char* out) {
  if (!out) return 0;
  out[0] = 0;
  if (key < 0 || key >= MAX_KEYS || !g_keys[key].used) return 0;
  return reg_GetString(g_keys[key].path, name, out, 128);
}

int reg_WriteString(int key, const char* name, const char* value) {
  // Writing needs a REG_WRITE handle, while reading accepts either mode.
  if (key < 0 || key >= MAX_KEYS || !g_keys[key].used || g_keys[key].mode != REG_WRITE) return 0;
  return reg_SetString(g_keys[key].path, name, value);
}
