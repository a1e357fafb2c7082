// Record layout (offsets within one window record, both versions):
//   0 x, 2 y, 4 width, 6 height (int16), 8 flags (int32), 12 object x[48],
//   108 object y[48] (int16), 204 object count (int16), 208 kinds[48] (int32),
//   400 names[48][64], 3472 styles[48][4], 3664 caption[64];
// version 0 (3796 bytes): 3728 font index (int16), 3732 parent, 3736
//   background index (int32), 3740 margins (int16 x 4);
// version 2 (4124 bytes, file starts with "FRM2"): 3728 font[64], 3792
//   parent, 3796 background[64], 3860 margins, 3868 slider lengths[48],
//   3916 texture[64], 3980 alpha (float), 3984 border[140].
#include "formw.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <sstream>

namespace {

// Stores the low 16 bits, low byte first, so -2 becomes FE FF. The caller must keep at + 1 inside
// the buffer, as nothing here checks it.
void Put16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
// The text must be shorter than cap, so at least one zero byte of the zero-filled record stays
// behind it as terminator: a 64-byte field takes 63 characters. On failure nothing is written and
// err names the field.
int PutText(std::vector<uint8_t>& b, size_t at, size_t cap, const std::string& s, std::string* err, const char* what) {
  if (s.size() >= cap) {
    if (err) *err = std::string(what) + " \"" + s + "\" is too long";
    return 0;
  }
  memcpy(&b[at], s.data(), s.size());
  return 1;
}

}  // namespace

