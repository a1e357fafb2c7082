// Reading the city description files into the town records.
#include "lc_city.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "lc.h"
#include "lc_stadt.h"
#include "os.h"
#include "txt.h"
#include "vfs.h"

// Turns a city's INI text into a town record and hands the result to the markets.
// init_LeseStadtIni checks index and name, then read_record fetches its keys through
// CityFile::get, which gives the default when there is no file. For the played town read_record
// also calls read_neighbours, which comes back to read_record for records 1 to 3. Number lists and
// prototype lists both go through for_items. At the end init_StadtMarktKurven copies names and
// curves from init_StadtRecords to gm_TownInfo, so it has to run after the reading.
static_assert((int)LC_CITY_RECORDS <= (int)LC_TOWNS);
// read_record writes up to 31 name bytes and a terminator, so Name needs at least 32 bytes.
static_assert(LC_CITY_NAME < sizeof(StadtRecord::Name));

namespace {

enum { VALUE = 256 };

// Offsets of the six law groups inside the record's law block, with the
// number of values each holds.
struct LawGroup {
  const char* key;
  // The offset counts bytes, the count 32-bit values: Finanzgesetze start at 48 and end at 48 + 8
  // x 4 = 80, where Strafgesetze begin.
  int offset, count;
};
constexpr LawGroup kLaws[] = {
    {"Verfassungsgesetze", 0, 12}, {"Finanzgesetze", 48, 8},  {"Strafgesetze", 80, 12},
    {"Orvekngesetze", 128, 6},     {"Kirchengesetze", 152, 7}, {"DiebeRaeubergesetze", 180, 7},
};
// The last group has to end exactly where the block ends, or the memcpy in read_record would write
// past Gesetze or leave a tail unset.
static_assert(180 + 7 * 4 == sizeof(StadtRecord::Gesetze));

// One city file: its real path, or none when the file does not exist (every
// key then gives its default).
struct CityFile {
  char path[VFS_PATH_SIZE] = {};
  bool found = false;

