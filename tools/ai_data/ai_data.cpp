// Writes the computer players' data from their readable sources:
//
//   ai_data dfn <methods.ini> <ai_data.dfn>    the method definition file,
//       61 records of 73 bytes (slot 0 empty), little-endian, no header
//   ai_data avatars <avatars.txt> <rows.inc>   the 32 personalities as the
//       initialiser rows the game compiles in
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "am_rows.h"

namespace {

// The position in this list is the id written to the method file, so the order is part of the
// format. Entries must be upper case, because desire_id upper-cases only the name it looks up.
const char* const kDesires[14] = {"APS",        "UNVERSEHRTHEIT", "WOHNUNG",    "GELD",      "BERUF",
                                  "VERGNUEGEN", "ANSEHEN",        "AMT",        "BILDUNG",   "RECHTSCHAFFENHEIT",
                                  "GEMEINHEIT", "SICHERHEIT",     "FORTPFLANZUNG", "TRAEGHEIT"};
// Runs parallel to kDesires and supplies the third number of each gain triple in write_avatars.
const float kStart[14] = {920, 890, 880, 903, 910, 920, 890, 915, 905, 880, 912, 900, 920, 910};

std::string g_file;
int g_line = 0;

// Ends the process, so callers need no error path. Both writers open their output only after all
// input has been checked, so a failure here leaves an existing output file untouched.
[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "ai_data: %s:%d: %s\n", g_file.c_str(), g_line, what.c_str());
  exit(1);
}

std::string upper(std::string s) {
  // toupper is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string trim(const std::string& s) {
  // On a blank string both searches return npos, and substr would throw if it were reached.
  // Dropping '\r' lets files with CRLF line ends through.
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

int desire_id(const std::string& name) {
  for (int d = 0; d < 14; ++d)
    if (upper(name) == kDesires[d]) return d;
  fail("unknown desire '" + name + "'");
}

double number(const std::string& s, double lo, double hi) {
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  // The empty string needs its own test because strtod stops at its end without an error. *end
  // refuses trailing text such as "2.5x", and isfinite catches NaN, which would pass both range
  // comparisons. The bounds themselves are allowed.
  if (s.empty() || *end || !std::isfinite(v) || v < lo || v > hi) fail("bad number '" + s + "'");
  return v;
}

// section (upper case) -> key (upper case) -> value
std::map<std::string, std::map<std::string, std::string>> read_ini(const char* path) {
  std::ifstream in(path);
  g_file = path;
  if (!in) fail("cannot be read");
  std::map<std::string, std::map<std::string, std::string>> out;
  std::string line, section;
  g_line = 0;
  while (std::getline(in, line)) {
    ++g_line;
    line = trim(line);
    // Comments take a whole line; a ';' after a value becomes part of that value.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') fail("unclosed section");
      // "[]" gives an empty name, and the keys below it are then refused like keys before the
      // first section.
      section = upper(trim(line.substr(1, line.size() - 2)));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || section.empty()) fail("a key outside a section or without '='");
    // Splits at the first '=', so a value may contain more of them. A section given twice is
    // merged, and a key given twice keeps its last value.
    out[section][upper(trim(line.substr(0, eq)))] = trim(line.substr(eq + 1));
  }
  return out;
}

// Copies bytes because the target inside a packed record need not be aligned for a float.
void put_f32(uint8_t* p, float v) { memcpy(p, &v, 4); }

