// The text formatter: one pass over a working buffer per call, replacing
// placeholders in place; layout codes stay for the window's text layout.
//
// Two rules keep outside text harmless. Text from the text table may hold
// placeholders of its own, which are expanded in turn; text that reaches the
// formatter as a string pointer or as a name (typed by a player, sent by a
// peer, read from a savegame) is inserted as plain text and the scan moves
// past it, so its markers neither expand nor take arguments. And every
// buffer is filled bounded: a replacement that does not fit fails the call.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "d2.h"
#include "err.h"
#include "io.h"
#include "tb.h"
#include "txt.h"

io_GameHooks io_Game;

namespace {

bool d2_ValidObject(int o) { return o >= 0 && o < D2_MAX_OBJECTS - 1 && d2_Objects[o].in_use; }
bool d2_ValidWindow(int w) { return w >= 0 && w < D2_MAX_WINDOWS && d2_Windows[w].in_use; }

// The scan stops replacing when a result would reach past this position.
constexpr int kReplaceLimit = 6091;
// The window's text and this call's buffer together stay below this.
constexpr int kWindowLimit = 6095;

enum Flavour { WINDOW, BUFFER, SAMPLE };

struct Ctx {
  char buf[IO_BUFFER + 8];
  int len;
  Flavour flavour;
  const io_Arg* args;
  int argc, argi;
  TextId self;     // the call's text: random variants are looked for behind it
  bool literal;
  int article;     // pending article mode 0..6
  bool plural;
  bool values_added, redraw_screen;
  char* dest;      // io_TextToBuffer's destination ("$C")
  size_t dest_size;
};

const io_Arg& NextArg(Ctx& c) {
  static const io_Arg none;
  return c.argi < c.argc ? c.args[c.argi++] : none;
}

int64_t NextInt(Ctx& c) {
  const io_Arg& a = NextArg(c);
  switch (a.kind) {
    case io_Arg::INT: return a.i;
    case io_Arg::REAL: return (int64_t)a.d;
    case io_Arg::PTR: return (int64_t)(intptr_t)a.p;
    default: return 0;
  }
}

double NextReal(Ctx& c) {
  const io_Arg& a = NextArg(c);
  return a.kind == io_Arg::REAL ? a.d : a.kind == io_Arg::INT ? (double)a.i : 0.0;
}

const void* NextPtr(Ctx& c) {
  const io_Arg& a = NextArg(c);
  return a.kind == io_Arg::PTR ? a.p : nullptr;
}

bool IsGender(int id) { return id >= 0 && id < TXT_MAX_TEXTS && txt_Flags[id] <= TXT_NEUTER; }

// Form n of a text: gendered noun texts have four singular and four plural
// forms (n is held to 1..4, so no digit walks off the text); other texts
// have one.
const char* FormOf(int id, int n, int mode) {
  if (id < 0 || id >= TXT_MAX_TEXTS || !txt_Texts[id]) return "";
  if (!IsGender(id)) return txt_Texts[id];
  if (n < 1 || n > 4) n = 1;
  const char* s = txt_GetVariant(txt_Texts[id], n, mode);
  return s ? s : "";
}

// Replaces buf[start, end) by r; false when the result would not fit.
bool Replace(Ctx& c, int start, int end, const char* r, int rlen) {
  if (start + rlen > kReplaceLimit) return false;
  int newlen = c.len - (end - start) + rlen;
  if (newlen > IO_BUFFER - 1) return false;
  memmove(c.buf + start + rlen, c.buf + end, (size_t)(c.len - end + 1));
  memcpy(c.buf + start, r, (size_t)rlen);
  c.len = newlen;
  return true;
}
bool Replace(Ctx& c, int start, int end, const char* r) { return Replace(c, start, end, r, (int)strlen(r)); }

// Digits of v, zero-padded to at least pad digits, with a point before every
// further group of three; a minus sign stays in front and is not counted.
void Group(int64_t v, int pad, bool grouped, char* out, size_t size) {
  uint64_t mag = v < 0 ? (uint64_t)0 - (uint64_t)v : (uint64_t)v;
  // printf counts a minus sign in the width: "%05d" of -42 is "-0042".
  int width = pad < 0 ? 0 : v < 0 && pad > 0 ? pad - 1 : pad;
  if (width > 30) width = 30;
  char digits[40];
  int n = 0;
  do {
    digits[n++] = (char)('0' + mag % 10);
    mag /= 10;
  } while (mag);
  while (n < width) digits[n++] = '0';
  char tmp[64];
  int o = 0;
  if (v < 0) tmp[o++] = '-';
  for (int i = n - 1; i >= 0; i--) {
    tmp[o++] = digits[i];
    if (grouped && i > 0 && i % 3 == 0) tmp[o++] = '.';
  }
  tmp[o] = 0;
  if ((size_t)o >= size) o = (int)size - 1;
  memcpy(out, tmp, (size_t)o);
  out[o] = 0;
}

bool AddValue(int32_t v, Ctx& c) {
  c.values_added = true;
  if (c.flavour == BUFFER) return true;
  d2_Window& w = d2_Windows[d2_CurrentWindow];
  if (w.value_count < 0 || w.value_count >= IO_VALUES) {
    err_Message("io_Text(): too many icons before redraw!");
    return false;
  }
  w.values[w.value_count++] = v;
  return true;
}

// The article of a pending mode before a noun of a gender; number_ok lets a
// number written before the placeholder move between article and noun.
// Writes the result and moves *start back over such a number.
void WithArticle(Ctx& c, const char* noun, int gender, int form, int mode, bool number_ok, int* start, char* out,
                 size_t size) {
  static const int kBase[7] = {0, 59, 59, 56, 56, 62, 62};
  const char* art = FormOf(kBase[c.article] + gender, form, mode);
  char elided[IO_NAME_SIZE];
  // French elides a singular article before a vowel and joins it to the
  // noun without a blank ("l'arbre"); "les" before a plural stays whole.
  const char* gap = " ";
  if (io_GetLanguage() == IO_FRENCH && c.article >= 3 && art[0] && mode == TXT_SINGULAR) {
    io_Elide(noun, art, elided);
    art = elided;
    if (art[strlen(art) - 1] == '\'') gap = "";
  }
  int p = *start - 1;
  while (number_ok && p >= 0 && c.buf[p] == ' ') p--;
  if (number_ok && p >= 0 && isdigit((unsigned char)c.buf[p])) {
    char number[32];
    int first = io_NumberBefore(c.buf, p, number);
    snprintf(out, size, "%s%s%s %s", art, gap, number, noun);
    *start = first;
  } else {
    snprintf(out, size, "%s%s%s", art, gap, noun);
  }
  if (io_GetLanguage() == IO_GERMAN && c.article % 2 == 0) out[0] = (char)toupper((unsigned char)out[0]);
  c.article = 0;
}

// A random variant "{rk" + separator + count + closing character.
int RandomVariant(Ctx& c, int pos, int lp, bool* ok) {
  *ok = true;
  char k = c.buf[lp + 1];
  if (!((k >= '1' && k <= '9') || k == ':') || !c.buf[lp + 2]) return lp + 1;
  int j = lp + 3, n = 0;
  for (int digits = 0; isdigit((unsigned char)c.buf[j]) && digits < 5; digits++) n = n * 10 + (c.buf[j++] - '0');
  int end = c.buf[j] ? j + 1 : j;
  uint32_t flag = (uint32_t)(k - 40);
  int first = -1;
  if (!c.literal)
    for (int t = (int)c.self; t < txt_TextCount && t < TXT_MAX_TEXTS; t++)
      if (txt_Flags[t] == flag) {
        first = t;
        break;
      }
  // A text's variant is presentation on this machine only, so it draws from
  // the local generator and leaves the shared one of the game alone.
  int idx = first < 0 ? -1 : first + LocalRandomInt(n);
  if (idx < 0 || idx >= TXT_MAX_TEXTS || !txt_Texts[idx] || !txt_Texts[idx][0]) {
    err_Message("io_Text(): Missing Random-Text (e.g. {r1})...");
    return end;
  }
  if (!Replace(c, pos, end, txt_Texts[idx])) *ok = false;
  return pos + 1;
}

// "$W": the buffer before the letter goes to the current window, the rest to
// window n of form f.
int WindowSwitch(Ctx& c, int d, int lp) {
  char nc = c.buf[lp + 1];
  int n = nc >= '1' && nc <= '8' ? nc - '0' : -1;
  d2_Window& w = d2_Windows[d2_CurrentWindow];
  int have = (int)strnlen(w.text, IO_BUFFER);
  if (have + c.len < kWindowLimit) {
    memcpy(w.text + have, c.buf, (size_t)lp);
    w.text[have + lp] = ' ';
    w.text[have + lp + 1] = 0;
    if (d2_ValidObject(w.object)) d2_Objects[w.object].draw_state = 2;
  }
  int rest = nc ? lp + 2 : lp + 1;
  memmove(c.buf, c.buf + rest, (size_t)(c.len - rest + 1));
  c.len -= rest;
  // The rest of the text is written into the new window, so a window without
  // a text buffer (a form's picture or button window) cannot take it: the
  // switch is refused and the text stays in the current window.
  int target = d2_GetFormWindow(d < 0 ? d2_CurrentForm : d, n);
  if (d2_ValidWindow(target) && !d2_Windows[target].text) {
    err_Messagef("io_Text(): window %d of form %d has no text", n, d < 0 ? d2_CurrentForm : d);
    return 0;
  }
  d2_SetForm(d < 0 ? 0 : d, n);
  return 0;
}

// Expands the buffer; false when a replacement did not fit.
bool Scan(Ctx& c) {
  const bool win = c.flavour != BUFFER;
  const bool sample = c.flavour == SAMPLE;
  int pos = 0;
  while (pos < c.len && pos <= IO_BUFFER) {
    const char m = c.buf[pos];
    if (m != '%' && m != '$' && m != '{') {
      pos += (int)strcspn(c.buf + pos, "%${");
      continue;
    }
    int d = -1, lp = pos + 1;
    if (isdigit((unsigned char)c.buf[lp])) d = c.buf[lp++] - '0';
    const char code = c.buf[lp];
    char r[IO_BUFFER];
    switch (code) {
      case '%':
        if (d >= 0) {
          pos = lp;
          break;
        }
        if (!Replace(c, pos, lp + 1, "\x16", 1)) return false;
        pos++;
        break;
      case 'B': case 'b':
        if (m != '%') {
          pos = lp + 1;
          break;
        }
        c.article = code == 'B' ? 4 : 3;
        if (!Replace(c, pos, lp + 1, "", 0)) return false;
        break;
      case 'U': case 'u':
        c.article = code == 'U' ? 2 : 1;
        if (!Replace(c, pos, lp + 1, "", 0)) return false;
        break;
      case 'E': case 'e': {
        c.article = code == 'E' ? 6 : 5;
        int end = lp + 1;
        if (c.buf[end] && c.buf[end] != ' ') end++;
        if (!Replace(c, pos, end, "", 0)) return false;
        break;
      }
      case 'C':
        if (win) {
          d2_Window& w = d2_Windows[d2_CurrentWindow];
          w.text[0] = 0;
          w.value_count = 0;
          memset(w.values, 0, sizeof w.values);
          d2_ClearWindow(d2_CurrentWindow, 0);
        } else if (c.dest) {
          memset(c.dest, 0, c.dest_size < 128 ? c.dest_size : 128);
        }
        pos = lp + 1;
        break;
      case 'D': {
        int season = 0, year = 0;
        if (sample) year = 1404;  // round 4: spring of 1404
        else {
          const void* t = NextPtr(c);
          if (!t || !io_Game.date || !io_Game.date(t, &season, &year)) season = year = 0;
        }
        snprintf(r, sizeof r, "%s %i", FormOf(76 + (season & 3), 1, TXT_SINGULAR), year);
        if (!Replace(c, lp - 1, lp + 1, r)) return false;
        pos = lp - 1 + (int)strlen(r);
        break;
      }
      case 'F':
        pos = lp + 1;
        break;
      case 'G': {
        int prot = sample ? 11 : -1;
        char own[64] = "";
        if (!sample) {
          const void* g = NextPtr(c);
          if (!g || !io_Game.building || !io_Game.building(g, &prot, own, sizeof own)) prot = -1;
        }
        int id = prot < 0 ? -1 : 14 * (prot + 77);
        const char* noun = id < 0 ? "" : d >= 0 ? FormOf(id, d, TXT_SINGULAR) : txt_Get(id);
        char named[160];
        if (own[0]) snprintf(named, sizeof named, "%s >%s<", noun, own);
        else snprintf(named, sizeof named, "%s", noun);
        int start = pos;
        if (c.article && IsGender(id)) WithArticle(c, named, (int)txt_Flags[id], d, TXT_SINGULAR, false, &start, r, sizeof r);
        else snprintf(r, sizeof r, "%s", named);
        c.article = 0;
        if (!Replace(c, start, lp + 1, r)) return false;
        pos = start + (int)strlen(r);  // a building's own name is plain text
        break;
      }
      case 'I': {
        int64_t v = sample ? 9999 : (int32_t)NextInt(c);
        if (v == 0 || v > 1) c.plural = true;
        else c.plural = false;
        Group(v, d, !win, r, sizeof r);
        if (!Replace(c, pos, lp + 1, r)) return false;
        pos += (int)strlen(r);
        break;
      }
      case 'i': {
        const char next = c.buf[lp + 1];
        if (win && (next == 'i' || next == 'c' || next == 'b' || next == 'a' || next == 'n' || next == 't')) {
          int32_t v = -1;
          if (next == 'i' || next == 'c' || next == 'b') v = sample ? 999 : (int32_t)NextInt(c);
          if (next == 't') {
            int font = d2_Windows[d2_CurrentWindow].font;
            v = font == 66 || font == 68 ? D2_ID_OK : 1213;
          }
          AddValue(v, c);
          pos = lp + 2;
          break;
        }
        if (!win && (next == 'i' || next == 'c' || next == 'b' || next == 'a' || next == 'n')) {
          if (next == 'i' || next == 'c' || next == 'b') NextInt(c);
          pos = lp + 2;
          break;
        }
        int64_t v = sample ? 999 : (int32_t)NextInt(c);
        c.plural = v == 0 || v > 1;
        Group(v, d, win, r, sizeof r);
        if (!Replace(c, pos, lp + 1, r)) return false;
        pos += (int)strlen(r);
        break;
      }
      case 'f': {
        if (sample) {
          pos = lp + 1;
          break;
        }
        double v = NextReal(c);
        int p = 2, end = lp + 1;
        if (c.buf[lp + 1] >= '1' && c.buf[lp + 1] <= '8') {
          p = c.buf[lp + 1] - '0';
          end++;
        }
        if (d >= 0) snprintf(r, sizeof r, "%0*.*f", d, p, v);
        else snprintf(r, sizeof r, "%.*f", p, v);
        if (!Replace(c, pos, end, r)) return false;
        pos += (int)strlen(r);
        break;
      }
      case 'N': {
        const char t = c.buf[lp + 1];
        if (m != '%' || d < 0 || !isdigit((unsigned char)t)) {
          pos = lp + 1;
          break;
        }
        char name[IO_NAME_SIZE] = "";
        int gender = 0;
        if (sample) snprintf(name, sizeof name, "Spielername");
        else {
          int slot = (int)NextInt(c);
          io_PlayerName(slot, d, t - '0', name);
          io_PersonView pv{};
          if (slot >= 0 && slot < 0xFFFE && io_Game.person && io_Game.person(slot, &pv))
            gender = pv.town_owner ? TXT_NEUTER : pv.sex ? TXT_FEMININE : TXT_MASCULINE;
        }
        int start = pos;
        if (c.article) WithArticle(c, name, gender, d, TXT_SINGULAR, true, &start, r, sizeof r);
        else snprintf(r, sizeof r, "%s", name);
        c.plural = false;
        if (!Replace(c, start, lp + 2, r)) return false;
        pos = start + (int)strlen(r);  // names are plain text
        break;
      }
      case 'S': case 's': {
        if (m == '{') {
          pos = lp + 1;
          break;
        }
        if (code == 'S' && m == '$' && d < 0) {
          if (!Replace(c, pos, lp + 1, "          ", 10)) return false;
          pos += 10;
          break;
        }
        const char* noun = "";
        int id = -1;
        bool trusted = false;
        if (sample) noun = "XXXXXXXXX";
        else {
          const io_Arg& a = NextArg(c);
          if (a.kind == io_Arg::INT && a.i >= 0 && a.i < IO_TEXT_LIMIT) id = (int)a.i;
          else if (a.kind == io_Arg::PTR && a.p && (intptr_t)a.p > 0 && (intptr_t)a.p < IO_TEXT_LIMIT)
            id = (int)(intptr_t)a.p;
          else if (a.kind == io_Arg::PTR && a.p) noun = (const char*)a.p;
          // An integer that is no text number is never taken for a pointer.
        }
        const int form = d < 0 ? 1 : d;
        const int mode = code == 'S' || c.plural ? TXT_PLURAL : TXT_SINGULAR;
        int gender = sample ? TXT_MASCULINE : -1;
        if (id >= 0) {
          trusted = true;
          noun = FormOf(id, form, mode);
          if (IsGender(id)) gender = (int)txt_Flags[id];
        }
        int start = pos;
        const char* result = noun;
        if (c.article && gender >= 0) {
          WithArticle(c, noun, gender, form, mode, true, &start, r, sizeof r);
          result = r;
        }
        c.article = 0;
        c.plural = false;
        int rlen = (int)strnlen(result, IO_BUFFER);
        if (!Replace(c, start, lp + 1, result, rlen)) return false;
        pos = trusted ? start : start + rlen;
        break;
      }
      case 'T': {
        if (m != '%' || d >= 0) {
          pos = lp + 1;
          break;
        }
        r[0] = 0;
        if (sample) snprintf(r, sizeof r, "%i%c", 999, 17);
        else {
          int32_t amount = (int32_t)NextInt(c);
          if (io_Game.money) io_Game.money(amount, r, 64);
        }
        if (!Replace(c, pos, lp + 1, r)) return false;
        pos += (int)strlen(r);
        break;
      }
      case 'W':
        if (c.flavour == BUFFER) {
          pos = lp + 1;
          break;
        }
        pos = WindowSwitch(c, d, lp);
        break;
      case 'X':
        if (c.flavour != WINDOW) {
          pos = lp + 1;
          break;
        }
        c.buf[lp - 1] = ' ';
        c.buf[lp] = ' ';
        c.redraw_screen = true;
        pos = lp + 1;
        break;
      case 'a': {
        if (d < 0 && m == '%') {
          int64_t v = sample ? 4 : (int32_t)NextInt(c);
          snprintf(r, sizeof r, "%lld%c", (long long)v, 20);
          if (!Replace(c, pos, lp + 1, r)) return false;
          pos += (int)strlen(r);
        } else {
          if (!Replace(c, lp - 1, lp + 1, "\x14", 1)) return false;
          pos = lp;
        }
        break;
      }
      case 'l': case 't': {
        // A plain buffer has no value list: the code stays and takes nothing.
        if (!win) {
          pos = lp + 1;
          break;
        }
        int32_t v = sample ? 6278 : (int32_t)NextInt(c);
        AddValue(v, c);
        pos = lp + 1;
        break;
      }
      case 'm':
        if (!win) {
          pos = lp + 1;
          break;
        }
        if (c.buf[lp + 1] == 't') {
          int32_t a = sample ? 6278 : (int32_t)NextInt(c);
          int32_t b = sample ? 6278 : (int32_t)NextInt(c);
          AddValue(a, c);
          AddValue(b, c);
          pos = lp + 2;
        } else {
          AddValue(-1, c);
          pos = lp + 1;
        }
        break;
      case 'r': {
        bool ok;
        pos = RandomVariant(c, pos, lp, &ok);
        if (!ok) return false;
        break;
      }
      case 'v':
        if (!sample) NextArg(c);
        pos = lp + 1;
        break;
      case 'w': {
        int coin = -1;
        if (sample) coin = (2275 - 2151) / 2;
        else {
          int town = (int)NextInt(c);
          coin = io_Game.town_coin ? io_Game.town_coin(town) : -1;
        }
        const char* name = coin < 0 ? "" : FormOf(2151 + 2 * coin, 1, TXT_PLURAL);
        if (!Replace(c, lp - 1, lp + 1, name)) return false;
        pos = lp;  // the currency's name is a text of the table
        break;
      }
      default:
        pos = isalpha((unsigned char)code) ? lp + 1 : lp;
    }
  }
  return true;
}

// Copies a text of the table, or a literal string cut to the buffer.
bool Prepare(Ctx& c, TextId text, bool signed_id) {
  c.len = 0;
  c.article = 0;
  c.plural = c.values_added = c.redraw_screen = false;
  c.argi = 0;
  c.self = text;
  bool is_id = signed_id ? text < IO_TEXT_LIMIT : (uintptr_t)text < IO_TEXT_LIMIT;
  c.literal = !is_id;
  const char* s;
  if (is_id) {
    if (text < 0 || !txt_Texts[text]) return false;
    s = txt_Texts[text];
    size_t n = strnlen(s, IO_MAX_TABLE_TEXT + 1);
    if (n > IO_MAX_TABLE_TEXT) return false;
  } else {
    s = reinterpret_cast<const char*>(text);
  }
  c.len = (int)strnlen(s, IO_BUFFER - 1);
  memcpy(c.buf, s, (size_t)c.len);
  c.buf[c.len] = 0;
  return true;
}

// Redraws the form of the window for its layout, without drawing.
void LayoutForm(int window) {
  const d2_Window& w = d2_Windows[window];
  if (!d2_ValidObject(w.object)) return;
  int form = d2_Objects[w.object].form;
  if (form <= 0 || form >= D2_MAX_FORMS || !d2_Forms[form].in_use) {
    int saved = d2_LayoutOnly;
    d2_LayoutOnly = 1;
    d2_DrawWindow(window, d2_ScreenSurface);
    d2_LayoutOnly = saved;
    return;
  }
  int saved = d2_LayoutOnly;
  d2_LayoutOnly = 1;
  if (d2_Forms[form].surface_form) d2_RenderFormSurface(form);
  else
    for (int i = 0; i < d2_Forms[form].window_count; i++) d2_DrawWindow(d2_Forms[form].windows[i], d2_ScreenSurface);
  d2_LayoutOnly = saved;
}

int WindowText(Ctx& c, TextId text) {
  if (!txt_IsOpen || !d2_ValidWindow(d2_CurrentWindow) || !d2_Windows[d2_CurrentWindow].text) return -1;
  if (!Prepare(c, text, false)) return -1;
  if (!Scan(c)) return -1;
  if (!d2_ValidWindow(d2_CurrentWindow) || !d2_Windows[d2_CurrentWindow].text) return -1;
  d2_Window& w = d2_Windows[d2_CurrentWindow];
  int have = (int)strnlen(w.text, IO_BUFFER);
  if (have + c.len > kWindowLimit) return -1;
  int count = w.object_count;
  memcpy(w.text + have, c.buf, (size_t)c.len + 1);
  if (d2_ValidObject(w.object)) d2_Objects[w.object].draw_state = 2;
  if (c.values_added) {
    if (c.redraw_screen) d2_ShowScreen();
    else LayoutForm(d2_CurrentWindow);
  } else if (c.redraw_screen) {
    d2_ShowScreen();
  }
  return count;
}

}  // namespace