// Makes a header and then one fixed-size record per window. An empty result can only mean failure,
// because even a form without windows yields its 4 or 8 header bytes.
std::vector<uint8_t> formw_Build(const formw_Form& form, std::string* err) {
  const size_t rec = form.version == 2 ? 4124 : 3796;
  std::vector<uint8_t> out(form.version == 2 ? 8 : 4, 0);
  if (form.version == 2) memcpy(out.data(), "FRM2", 4);
  // The count takes the last four header bytes: offset 4 behind "FRM2" in version 2, offset 0 in
  // version 0.
  Put32(out, out.size() - 4, (uint32_t)form.windows.size());
  for (size_t i = 0; i < form.windows.size(); i++) {
    const formw_Window& w = form.windows[i];
    // Starting from zeros matters: unused object slots, gaps between fields and the ends of texts
    // are not written later.
    std::vector<uint8_t> r(rec, 0);
    // Must come before the object loop, since each array in the record has 48 places. The x of a
    // 49th object would land at 12 + 2 * 48 = 108, on the y of the first.
    if (w.objects.size() > 48) {
      if (err) *err = "window " + std::to_string(i) + " has more than 48 objects";
      return {};
    }
    Put16(r, 0, w.x);
    Put16(r, 2, w.y);
    Put16(r, 4, w.width);
    Put16(r, 6, w.height);
    Put32(r, 8, (uint32_t)w.flags);
    Put16(r, 204, (int)w.objects.size());
    for (size_t j = 0; j < w.objects.size(); j++) {
      const formw_Object& o = w.objects[j];
      Put16(r, 12 + 2 * j, o.x);
      Put16(r, 108 + 2 * j, o.y);
      Put32(r, 208 + 4 * j, (uint32_t)o.kind);
      if (!PutText(r, 400 + 64 * j, 64, o.name, err, "object name")) return {};
      memcpy(&r[3472 + 4 * j], o.style, 4);
      // Offset 3868 lies beyond the 3796 bytes of a version 0 record, so this write has to stay
      // behind the version test.
      if (form.version == 2) r[3868 + j] = (uint8_t)o.slider_length;
    }
    if (!PutText(r, 3664, 64, w.caption, err, "caption")) return {};
    if (form.version == 2) {
      if (!PutText(r, 3728, 64, w.font, err, "font") || !PutText(r, 3796, 64, w.background, err, "background") ||
          !PutText(r, 3916, 64, w.texture, err, "texture") || !PutText(r, 3984, 140, w.border, err, "border"))
        return {};
      Put32(r, 3792, (uint32_t)w.parent);
      for (int k = 0; k < 4; k++) Put16(r, 3860 + 2 * k, w.margins[k]);
      uint32_t a;
      // Copies the bits of the float unchanged, so that Put32 can store them in the same byte
      // order as the integers.
      memcpy(&a, &w.alpha, 4);
      Put32(r, 3980, a);
    } else {
      Put16(r, 3728, w.font_index);
      Put32(r, 3732, (uint32_t)w.parent);
      Put32(r, 3736, (uint32_t)w.background_index);
      for (int k = 0; k < 4; k++) Put16(r, 3740 + 2 * k, w.margins[k]);
    }
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// Builds all bytes before opening the file, so a form that does not fit leaves an existing file at
// path untouched.
int formw_Write(const char* path, const formw_Form& form, std::string* err) {
  std::vector<uint8_t> b = formw_Build(form, err);
  if (b.empty()) return 0;
  FILE* f = fopen(path, "wb");
  if (!f) {
    if (err) *err = std::string("cannot write ") + path;
    return 0;
  }
  int ok = fwrite(b.data(), 1, b.size(), f) == b.size();
  // fclose comes first in the test so that the file is closed even after a short write. It also
  // flushes buffered data, so its failure counts as a failed write.
  return fclose(f) == 0 && ok;
}

namespace {

const struct { const char* name; int value; } kWinFlags[] = {
    {"translucent", 0x1}, {"border", 0x4}, {"title_icon", 0x8}, {"text", 0x10}, {"scroll_arrows", 0x20},
    {"right", 0x40}, {"justified", 0x80}, {"centred", 0x100}, {"scrolling", 0x200}, {"black_fill", 0x400},
    {"surfaces", 0x1000}, {"grow_width", 0x2000}, {"grow_height", 0x4000}, {"ornaments", 0x8000},
    {"paintbox", 0x10000}};

const struct { const char* name; int value; } kKinds[] = {{"graphic", 1}, {"input", 65}, {"text", 67}, {"slider", 69}};

// Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, while "010" gives 8.
// The whole text must be a number; otherwise *v keeps its value.
int ParseInt(const std::string& s, int* v) {
  char* end = nullptr;
  long x = strtol(s.c_str(), &end, 0);
  // Empty text needs its own test, because strtol then stops at the terminator just as it does
  // after a complete number.
  if (s.empty() || *end) return 0;
  *v = (int)x;
  return 1;
}

// Joins names and plain numbers with OR: "border|0x8" gives 0x4 | 0x8 = 0xC. An empty text gives
// 0, and an unknown name fails.
int ParseFlags(const std::string& s, int* v) {
  *v = 0;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, '|')) {
    int n;
    if (ParseInt(part, &n)) {
      *v |= n;
      continue;
    }
    int found = 0;
    for (auto& f : kWinFlags)
      if (part == f.name) *v |= f.value, found = 1;
    if (!found) return 0;
  }
  return 1;
}

// Splits a line into words; a word in double quotes may hold spaces.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isspace((unsigned char)line[i])) i++;
    if (i >= line.size()) break;
    std::string w;
    while (i < line.size() && !isspace((unsigned char)line[i])) {
      // Quotes may open in the middle of a word, so caption="Old mill" comes out as the single
      // word caption=Old mill, without the quotes.
      if (line[i] == '"') {
        size_t e = line.find('"', i + 1);
        // Without a closing quote the word runs to the end of the line. i then ends up past
        // line.size(), which the < tests of the loops allow for.
        if (e == std::string::npos) e = line.size();
        w += line.substr(i + 1, e - i - 1);
        i = e + 1;
      } else {
        w += line[i++];
      }
    }
    out.push_back(w);
  }
  return out;
}

}  // namespace

