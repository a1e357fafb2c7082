// Case-insensitive path resolver: the data tree was written for a file
// system that ignores case and uses backslashes.
#include "os.h"

#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

static std::mutex s_cache_lock;
// Key: real parent folder + '\0' + lower-cased component; value: real name.
static std::map<std::string, std::string> s_cache;

void os_ResolveCacheClear() {
  std::lock_guard<std::mutex> g(s_cache_lock);
  s_cache.clear();
}

static std::string lower(const std::string& s) {
  std::string r = s;
  for (char& c : r) c = (char)tolower((unsigned char)c);
  return r;
}

static bool exists(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 || stat(p.c_str(), &st) == 0;
}

// Finds the entry of folder dir whose name equals comp without regard to case.
static bool match_component(const std::string& dir, const std::string& comp, std::string* real) {
  std::string key = dir + '\0' + lower(comp);
  {
    std::lock_guard<std::mutex> g(s_cache_lock);
    auto it = s_cache.find(key);
    if (it != s_cache.end()) {
      if (exists(dir + it->second)) {
        *real = it->second;
        return true;
      }
      s_cache.erase(it);
    }
  }
  if (exists(dir + comp)) {
    *real = comp;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, comp.c_str()) == 0) {
      *real = e->d_name;
      found = true;
      break;
    }
  }
  closedir(d);
  if (found) {
    std::lock_guard<std::mutex> g(s_cache_lock);
    s_cache[key] = *real;
  }
  return found;
}

int os_ResolvePath(const char* path, char* out, size_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!path) return 0;
  std::string p = path;
  for (char& c : p) if (c == '\\') c = '/';
  // Most paths are already spelt as on disk: one stat answers them.
  if (!p.empty() && exists(p)) {
    if (p.size() >= size) return 0;
    memcpy(out, p.c_str(), p.size() + 1);
    return 1;
  }
  std::string result;
  size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    result = "/";
    i = 1;
  }
  bool ok = true;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string comp = p.substr(i, j - i);
    bool last = (j == p.size());
    if (!comp.empty()) {
      std::string dir = result.empty() ? std::string() : result;
      if (!dir.empty() && dir.back() != '/') dir += '/';
      std::string real;
      if (ok && (comp == "." || comp == "..")) {
        real = comp;
      } else if (!ok || !match_component(dir, comp, &real)) {
        ok = false;
        real = comp;
      }
      result = dir + real;
    }
    if (!last && j + 1 == p.size()) result += '/';  // keep a final slash
    i = j + 1;
  }
  if (result.empty()) result = p;
  if (result.size() >= size) {
    out[0] = 0;
    return 0;
  }
  memcpy(out, result.c_str(), result.size() + 1);
  return ok ? 1 : 0;
}