int io_TextV(TextId text, const io_Arg* args, int count) {
  Ctx c;
  c.flavour = WINDOW;
  c.args = args;
  c.argc = count;
  c.dest = nullptr;
  return WindowText(c, text);
}

int io_TextAppend(TextId text) {
  Ctx c;
  c.flavour = SAMPLE;
  c.args = nullptr;
  c.argc = 0;
  c.dest = nullptr;
  return WindowText(c, text);
}

void io_TextToBufferV(char* dest, size_t size, TextId text, const io_Arg* args, int count) {
  if (!dest || !size) return;
  // A text that is missing or cannot be expanded leaves an empty string,
  // not whatever the caller's buffer held.
  dest[0] = 0;
  Ctx c;
  c.flavour = BUFFER;
  c.args = args;
  c.argc = count;
  c.dest = dest;
  c.dest_size = size;
  if (!Prepare(c, text, true)) return;
  if (!Scan(c)) return;
  size_t n = (size_t)c.len < size - 1 ? (size_t)c.len : size - 1;
  memcpy(dest, c.buf, n);
  dest[n] = 0;
}

void io_Elide(const char* noun, const char* article, char* out) {
  snprintf(out, IO_NAME_SIZE, "%s", article ? article : "");
  size_t n = strlen(out);
  if (!n || !noun) return;
  if (strchr("AEIOUYaeiouy", noun[0]) && noun[0]) out[n - 1] = '\'';
}

int io_NumberBefore(const char* text, int position, char* out) {
  int start = position;
  while (start > 0 && isdigit((unsigned char)text[start - 1]) && position - start < 30) start--;
  int n = position - start + 1;
  memcpy(out, text + start, (size_t)n);
  out[n] = 0;
  return start;
}
