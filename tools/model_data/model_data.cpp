// Writes the prototype tables "A_Geb.dat" (72 x 589 bytes) and "A_Obj.dat"
// (731 x 65 bytes) from the readable demo tables.
//
//   model_data <objects.txt> <buildings.txt> <output folder>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gm_records.h"

// Turns two whitespace-separated text tables into fixed arrays of records and dumps those arrays
// byte for byte as data files. The number that opens a line is the record's index in its array, so
// numbers that are not listed stay as zero records. Objects must be read before buildings, because
// a building's slots are checked against the object table. The readers keep the current file and
// line in two globals, which fail prints before it ends the program. Both tables are parsed
// completely before the first output file is opened, so a bad line leaves earlier output
// untouched.
static int g_line = 0;
static const char* g_file = "";

// Does not return, so callers use a value right after their check without an else branch.
[[noreturn]] static void fail(const std::string& what) {
  fprintf(stderr, "model_data: %s:%d: %s\n", g_file, g_line, what.c_str());
  exit(1);
}

// Accepts a decimal number only if the whole string was consumed, so "12x" fails on the leftover
// character. Both bounds are inclusive. The empty string needs its own test, since strtol returns
// 0 for it and leaves nothing over.
static long num(const std::string& s, long lo, long hi) {
  char* end = nullptr;
  long v = strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || v < lo || v > hi) fail("bad number '" + s + "'");
  return v;
}

// A trailing separator adds no part: "3,4," gives two parts, while "3,,4" gives three with an
// empty one in the middle. An empty string gives no parts at all.
static std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, sep)) out.push_back(cur);
  return out;
}

// The limit leaves room for the terminator, so the longest name has 31 characters.
static void set_name(char* dst, const std::string& n) {
  if (n.size() >= 32) fail("name too long: " + n);
  memcpy(dst, n.c_str(), n.size() + 1);
}

static void read_objects(const char* path, ObjektProt* t) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read ") + path);
  g_file = path;
  std::string line;
  g_line = 0;
  while (std::getline(in, line)) {
    ++g_line;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string f[8];
    for (auto& x : f)
      if (!(ls >> x)) fail("too few fields");
    int n = static_cast<int>(num(f[0], 1, 730));
    ObjektProt& o = t[n];
    // A filled name marks a record as taken. This works because the table starts zeroed and each
    // accepted line stores a non-empty name.
    if (o.Name[0]) fail("object " + f[0] + " listed twice");
    o.Kind = static_cast<uint8_t>(num(f[1], 0, 255));
    o.Gruppe = static_cast<uint8_t>(num(f[2], 0, 24));
    o.Zeit = static_cast<int32_t>(num(f[3], 0, 1000000));
    o.Einheiten = static_cast<uint16_t>(num(f[4], 0, 65535));
    o.PreisBasis = static_cast<int32_t>(num(f[5], 0, 10000000));
    o.NoBuy = static_cast<uint8_t>(num(f[6], 0, 255));
    set_name(o.Name, f[7]);
    std::string r;
    int k = 0;
    // Up to four materials follow the fixed fields. "12*3 missing" gives Roh 12 and 0xFFFF with
    // quantities 3 and 0, so a missing material still uses up a place.
    while (ls >> r) {
      if (k >= 4) fail("more than four raw materials");
      if (r == "missing") {
        o.Roh[k++] = 0xFFFF;
        continue;
      }
      auto p = split(r, '*');
      if (p.size() != 2) fail("raw material must be object*quantity: " + r);
      o.Roh[k] = static_cast<uint16_t>(num(p[0], 1, 730));
      o.RohMenge[k] = static_cast<uint16_t>(num(p[1], 1, 65535));
      ++k;
    }
  }
}

// Fewer values than max are allowed and leave the remaining bytes as they were. The store keys
// pass the address of one byte with a max of 3, so their values run on into the bytes behind it
// and depend on the record's layout.
static void bytes(const std::string& v, uint8_t* dst, int max, long hi) {
  auto p = split(v, ',');
  if (static_cast<int>(p.size()) > max) fail("too many values: " + v);
  for (size_t i = 0; i < p.size(); ++i) dst[i] = static_cast<uint8_t>(num(p[i], 0, hi));
}