int write_dfn(const char* ini, const char* out_path) {
  auto sections = read_ini(ini);
  // The zero fill supplies the empty slot 0, the padding after names and the value bytes of unused
  // entries.
  std::vector<uint8_t> file(61 * 73, 0);
  for (const am_MethodRow& r : am_MethodRows) {
    // The id picks the slot, not the row order: id 2 starts at byte 146. Ids must stay below 61.
    uint8_t* rec = &file[static_cast<size_t>(r.id) * 73];
    rec[0] = static_cast<uint8_t>(r.id);
    // The name field has 32 bytes, so 31 characters is the limit that leaves a terminating zero.
    if (strlen(r.name) >= 32) fail(std::string("method name too long: ") + r.name);
    memcpy(rec + 1, r.name, strlen(r.name));
    auto it = sections.find(upper(r.name));
    const std::map<std::string, std::string> empty;
    const auto& keys = it == sections.end() ? empty : it->second;
    bool any = false;
    for (int half = 0; half < 2; ++half)
      for (int i = 0; i < 4; ++i) {
        const char* kind = half == 0 ? "SHORT" : "LONG";
        // Entries of 5 bytes, an id and a float, follow the id byte and the name. The third LONG
        // entry starts at 33 + 20 + 10 = 63, and the fourth fills bytes 68 to 72, the end of the
        // record.
        uint8_t* e = rec + 33 + 20 * half + 5 * i;
        // 255 marks an unused entry and is set first, so the continue below leaves it standing. A
        // CHANGE key without its DESIRE key is ignored.
        e[0] = 255;
        auto d = keys.find(std::string(kind) + "DESIRE" + std::to_string(i + 1));
        if (d == keys.end()) continue;
        e[0] = static_cast<uint8_t>(desire_id(d->second));
        auto c = keys.find(std::string(kind) + "CHANGE" + std::to_string(i + 1));
        float v = c == keys.end() ? 0.0f : static_cast<float>(number(c->second, -1000, 1000));
        if (v != 0.0f) any = true;
        put_f32(e + 1, v);
      }
    // A method without a section arrives here with no keys at all, so a misspelt section name
    // stops the run instead of yielding a method that does nothing.
    if (!any) {
      g_line = 0;
      fail(std::string("method '") + r.name + "' has no effect");
    }
  }
  FILE* f = fopen(out_path, "wb");
  // fclose counts as part of the write, since buffered data may only fail to reach the disk then.
  if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
    fprintf(stderr, "ai_data: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}

// Adjacent separators give an empty field, so two spaces between talents upset the count. An empty
// field at the very end is not returned.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(trim(cur));
  return out;
}

// max includes the terminating zero: 16 allows 15 bytes. Quotes and backslashes are refused rather
// than escaped, and the cast keeps bytes above 127 from counting as control characters.
std::string quoted(const std::string& s, size_t max) {
  if (s.size() >= max) fail("text too long: " + s);
  for (char c : s)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 32) fail("bad character in " + s);
  return "\"" + s + "\"";
}

int write_avatars(const char* txt, const char* out_path) {
  std::ifstream in(txt);
  g_file = txt;
  if (!in) fail("cannot be read");
  std::string line, out;
  std::vector<std::string> ids;
  g_line = 0;
  while (std::getline(in, line)) {
    ++g_line;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    auto f = split(line, '|');
    if (f.size() != 10) fail("a row needs 10 fields");
    if (f[0].size() != 4) fail("an id has four characters");
    for (const std::string& id : ids)
      if (id == f[0]) fail("id given twice: " + f[0]);
    ids.push_back(f[0]);
    uint32_t id = 0;
    // The first character ends up in the highest byte: "ABCD" becomes 0x41424344.
    for (char c : f[0]) id = id << 8 | static_cast<uint8_t>(c);
    auto tal = split(f[3], ' ');
    auto gains = split(f[4], ' ');
    if (tal.size() != 5) fail("five talents");
    if (gains.size() != 14) fail("fourteen gains");
    char buf[128];
    snprintf(buf, sizeof buf, "    {0x%08X, %s, %s, {", id, quoted(f[1], 16).c_str(), quoted(f[2], 16).c_str());
    out += buf;
    // The cast cuts off fractions, so 80.5 is written as 80.
    for (int i = 0; i < 5; ++i) out += std::to_string(static_cast<int>(number(tal[i], 0, 169))) + (i < 4 ? ", " : "}, {");
    for (int d = 0; d < 14; ++d) {
      // The last desire has a range of its own. A gain of 2.5 for the first one is written as
      // {2.5000f, 0.002500f, 920.0f}.
      double g = d < 13 ? number(gains[d], 2.0, 3.0) : number(gains[d], 19.8, 22.0);
      snprintf(buf, sizeof buf, "{%.4ff, %.6ff, %.1ff}%s", g, g * 0.001, kStart[d], d < 13 ? ", " : "}, ");
      out += buf;
    }
    int beruf = static_cast<int>(number(f[5], 0, 75)), sex = static_cast<int>(number(f[6], 0, 1)),
        faith = static_cast<int>(number(f[7], 0, 1)), portrait = static_cast<int>(number(f[9], 0, 1000));
    snprintf(buf, sizeof buf, "%i, %i, %i, %s, %i, 0},\n", beruf, sex, faith, quoted(f[8], 25).c_str(), portrait);
    out += buf;
  }
  if (ids.size() != 32) {
    g_line = 0;
    fail("the table needs 32 rows, it has " + std::to_string(ids.size()));
  }
  FILE* f = fopen(out_path, "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
    fprintf(stderr, "ai_data: cannot write %s\n", out_path);
    return 1;
  }
  return 0;
}

}  // namespace

// Returns 2 for wrong usage and 1 for a failed write, the same code fail exits with.
int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "dfn") == 0) return write_dfn(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "avatars") == 0) return write_avatars(argv[2], argv[3]);
  fprintf(stderr, "usage: ai_data dfn <methods.ini> <ai_data.dfn> | ai_data avatars <avatars.txt> <rows.inc>\n");
  return 2;
}