// Reads one statement per line into a freshly reset form. Objects go to the latest window, so
// their order in the source matters. On failure the form keeps the windows read so far.
int formw_ParseSource(const std::string& text, formw_Form* form, std::string* err) {
  *form = formw_Form();
  std::stringstream in(text);
  std::string line;
  int n = 0;
  // Captures n by reference, so the message carries the line being read at the time of the call.
  auto fail = [&](const std::string& what) {
    if (err) *err = "line " + std::to_string(n) + ": " + what;
    return 0;
  };
  while (std::getline(in, line)) {
    n++;
    // The cut happens before quotes are looked at, so a # inside a quoted text starts a comment
    // too.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "version") {
      if (w.size() != 2 || (w[1] != "0" && w[1] != "2")) return fail("version is 0 or 2");
      form->version = w[1] == "2" ? 2 : 0;
    } else if (w[0] == "window") {
      formw_Window win;
      if (w.size() < 5 || !ParseInt(w[1], &win.x) || !ParseInt(w[2], &win.y) || !ParseInt(w[3], &win.width) ||
          !ParseInt(w[4], &win.height))
        return fail("window x y width height [key=value ...]");
      for (size_t i = 5; i < w.size(); i++) {
        // Only the first = separates, so a value may itself contain further = signs.
        size_t eq = w[i].find('=');
        if (eq == std::string::npos) return fail("expected key=value: " + w[i]);
        std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
        int ok = 1;
        if (k == "flags") ok = ParseFlags(v, &win.flags);
        else if (k == "parent") ok = ParseInt(v, &win.parent);
        else if (k == "caption") win.caption = v;
        else if (k == "font") win.font = v;
        else if (k == "background") win.background = v;
        else if (k == "texture") win.texture = v;
        else if (k == "border") win.border = v;
        else if (k == "alpha") win.alpha = strtof(v.c_str(), nullptr);
        else if (k == "font_index") ok = ParseInt(v, &win.font_index);
        else if (k == "background_index") ok = ParseInt(v, &win.background_index);
        else if (k == "margins") {
          int m[4];
          // %i follows the same prefix rules as ParseInt. All four numbers must be read before any
          // margin replaces its default of 4.
          ok = sscanf(v.c_str(), "%i,%i,%i,%i", &m[0], &m[1], &m[2], &m[3]) == 4;
          for (int j = 0; ok && j < 4; j++) win.margins[j] = (int16_t)m[j];
        } else return fail("unknown window key " + k);
        if (!ok) return fail("bad value for " + k);
      }
      // Added only after every key was accepted, so a rejected window never enters the form.
      form->windows.push_back(win);
    } else if (w[0] == "object") {
      if (form->windows.empty()) return fail("object before any window");
      formw_Object o;
      // A kind may be a number or a name. For "slider" this parse fails and leaves o.kind alone;
      // the table below then sets 69 and marks it as good.
      int kind_ok = ParseInt(w.size() > 1 ? w[1] : "", &o.kind);
      for (auto& k : kKinds)
        if (w.size() > 1 && w[1] == k.name) o.kind = k.value, kind_ok = 1;
      if (w.size() < 4 || !kind_ok || !ParseInt(w[2], &o.x) || !ParseInt(w[3], &o.y))
        return fail("object kind x y [name] [key=value ...]");
      for (size_t i = 4; i < w.size(); i++) {
        size_t eq = w[i].find('=');
        // A word without = is the name, and the last such word wins. A name containing = would be
        // taken for a key.
        if (eq == std::string::npos) {
          o.name = w[i];
          continue;
        }
        std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
        int val;
        // A value that is no number falls through to the final else, so it gets the same message
        // as an unknown key.
        if (k == "style" && ParseInt(v, &val)) o.style[0] = (uint8_t)val;
        else if (k == "width" && ParseInt(v, &val)) o.style[1] = (uint8_t)val;
        else if (k == "height" && ParseInt(v, &val)) o.style[2] = (uint8_t)val;
        else if (k == "length" && ParseInt(v, &val)) o.slider_length = val;
        else return fail("bad object key " + w[i]);
      }
      // formw_Build has the same limit, but checking here lets the message name the source line.
      if (form->windows.back().objects.size() >= 48) return fail("more than 48 objects on a window");
      form->windows.back().objects.push_back(o);
    } else {
      return fail("unknown statement " + w[0]);
    }
  }
  // Checked after the loop, so the line named is the last one of the source.
  if (form->windows.size() > 96) return fail("more than 96 windows");
  return 1;
}
