// Reading the chronicle's entries: the date label, the two variants of the
// text with their alternatives, the replacement tokens of the game
// variant, the command line's group and events, and the search for the
// next entry that is due.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "gm.h"
#include "hst.h"
#include "io.h"
#include "lc.h"
#include "txt.h"

// hst_ParseText_Fake_2nd_Pass calls through this pointer for every token it finds. A function put
// here must leave a terminated string in the buffer and return non-zero; a zero return throws the
// whole text away and makes the entry's group inactive.
hst_ExpandFn hst_Expand = hst_ParseContext;

// The index of a word is its keyword number, stored in the group slots and passed to
// hst_RunReplacement, so the order is part of the data. The search takes the first entry that is a
// prefix of the text, which is why RND_AMTSTRAEGERIN must stand before RND_AMTSTRAEGER: the other
// way round, the shorter word would win and "IN" would be left over as argument.
const char hst_ReplacementKeywords[HST_REPLACEMENTS][64] = {
    "BUERGERMEISTER",   "BISCHOF",           "RND_ORVEKNMEISTER", "RND_AMTSTRAEGERIN",
    "RND_AMTSTRAEGER",  "RND_AMTSPERSON",    "REICHSTER_EINWOHNER", "BESTES_WIRTSHAUS",
    "GELD",             "STADTKASSE",        "RND_KIRCHENBERUF",  "RND_REICH",
    "RND_NPC_EINWOHNER", "RND_HANDELSHERR",  "RND_SPIELER",
};

