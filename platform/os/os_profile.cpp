// Settings (profile) files in INI form with the semantics the game relies
// on: defaults for what is missing, names without regard to case, and writes
// that keep every other line as it was.
#include "os.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

static std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) a++;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) b--;
  return s.substr(a, b - a);
}

static bool read_lines(const char* file, std::vector<std::string>* lines) {
  FILE* f = os_fopen(file, "rb");
  if (!f) return false;
  std::string cur;
  int c;
  while ((c = fgetc(f)) != EOF) {
    if (c == '\n') {
      if (!cur.empty() && cur.back() == '\r') cur.pop_back();
      lines->push_back(cur);
      cur.clear();
    } else {
      cur += (char)c;
    }
  }
  if (!cur.empty()) {
    if (cur.back() == '\r') cur.pop_back();
    lines->push_back(cur);
  }
  fclose(f);
  return true;
}

// "[name]" -> name; empty when the line is not a section head.
static bool section_of(const std::string& line, std::string* name) {
  std::string t = trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = trim(t.substr(1, close - 1));
  return true;
}

static bool key_of(const std::string& line, std::string* key, std::string* value) {
  std::string t = trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  *key = trim(t.substr(0, eq));
  if (value) *value = trim(t.substr(eq + 1));
  return true;
}

static bool find_value(const char* section, const char* key, const char* file, std::string* value) {
  std::vector<std::string> lines;
  if (!section || !key || !file || !read_lines(file, &lines)) return false;
  bool in = false;
  for (const std::string& l : lines) {
    std::string name, k, v;
    if (section_of(l, &name)) {
      in = strcasecmp(name.c_str(), section) == 0;
    } else if (in && key_of(l, &k, &v) && strcasecmp(k.c_str(), key) == 0) {
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      *value = v;
      return true;
    }
  }
  return false;
}

uint32_t os_GetProfileString(const char* section, const char* key, const char* def, char* out,
                             uint32_t size, const char* file) {
  if (!out || size == 0) return 0;
  std::string v;
  if (!find_value(section, key, file, &v)) v = def ? def : "";
  size_t n = v.size() < size - 1 ? v.size() : size - 1;
  memcpy(out, v.data(), n);
  out[n] = 0;
  return (uint32_t)n;
}

int os_GetProfileInt(const char* section, const char* key, int def, const char* file) {
  std::string v;
  if (!find_value(section, key, file, &v)) return def;
  const char* s = v.c_str();
  char* end = nullptr;
  long n = strtol(s, &end, 10);
  if (end == s) return def;
  return (int)n;
}

int os_WriteProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !file) return 0;
  std::vector<std::string> lines;
  read_lines(file, &lines);
  // Locate the section: its head line and the end of its body.
  int head = -1, end = (int)lines.size();
  for (int i = 0; i < (int)lines.size(); i++) {
    std::string name;
    if (section_of(lines[i], &name)) {
      if (head >= 0) {
        end = i;
        break;
      }
      if (strcasecmp(name.c_str(), section) == 0) head = i;
    }
  }
  if (!key) {  // delete the whole section
    if (head < 0) return 1;
    lines.erase(lines.begin() + head, lines.begin() + end);
  } else if (head < 0) {
    if (!value) return 1;
    if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
    lines.push_back(std::string("[") + section + "]");
    lines.push_back(std::string(key) + "=" + value);
  } else {
    int found = -1, last_key = head;
    for (int i = head + 1; i < end; i++) {
      std::string k;
      if (key_of(lines[i], &k, nullptr)) {
        last_key = i;
        if (found < 0 && strcasecmp(k.c_str(), key) == 0) found = i;
      }
    }
    if (found >= 0) {
      if (value) lines[found] = std::string(key) + "=" + value;
      else lines.erase(lines.begin() + found);
    } else if (value) {
      lines.insert(lines.begin() + last_key + 1, std::string(key) + "=" + value);
    }
  }
  // Write beside the file and rename over it, so a failed write never
  // leaves a half-written settings file. The temporary name is the
  // process's own: two games writing one file at once must not mix their
  // lines in one temporary.
  char real[4096];
  os_ResolvePath(file, real, sizeof(real));
  std::string tmp = std::string(real) + ".tmp" + std::to_string((long)getpid());
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return 0;
  bool ok = true;
  // Each line goes out whole: a zero byte inside a line (the file is
  // outside input) must not cut off the rest of it.
  for (const std::string& l : lines) {
    ok = ok && fwrite(l.data(), 1, l.size(), f) == l.size() && fwrite("\r\n", 1, 2, f) == 2;
  }
  ok = (fclose(f) == 0) && ok;
  if (!ok || rename(tmp.c_str(), real) != 0) {
    remove(tmp.c_str());
    return 0;
  }
  os_ResolveCacheClear();
  return 1;
}