  void get(const char* section, const char* key, const char* def, char out[VALUE]) const {
    if (found) {
      os_GetProfileString(section, key, def, out, VALUE, path);
    } else {
      snprintf(out, VALUE, "%s", def);
    }
  }
};

// The prototype named by a list item after its three-character prefix
// ("ob_", "gb_"); 0 for an item too short to carry a name after it.
int prot_after_prefix(const char* item, bool building) {
  while (*item == ' ' || *item == '\t') ++item;
  char name[VALUE];
  snprintf(name, sizeof name, "%s", item);
  size_t n = strlen(name);
  while (n && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = 0;
  // Skipping three characters of a shorter item would read behind its end. The prefix itself is
  // not compared: the `building` argument alone picks the table.
  if (n <= 3) return 0;
  return building ? gm_FindGebaeudeProtByName(name + 3) : gm_FindObjektProtByName(name + 3);
}

// Splits at commas: calls fn(item, index) for at most `max` items.
template <class Fn>
int for_items(const char* text, int max, Fn fn) {
  int n = 0;
  const char* p = text;
  // The loop below calls fn before it looks for an end, so without this test an empty text would
  // yield one empty item. Empty items between commas do count: "1,,3" gives three.
  if (!*p) return 0;
  while (n < max) {
    const char* end = strchr(p, ',');
    size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    char item[VALUE];
    // An overlong item is cut to 255 characters, but the walk goes on behind its real comma, so
    // the items after it keep their index.
    if (len >= sizeof item) len = sizeof item - 1;
    memcpy(item, p, len);
    item[len] = 0;
    fn(item, n++);
    if (!end) break;
    p = end + 1;
  }
  return n;
}

void read_pair(const CityFile& f, const char* section, const char* key, const char* def, int32_t out[2]) {
  char v[VALUE];
  f.get(section, key, def, v);
  // A list with one number leaves the second at 0: "1500" gives 1500 and 0.
  int32_t pair[2] = {0, 0};
  init_LeseZahlenliste(v, pair, 2);
  out[0] = pair[0];
  out[1] = pair[1];
}

// The default is parsed like text from the file; text without digits gives 0.
int32_t read_int(const CityFile& f, const char* section, const char* key, const char* def) {
  int32_t v[1] = {0};
  char text[VALUE];
  f.get(section, key, def, text);
  init_LeseZahlenliste(text, v, 1);
  return v[0];
}

void read_umland(const char* text, StadtUmland* u) {
  memset(u, 0, sizeof *u);
  // Item 0 is the building, item 1 the number, items 2 to 9 the objects. The limit of 10 keeps i -
  // 2 within 0..7.
  for_items(text, 10, [&](const char* item, int i) {
    if (i == 0) {
      u->GebProt = static_cast<uint8_t>(prot_after_prefix(item, true));
    } else if (i == 1) {
      // An empty item stores nothing, so the zero set here is what remains.
      int32_t v = 0;
      init_LeseZahlenliste(item, &v, 1);
      u->Anzahl = static_cast<uint8_t>(v);
    } else {
      u->Objekte[i - 2] = static_cast<uint16_t>(prot_after_prefix(item, false));
    }
  });
}

void read_goods(const CityFile& f, const char* key, uint16_t out[16]) {
  char v[VALUE];
  f.get("KONTOR", key, "", v);
  for_items(v, 16, [&](const char* item, int i) { out[i] = static_cast<uint16_t>(prot_after_prefix(item, false)); });
}

// Declared ahead because read_neighbours and read_record call each other.
void read_record(const char* city, StadtRecord* r, bool played);

void read_neighbours(const char* list) {
  // Record 0 belongs to the played town. The counter moves only for an accepted name: "A,../x,B"
  // puts A in record 1 and B in record 2.
  int next = 1;
  // Names beyond the table's three neighbours are ignored; a name that may
  // not become a path is left out with a message and the next one moves up.
  for_items(list, 64, [&](const char* item, int) {
    if (next > LC_NEIGHBOURS) return;
    while (*item == ' ' || *item == '\t') ++item;
    char name[VALUE];
    snprintf(name, sizeof name, "%s", item);
    size_t n = strlen(name);
    while (n && (name[n - 1] == ' ' || name[n - 1] == '\t')) name[--n] = 0;
    if (!init_IsPlainCityName(name)) {
      err_Messagef("init_LeseStadtIni(): neighbour town \"%.64s\" is not a plain file name", name);
      return;
    }
    // `false` ends the recursion after one level: a neighbour's own NachbarStadt list is not read.
    read_record(name, &init_StadtRecords[next++], false);
  });
}

void read_record(const char* city, StadtRecord* r, bool played) {
  // Goods, laws and land entries which the lists below do not reach keep the zero set here.
  memset(r, 0, sizeof *r);
  CityFile f;
  char rel[VFS_PATH_SIZE];
  snprintf(rel, sizeof rel, "%s/%s.ini", "gamedata/cities", city);
  // Without a root folder or without the file, found stays false and the record is filled from the
  // defaults alone.
  f.found = vfs_root && vfs_GetPath(rel, vfs_root, nullptr, f.path, sizeof f.path) != nullptr;

  const char* A = "A - ALLGEMEIN";
  char v[VALUE];
  f.get(A, "Stadtname", "Unknown", v);
  snprintf(r->Name, LC_CITY_NAME + 1, "%.*s", (int)LC_CITY_NAME, v);
  read_pair(f, A, "KartenPosition", "0,0", r->KartenPosition);
  r->Glaube = static_cast<uint8_t>(read_int(f, A, "Glaube", "0"));
  r->HistorieStart = read_int(f, A, "HistorieStart", "1400");
  r->HistorieEnde = read_int(f, A, "HistorieEnde", "1400");
  f.get(A, "Waehrung", "ob_GOLDGULDEN", v);
  r->Waehrung = static_cast<uint16_t>(prot_after_prefix(v, false));
  r->Land = static_cast<uint8_t>(read_int(f, A, "Land", "0"));
  r->Sprache = static_cast<uint8_t>(read_int(f, A, "Sprache", "0"));
  read_pair(f, A, "KartenOffset", "0, 0", r->KartenOffset);
  if (played) {
    f.get(A, "NachbarStadt", "", v);
    read_neighbours(v);
  }
  r->MaxPlayer = static_cast<uint8_t>(read_int(f, A, "MaxPlayer", "4"));

  char key[32];
  for (int i = 0; i < 10; ++i) {
    snprintf(key, sizeof key, "Einwohner_%i", i);
    read_pair(f, "A - EINWOHNER", key, "1400,0", r->Einwohner[i]);
    snprintf(key, sizeof key, "Prunk_%i", i);
    read_pair(f, "A - PRUNK", key, "1400,0", r->Prunk[i]);
  }

  f.get("B - WETTER", "Regenwahrscheinlichkeit", "0,0,0,0", v);
  init_LeseZahlenliste(v, r->Regen, 4);
  f.get("B - WETTER", "Schneewahrscheinlichkeit", "0,0,0,0", v);
  init_LeseZahlenliste(v, r->Schnee, 4);
  r->Zufrieren = read_int(f, "B - WETTER", "Zufrierenwahrscheinlichkeit", "0");

  f.get("C - PRIVILEGIEN", "Privilegien", "0,0,0,0,0,0,0,0,0,0,0", v);
  // The list reader writes 32-bit values while the record keeps bytes, so the numbers are read
  // here first and narrowed one by one. Missing ones stay 0.
  int32_t priv[11] = {};
  init_LeseZahlenliste(v, priv, 11);
  for (int i = 0; i < 11; ++i) r->Privilegien[i] = static_cast<uint8_t>(priv[i]);

  for (int i = 0; i < 8; ++i) {
    snprintf(key, sizeof key, "Umland%i", i);
    f.get("E - UMLAND", key, "", v);
    read_umland(v, &r->Umland[i]);
  }

  for (const LawGroup& g : kLaws) {
    f.get("F - GESETZE", g.key, "0,0,0,0", v);
    // Zeroed anew for each group, since the default names four values and a group has up to 12.
    // The array must hold the largest count in kLaws.
    int32_t laws[12] = {};
    init_LeseZahlenliste(v, laws, g.count);
    memcpy(r->Gesetze + g.offset, laws, sizeof(int32_t) * g.count);
  }

  read_goods(f, "Import", r->Import);
  read_goods(f, "Export", r->Export);
}

}  // namespace

// A town the markets do not know is never updated, and its prices and
// trade never move: every town of the records takes part, with its
// population and splendour curves.
void init_StadtMarktKurven() {
  // These four checks guard the loop and its memcpy calls, which take their sizes from the market
  // side and read that many bytes from the record.
  static_assert(static_cast<int>(GM_MARKET_TOWNS) <= static_cast<int>(LC_TOWNS));
  static_assert(sizeof gm_TownInfo[0].Name == sizeof init_StadtRecords[0].Name);
  static_assert(sizeof gm_TownInfo[0].Population == sizeof init_StadtRecords[0].Einwohner);
  static_assert(sizeof gm_TownInfo[0].Splendour == sizeof init_StadtRecords[0].Prunk);
  for (int t = 0; t < GM_MARKET_TOWNS; ++t) {
    const StadtRecord& r = init_StadtRecords[t];
    gm_TownCurves& c = gm_TownInfo[t];
    memcpy(c.Name, r.Name, sizeof c.Name);
    c.Name[sizeof c.Name - 1] = 0;
    memcpy(c.Population, r.Einwohner, sizeof c.Population);
    memcpy(c.Splendour, r.Prunk, sizeof c.Splendour);
  }
}

bool init_IsPlainCityName(const char* city) {
  if (!city || !*city) return false;
  // Looks at no more than 32 bytes; a name of 32 or more is refused, as the record keeps 31.
  size_t n = strnlen(city, LC_CITY_NAME + 1);
  if (n > LC_CITY_NAME) return false;
  // A dot in front is refused whatever follows; a dot further on, as in "a.b", passes.
  if (strcmp(city, ".") == 0 || strcmp(city, "..") == 0 || city[0] == '.') return false;
  for (size_t i = 0; i < n; ++i) {
    // Compared unsigned so that letters above 0x7F pass: 0xFC as a signed char would be -4 and
    // count as a control character.
    unsigned char c = static_cast<unsigned char>(city[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|')
      return false;
  }
  return true;
}

// Reads a sign and digits from the start of each item and ignores the rest: " -12, 7x" gives -12
// and 7. Slots beyond the returned count are not touched, so callers set them beforehand.
int init_LeseZahlenliste(const char* text, int32_t* values, int count) {
  if (!text || !values || count <= 0) return 0;
  return for_items(text, count, [&](const char* item, int i) {
    const char* p = item;
    while (*p == ' ' || *p == '\t') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = *p++ == '-';
    int64_t v = 0;
    // Values beyond the 32-bit range stop growing at its ends.
    while (*p >= '0' && *p <= '9') {
      // Once v has reached 2^31 further digits are skipped over without being added. The largest
      // step is 2147483647 x 10 + 9, which fits in 64 bits.
      if (v < 0x80000000LL) v = v * 10 + (*p - '0');
      ++p;
    }
    // The sign comes before the limits, so -2147483648 is kept while +2147483648 becomes
    // 2147483647.
    if (neg) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    values[i] = static_cast<int32_t>(v);
  });
}

int init_LeseStadtIni(const char* city, int index) {
  if (index < 0 || index >= LC_CITY_RECORDS) {
    err_Messagef("init_LeseStadtIni(): town record %i is outside the table", index);
    return 0;
  }
  if (!init_IsPlainCityName(city)) {
    err_Messagef("init_LeseStadtIni(): city \"%.64s\" is not a plain file name", city ? city : "");
    return 0;
  }
  // Cleared only after both checks have passed, so a refused call leaves the old towns in place.
  if (index == 0) memset(init_StadtRecords, 0, sizeof init_StadtRecords);
  read_record(city, &init_StadtRecords[index], index == 0);
  // Rebuilds the whole market table, also when a single neighbour record was read.
  init_StadtMarktKurven();
  return 1;
}

int init_GetStadtName(const char* city, char* out, int size) {
  if (!out || size <= 0) return 0;
  const char* c = city ? city : "";
  char label[96];
  snprintf(label, sizeof label, "_STADTAUSWAHL_%s_INFO+0", c);
  // Labels are looked up in capitals: "Berlin" asks for "_STADTAUSWAHL_BERLIN_INFO+0". The cast
  // keeps letters above 0x7F in the range toupper accepts.
  for (char* p = label; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  int text = txt_GetLabelIndex(label);
  const char* name = text >= 0 ? txt_Get(text) : nullptr;
  // A missing label or an empty text falls back to the city's file name; the result is cut to fit
  // `size`.
  snprintf(out, static_cast<size_t>(size), "%s", name && *name ? name : c);
  return 1;
}