namespace {

// The failures are for tracing: they are kept, never shown or logged.
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Each call overwrites the buffer, so it holds the latest failure only. A later success does not
// clear it.
void trace(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(hst_LastTrace, sizeof hst_LastTrace, fmt, ap);
  va_end(ap);
}

int relative(TextId label) { return (int)(label - hst_FirstLabel); }

bool starts_with(const char* text, const char* word) { return strncmp(text, word, strlen(word)) == 0; }

// A bounded writer that reports when the text did not fit.
struct Out {
  char* p;
  size_t size;
  size_t n = 0;
  bool full = false;
  Out(char* buf, size_t sz) : p(buf), size(sz) {
    if (size) p[0] = 0;
  }
  void put(char c) {
    // One byte stays reserved for the terminator: a size of 4 takes three characters and the
    // fourth sets full. With size 0 nothing is ever written.
    if (n + 1 < size) {
      p[n++] = c;
      p[n] = 0;
    } else {
      full = true;
    }
  }
  void puts(const char* s) {
    while (*s) put(*s++);
  }
};

// One scan of the alternatives "[historic#game]": keep selects the part
// kept. Returns 1, 0 for a syntax error, -1 for an unclosed bracket.
int scan_alternatives(const char* s, bool keep_game, Out& out) {
  // With "Der [Rat#Bischof] kam" the historic scan yields "Der Rat kam" and the game scan "Der
  // Bischof kam". Brackets cannot be nested, and "[Rat]" without a "#" is a syntax error; either
  // side may be empty.
  enum { OUTSIDE, HISTORIC, GAME } at = OUTSIDE;
  for (; *s; ++s) {
    const char c = *s;
    switch (at) {
      case OUTSIDE:
        if (c == '#' || c == ']') return 0;
        if (c == '[') at = HISTORIC;
        else out.put(c);
        break;
      case HISTORIC:
        if (c == '[' || c == ']') return 0;
        if (c == '#') at = GAME;
        else if (!keep_game) out.put(c);
        break;
      case GAME:
        if (c == '[' || c == '#') return 0;
        if (c == ']') at = OUTSIDE;
        else if (keep_game) out.put(c);
        break;
    }
  }
  return at == OUTSIDE ? 1 : -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number at the start of a text as the runtime reads it (sign, digits),
// with whether any digit was there; large values are cut, never wrapped.
long read_number(const char* s, bool* any) {
  const char* p = s;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  long v = 0;
  *any = false;
  while (is_digit(*p)) {
    *any = true;
    // The limit keeps v at 999999999 or less, which fits a 32-bit long. Further digits are
    // consumed without effect: "1234567890" gives 123456789.
    if (v < 100000000) v = v * 10 + (*p - '0');
    ++p;
  }
  return neg ? -v : v;
}

const char* town_name() { return lc_GetTownName(gm_CurrentTown); }

}  // namespace

// A label is either an index into txt_Texts or, from IO_TEXT_LIMIT upwards, the address of a text
// itself. Null means no such label or a text longer than HST_MAX_LABEL; callers rely on that
// bound.
const char* hst_LabelText(TextId label) {
  const char* s = nullptr;
  if (label >= IO_TEXT_LIMIT) {
    s = reinterpret_cast<const char*>(label);
  } else if (hst_FirstLabel >= 0 && label >= hst_FirstLabel && label <= hst_LastLabel && label < TXT_MAX_TEXTS) {
    s = txt_Texts[label];
  }
  if (!s || strnlen(s, HST_MAX_LABEL + 1) > HST_MAX_LABEL) return nullptr;
  return s;
}

int hst_ParseDate(TextId label, int flags, int32_t* round, char* out, size_t out_size) {
  if (!txt_IsOpen || hst_FirstLabel == -1) return 0;
  const char* s = hst_LabelText(label);
  if (!s) return 0;
  if (strlen(s) != 10) {
    trace("hst_ParseDate() failed: Label %i is not a <<DATE>> ", relative(label));
    return 0;
  }
  // Positions 2 and 5 are left out because they hold the separators, which may be any character.
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (!is_digit(s[i])) {
      // Not a date either: the numbers would be read from letters.
      trace("hst_ParseDate() failed: Label %i is not a <<DATE>> ", relative(label));
      return 0;
    }
  int day = (s[0] - '0') * 10 + (s[1] - '0');
  int month = (s[3] - '0') * 10 + (s[4] - '0');
  const int year = (s[6] - '0') * 1000 + (s[7] - '0') * 100 + (s[8] - '0') * 10 + (s[9] - '0');
  // 0: full date, 1: no day, 2: no month (and so no day either).
  int missing = 0;
  if (day == 0) {
    day = 1;
    missing = 1;
  }
  // This comes after the day so that it overrides it: "12.00.1412" counts as year only, although a
  // day is given. Setting month to 1 keeps the month name lookup below in range.
  if (month == 0) {
    month = 1;
    missing = 2;
  }
  if (month > 12) {
    trace("hst_ParseDate() failed: Label %i is not a <<DATE>> ", relative(label));
    return 0;
  }
  // The round depends on the year alone: 1412 gives round 12, whatever the day and month. On
  // failure *round is left untouched.
  if (round) *round = year - 1400;
  if (out && out_size) {
    // The plain copy wins when both flags are set.
    if (flags & HST_DATE_COPY) {
      snprintf(out, out_size, "%s", s);
    } else if (flags & HST_DATE_FORMAT) {
      // Month names sit at texts 80 to 91, so month 5 reads text 84.
      const char* month_name = txt_Get(79 + month);
      if (missing == 0) io_TextToBufferN(out, out_size, io_Literal("%s, %i %s %i"), town_name(), day, month_name, year);
      else if (missing == 1) io_TextToBufferN(out, out_size, io_Literal("%s, %s %i"), town_name(), month_name, year);
      else io_TextToBufferN(out, out_size, io_Literal("%s, %i"), town_name(), year);
    }
  }
  if (flags & HST_DATE_STORE) snprintf(hst_CurDate, sizeof hst_CurDate, "%s", s);
  return 1;
}

// There is no return value: an empty out is how the caller learns that there is nothing to show.
void hst_ParseText_Real(char* out, size_t out_size, TextId label) {
  if (!out || !out_size) return;
  out[0] = 0;
  const char* s = hst_LabelText(label);
  if (!s || !*s) return;
  // The scan goes to a work buffer first, so a text that breaks off with an error never reaches
  // out half written. Being static, the buffer is shared by all calls.
  static char work[HST_TEXT_SIZE];
  Out w(work, sizeof work);
  const int r = scan_alternatives(s, false, w);
  if (r == 0) trace("hst_ParseText_Real() failed: Syntax Error in Label %i", relative(label));
  if (r != 1) return;
  snprintf(out, out_size, "%s", work);
}

int hst_ParseText_Fake_1st_Pass(char* out, size_t out_size, TextId label) {
  if (!out || !out_size) return 0;
  out[0] = 0;
  // The lookup is done here and not through hst_LabelText, which returns null for both cases, so
  // that a text that is too long can be traced apart from a missing one.
  const char* s = label >= IO_TEXT_LIMIT ? reinterpret_cast<const char*>(label)
                  : (hst_FirstLabel >= 0 && label >= hst_FirstLabel && label <= hst_LastLabel) ? txt_Texts[label]
                                                                                                : nullptr;
  if (!s) return 0;
  if (strnlen(s, HST_MAX_LABEL + 1) > HST_MAX_LABEL) {
    trace("hst_ParseText_Fake_1st_Pass() failed: Label %i is too long", relative(label));
    return 0;
  }
  Out w(out, out_size);
  if (scan_alternatives(s, true, w) != 1) {
    out[0] = 0;
    trace("hst_ParseText_Fake_1st_Pass() failed: Syntax Error in Label %i", relative(label));
    return 0;
  }
  return 1;
}

// Splits "-format-option" at its first two dashes. "-x%d-3" gives the format "x %d" and the option
// "3"; a third dash and what follows it stay in the option. Both outputs are already terminated by
// the writers when arg is null, so they come back empty.
void hst_SplitArgs(const char* arg, char* format, size_t format_size, char* option, size_t option_size) {
  Out f(format, format_size), o(option, option_size);
  if (!arg) return;
  int dashes = 0;
  char last = ' ';
  for (const char* p = arg; *p; ++p) {
    if (dashes >= 2) {
      o.put(*p);
      continue;
    }
    if (*p == '-') {
      ++dashes;
      continue;
    }
    if (dashes == 0) continue;  // nothing of the format comes before its "-"
    if (*p == '%') {
      // "x%d" is read as "x %d" by the formatter's markup; a "%" after a
      // space (or at the start) needs nothing put before it.
      if (last != ' ') f.put(' ');
      f.put('%');
      last = '%';
      continue;
    }
    f.put(*p);
    last = *p;
  }
}

// Only the start of the text has to match, since the "-format-option" part usually follows the
// keyword directly.
int hst_FindReplacement(const char* text) {
  if (!text) return -1;
  for (int i = 0; i < HST_REPLACEMENTS; ++i)
    if (starts_with(text, hst_ReplacementKeywords[i])) return i;
  return -1;
}

// Resolves one token to a keyword, a slot and an argument. "_BISCHOF-%s-1" is bare and needs no
// group. "_NEW_2_BISCHOF-%s-1" has its slot digit at position 5 and its keyword from 7, as does
// _REL. "_USE_2-%s-1" takes the keyword from slot 2 and its argument starts at position 6.
int hst_ParseContext(const char* token, char* out, size_t out_size, HistorieGruppe* group) {
  if (!token || !out || !out_size) return 0;
  out[0] = 0;
  int kind = HST_KIND_BARE;
  if (starts_with(token, "_NEW")) kind = HST_KIND_NEW;
  else if (starts_with(token, "_USE")) kind = HST_KIND_USE;
  else if (starts_with(token, "_REL")) kind = HST_KIND_REL;
  int slot = HST_NO_SLOT, keyword = -1;
  const char* arg = nullptr;
  if (kind == HST_KIND_BARE) {
    keyword = hst_FindReplacement(token + 1);
    if (keyword >= 0) arg = token + 1 + strlen(hst_ReplacementKeywords[keyword]);
  } else {
    if (!group || !group->Active) {
      trace("hst_ParseContext() failed: Wrong group reference");
      return 0;
    }
    const size_t len = strlen(token);
    // The length test keeps a short token from being read past its end; -1 then fails the range
    // check like any wrong digit.
    slot = len > 5 ? token[5] - '0' : -1;
    if (slot < 0 || slot >= HST_SLOTS) {
      trace("hst_ParseContext() failed: Wrong slot reference %i", slot);
      return 0;
    }
    if (kind == HST_KIND_USE) {
      // A stored number of HST_REPLACEMENTS or more counts as a slot without a keyword and ends as
      // an unknown replacement.
      const int stored = group->Slots[slot].Keyword;
      keyword = stored < HST_REPLACEMENTS ? stored : -1;
      arg = len > 6 ? token + 6 : token + len;
    } else if (len > 7) {
      keyword = hst_FindReplacement(token + 7);
      if (keyword >= 0) arg = token + 7 + strlen(hst_ReplacementKeywords[keyword]);
    }
  }
  if (keyword < 0) {
    trace("hst_ParseContext() failed: Unknown Replacement");
    // An inactive group makes later slot tokens fail and makes hst_ParseCommandline_2nd_Pass
    // refuse its events, so nothing builds on a half-filled group.
    if (group) group->Active = 0;
    return 0;
  }
  // Only _NEW records the keyword, and it does so before the replacement runs. A later _USE of the
  // same slot depends on it.
  if (kind == HST_KIND_NEW) group->Slots[slot].Keyword = (uint8_t)keyword;
  const int ok = hst_RunReplacement(keyword, kind, group, slot, arg, out, out_size);
  if (!ok) {
    out[0] = 0;
    if (group) group->Active = 0;
  }
  return ok;
}

namespace {
// The group that a command line names at characters 1 to 6 ("_SET" or
// "_USE", a separator and the digit): 1 with *group, 0 none named,
// -1 a number outside the groups (negative: -2).
int command_group(const char* s, bool* set, int* group) {
  *set = false;
  if (strlen(s) < 5) return 0;
  if (strncmp(s + 1, "_SET", 4) == 0) *set = true;
  else if (strncmp(s + 1, "_USE", 4) != 0) return 0;
  bool any = false;
  const long n = strlen(s) > 6 ? read_number(s + 6, &any) : -1;
  // The two failures differ only for the first pass, which traces -1 but stays silent on -2. The
  // second pass rejects both.
  if (any && n < 0) return -2;
  if (!any || n >= HST_GROUPS) return -1;
  *group = (int)n;
  return 1;
}

const char* command_text(int32_t label, const char* fn) {
  const char* s = hst_FirstLabel >= 0 && label >= hst_FirstLabel && label <= hst_LastLabel ? txt_Texts[label] : nullptr;
  if (!s) return nullptr;
  if (strnlen(s, HST_MAX_LABEL + 1) > HST_MAX_LABEL) {
    trace("%s() failed: Label %i is too long", fn, relative(label));
    return nullptr;
  }
  return s;
}
}  // namespace

// Must run before the tokens are expanded: _SET empties the group they are about to fill, while
// _USE hands back what an earlier entry left in it. Null means that the text has no group, and
// then only bare tokens can be expanded.
HistorieGruppe* hst_ParseCommandline_1st_Pass(int32_t command_label) {
  const char* s = command_text(command_label, "hst_ParseCommandline_1st_Pass");
  if (!s) return nullptr;
  bool set = false;
  int g = -1;
  const int r = command_group(s, &set, &g);
  if (r == -1) trace("hst_ParseCommandline_1st_Pass() failed: Wrong group index in Label %i", relative(command_label));
  if (r != 1) return nullptr;
  if (set) hst_ResetGroup(g);
  return &hst_Gruppen[g];
}

// Runs the events of a command line after its text has been built. It never resets the group, even
// on _SET, because the slots now hold what the text has just chosen.
int hst_ParseCommandline_2nd_Pass(int32_t command_label) {
  const char* s = command_text(command_label, "hst_ParseCommandline_2nd_Pass");
  if (!s) return 0;
  bool set = false;
  int g = -1;
  HistorieGruppe* group = nullptr;
  const int r = command_group(s, &set, &g);
  const char* words = s;
  if (r < 0) {
    trace("hst_ParseCommandline_2nd_Pass() failed: Invalid GROUP reference in Label %i", relative(command_label));
    return 0;
  }
  if (r == 1) {
    group = &hst_Gruppen[g];
    if (!group->Active) return 0;
    // The group reference takes characters 0 to 6; without one, the events start at the beginning
    // of the line.
    words = strlen(s) > 7 ? s + 7 : s + strlen(s);
  }
  char word[HST_MAX_LABEL + 1];
  for (const char* p = words; *p;) {
    while (*p == ' ') ++p;
    size_t n = 0;
    while (p[n] && p[n] != ' ') ++n;
    if (!n) break;
    // A word cannot overflow the buffer, because command_text has already limited the whole line
    // to HST_MAX_LABEL characters.
    memcpy(word, p, n);
    word[n] = 0;
    p += n;
    int slot = HST_NO_SLOT;
    // A plain word has its event name from position 2. A word with "_USE" at 1 to 4 begins with
    // its slot digit and has the event name from position 8. A slot out of range becomes
    // HST_NO_SLOT and the event still runs.
    size_t at = 2;
    if (n > 4 && strncmp(word + 1, "_USE", 4) == 0) {
      bool any = false;
      const long v = read_number(word, &any);
      slot = any && v >= 0 && v < HST_SLOTS ? (int)v : HST_NO_SLOT;
      at = 8;
    }
    if (n <= at) continue;
    int length = 0;
    const int k = hst_FindEvent(word + at, &length);
    // An unknown event skips just this word. The length check keeps the argument pointer inside
    // the word, at its terminator at the furthest.
    if (k < 0 || length < 0 || (size_t)length > n - at) continue;
    hst_RunEvent(k, group, slot, word + at + length);
  }
  return 1;
}

int hst_ParseText_Fake_2nd_Pass(char* text, size_t size, int32_t command_label) {
  if (!text || !size) return 0;
  hst_ForgetWealth();
  HistorieGruppe* group = hst_ParseCommandline_1st_Pass(command_label);
  static char src[HST_TEXT_SIZE];
  // The result is written back into text, and an expansion may be longer than its token, so
  // reading must go on from a copy.
  snprintf(src, sizeof src, "%s", text);
  Out out(text, size);
  char token[HST_MAX_LABEL + 1];
  static char expansion[HST_TEXT_SIZE];
  size_t tn = 0;
  bool in_token = false, digits = false;
  int dashes = 0;
  auto fail = [&]() {
    token[tn] = 0;
    trace("hst_ParseText_Fake_2nd_Pass() failed: Syntax Error in Label %i < %s >", relative(command_label), token);
    text[0] = 0;
    return 0;
  };
  // Ends the current token and returns to plain text. After false the caller has to return at
  // once, because text is already emptied and the token state is not reset. The expansion goes
  // straight to the output and is not scanned again, so a "_" in it starts no token.
  auto expand = [&]() {
    token[tn] = 0;
    if (!hst_Expand(token, expansion, sizeof expansion, group)) {
      if (group) group->Active = 0;
      text[0] = 0;
      return false;
    }
    out.puts(expansion);
    in_token = digits = false;
    dashes = 0;
    tn = 0;
    return true;
  };
  for (const char* p = src; *p; ++p) {
    const char c = *p;
    if (!in_token) {
      if (c == '_') {
        in_token = true;
        token[tn++] = c;
      } else {
        out.put(c);
      }
      continue;
    }
    if (dashes < 2) {
      // A token may hold no space before its second dash. That is why hst_SplitArgs puts in the
      // space that "x%d" needs.
      if (c == ' ') return fail();
      if (c == '-') ++dashes;
      // The bound leaves room for the terminator. Characters beyond it are dropped, but the dashes
      // are still counted.
      if (tn < HST_MAX_LABEL) token[tn++] = c;
      continue;
    }
    // Behind the second "-" comes the option: at least one digit.
    if (is_digit(c)) {
      digits = true;
      if (tn < HST_MAX_LABEL) token[tn++] = c;
      continue;
    }
    if (!digits) {
      if (tn < HST_MAX_LABEL) token[tn++] = c;
      return fail();
    }
    if (!expand()) return 0;
    // The character that ended the token belongs to the text: in "_BISCHOF-%s-1 kam" it is the
    // space after the 1.
    out.put(c);
  }
  // A token at the very end has no following character to close it, so it is expanded here.
  if (in_token) {
    if (dashes < 2) return fail();
    if (!expand()) return 0;
  }
  // A text that does not fit is dropped whole, not shown cut off.
  if (out.full) {
    trace("hst_ParseText_Fake_2nd_Pass() failed: Label %i is too long", relative(command_label));
    text[0] = 0;
    return 0;
  }
  return 1;
}

// An entry is three labels in a row: date, text, command line. The events come last, so a text
// that cannot be built triggers none of them.
int hst_ParseEntry(char* out, size_t out_size, int32_t date_label, int run_commands) {
  if (date_label < 0 || date_label > hst_LastLabel - 2) return 0;
  if (!hst_ParseText_Fake_1st_Pass(out, out_size, date_label + 1)) return 0;
  if (!hst_ParseText_Fake_2nd_Pass(out, out_size, date_label + 2)) return 0;
  if (run_commands) hst_ParseCommandline_2nd_Pass(date_label + 2);
  return 1;
}

// The next entry due, for both modes.
static int next_entry(bool game, char* date, size_t date_size, char* text, size_t text_size, int run_commands) {
  while (hst_Mode != HST_OFF) {
    int32_t round = 0;
    if (hst_CurLabel < hst_FirstLabel || hst_CurLabel > hst_LastLabel ||
        !hst_ParseDate(hst_CurLabel, HST_DATE_STORE | HST_DATE_FORMAT, &round, date, date_size)) {
      // A date that cannot be read switches the chronicle off, since without it there is no
      // telling when the entry is due.
      hst_Mode = HST_OFF;
      return HST_BAD_DATE;
    }
    const int64_t age = (int64_t)gm_Now.round - round;
    // The search stops at the first entry that is not yet due and looks at none behind it, so
    // entries have to be in order of year.
    if (age < 1) return HST_WAIT;
    bool show = false;
    // An entry is due exactly one round after its year: 1412 is round 12 and shows in round 13. In
    // round 14 its age is 2, and it is passed over without its text being built or its events
    // being run.
    if (age == 1) {
      if (game) {
        // The events run inside hst_ParseEntry, so an entry with an empty text can still trigger
        // them although it is not shown.
        show = hst_ParseEntry(text, text_size, hst_CurLabel, run_commands) && text[0];
      } else {
        hst_ParseText_Real(text, text_size, hst_CurLabel + 1);
        show = text[0] != 0;
      }
    }
    // The step comes before the return, so the next call goes on with the following entry, and
    // several entries of one year appear one call after another. After the last entry the mode is
    // off, but that entry is still returned; the call after it reports HST_FINISHED.
    hst_CurLabel += 3;
    if (hst_CurLabel > hst_LastLabel) hst_Mode = HST_OFF;
    if (show) return HST_SHOW;
  }
  return HST_FINISHED;
}

int hst_NextRealEntry(char* date, size_t date_size, char* text, size_t text_size) {
  return next_entry(false, date, date_size, text, text_size, 0);
}

int hst_NextFakeEntry(char* date, size_t date_size, char* text, size_t text_size, int run_commands) {
  return next_entry(true, date, date_size, text, text_size, run_commands);
}