static void read_buildings(const char* path, GebaeudeProt* t, const ObjektProt* objs) {
  std::ifstream in(path);
  if (!in) fail(std::string("cannot read ") + path);
  g_file = path;
  std::string line;
  g_line = 0;
  while (std::getline(in, line)) {
    ++g_line;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string first, kv;
    ls >> first;
    int n = static_cast<int>(num(first, 1, 71));
    GebaeudeProt& g = t[n];
    if (g.Name[0]) fail("building " + first + " listed twice");
    while (ls >> kv) {
      size_t eq = kv.find('=');
      if (eq == std::string::npos) fail("expected key=value: " + kv);
      std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
      if (k == "type") g.Typ = static_cast<uint8_t>(num(v, 0, 255));
      else if (k == "level") g.Level = static_cast<uint8_t>(num(v, 0, 255));
      else if (k == "max") g.MaxLevel = static_cast<uint8_t>(num(v, 0, 255));
      else if (k == "name") set_name(g.Name, v);
      else if (k == "prof") bytes(v, g.Berufe, 6, 75);
      else if (k == "plohn") bytes(v, g.BerufLohn, 6, 255);
      else if (k == "wk") bytes(v, g.ArbeiterKlasse, 2, 26);
      else if (k == "wp") bytes(v, g.ArbeiterPlaetze, 2, 255);
      else if (k == "wl") bytes(v, g.ArbeiterLohn, 2, 255);
      else if (k == "store") bytes(v, &g.LagerRoh, 3, 255);
      else if (k == "storemax") bytes(v, &g.LagerRohMax, 3, 255);
      else if (k == "build") g.Bauzeit = static_cast<int32_t>(num(v, 0, 1000));
      else if (k == "value") g.BaseValue = static_cast<int32_t>(num(v, 0, 100000));
      // The loader adds the rooms installed at creation to these places.
      else if (k == "rooms") g.RoomCount = static_cast<uint8_t>(num(v, 0, 32));
      else if (k == "slots") {
        auto s = split(v, ',');
        if (s.size() > 64) fail("more than 64 slots");
        // "+12:3:40/7;9" stores 0x800C, class 3, value 40 and the prerequisites 7 and 9. A plain
        // "12" leaves class, value and prerequisites at zero, and "~" stores 0xFFFF.
        for (size_t i = 0; i < s.size(); ++i) {
          std::string e = s[i];
          if (e == "~") {
            g.Slots[i] = 0xFFFF;
            continue;
          }
          bool inst = !e.empty() && e[0] == '+';
          if (inst) e = e.substr(1);
          std::string pre;
          size_t sl = e.find('/');
          // The part after the slash must be saved before e is cut down to the part in front of
          // it.
          if (sl != std::string::npos) pre = e.substr(sl + 1), e = e.substr(0, sl);
          auto parts = split(e, ':');
          int o = static_cast<int>(num(parts[0], 1, 730));
          if (!objs[o].Name[0]) fail("slot names the undefined object " + parts[0]);
          // Object numbers end at 730, so the top bit is free to mark an installed slot.
          g.Slots[i] = static_cast<uint16_t>(o | (inst ? 0x8000 : 0));
          if (parts.size() == 3) {
            g.SlotClass[i] = static_cast<uint8_t>(num(parts[1], 0, 255));
            g.SlotValue[i] = static_cast<uint8_t>(num(parts[2], 0, 255));
          } else if (parts.size() != 1) {
            fail("slot must be object[:class:value]: " + s[i]);
          }
          auto pr = pre.empty() ? std::vector<std::string>{} : split(pre, ';');
          if (pr.size() > 2) fail("more than two prerequisites");
          for (size_t k2 = 0; k2 < pr.size(); ++k2) g.Prereq[i][k2] = static_cast<uint16_t>(num(pr[k2], 1, 730));
        }
        // Counts the "~" places too, since they hold a position in the list.
        g.UsedSlots = static_cast<uint8_t>(s.size());
      } else {
        fail("unknown key " + k);
      }
    }
  }
}

static void write(const std::string& path, const void* data, size_t n) {
  FILE* f = fopen(path.c_str(), "wb");
  // The result of fclose counts as well, because buffered bytes may only reach the disk there.
  if (!f || fwrite(data, 1, n, f) != n || fclose(f) != 0) {
    fprintf(stderr, "model_data: cannot write %s\n", path.c_str());
    exit(1);
  }
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: model_data <objects.txt> <buildings.txt> <output folder>\n");
    return 2;
  }
  // Static storage starts zeroed, which the duplicate checks and the unlisted records rely on.
  static ObjektProt objs[731];
  static GebaeudeProt gebs[72];
  read_objects(argv[1], objs);
  read_buildings(argv[2], gebs, objs);
  std::string dir = argv[3];
  // An empty folder argument stays empty, so the files go to the current directory.
  if (!dir.empty() && dir.back() != '/') dir += '/';
  write(dir + "A_Obj.dat", objs, sizeof objs);
  write(dir + "A_Geb.dat", gebs, sizeof gebs);
  // The arrays are written as they lie in memory, so the record sizes are the file format: 731 *
  // 65 and 72 * 589 bytes. A change of layout that alters a size stops the build here.
  static_assert(sizeof objs == 47515 && sizeof gebs == 42408);
  return 0;
}
