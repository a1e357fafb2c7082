// Name forms of persons: first and family name with title, office,
// profession or worker class, and the possessive.
#include <cstdio>
#include <cstring>

#include "io.h"
#include "txt.h"

namespace {

// kPersons bounds only the two-line path; the one-line path passes other non-negative slots to the
// person hook and relies on it to refuse them.
enum { kAnonymous = 0xFFFE, kNobody = 0xFFFF, kPersons = 768 };

// Gives "" for an id outside the table or an empty entry, so callers can print the result
// unchecked. A text without a gender flag, or an n outside 1..4, yields the whole stored text
// instead of one form.
const char* FirstForm(int id, int n = 1) {
  if (id < 0 || id >= TXT_MAX_TEXTS || !txt_Texts[id]) return "";
  if (txt_Flags[id] > TXT_NEUTER || n < 1 || n > 4) return txt_Texts[id];
  const char* s = txt_GetVariant(txt_Texts[id], n, TXT_SINGULAR);
  return s ? s : "";
}

// The possessive suffix of a name part: an apostrophe after a hissing end.
const char* Suffix(const char* part, bool sharp_s) {
  size_t n = strlen(part);
  // Read as unsigned, since a signed char would never equal 0xDF.
  unsigned char last = n ? (unsigned char)part[n - 1] : 0;
  if (last == 's' || last == 'z' || last == 'x' || (sharp_s && last == 0xDF)) return "'";
  return "s";
}

int Build(int person, int form, int type, char* out, bool two_lines) {
  io_PersonView pv{};
  bool found = false;
  if (two_lines) {
    found = person >= 0 && person < kPersons && io_Game.person && io_Game.person(person, &pv);
  } else if (person == kAnonymous) {
    // The rest of pv stays zero, so the anonymous person has no title, office or family name, and
    // the types below fall back to this first name alone.
    snprintf(pv.first, sizeof pv.first, "%s", FirstForm(274));
    found = true;
  } else if (person >= 0 && person != kNobody) {
    found = io_Game.person && io_Game.person(person, &pv);
  }
  if (!found) {
    snprintf(out, IO_NAME_SIZE, "%s", FirstForm(two_lines ? 1042 : 5720));
    return 0;
  }
  // Out is left unwritten here although the result is 1, so a caller passing an unchecked type
  // must fill it beforehand, as the formatter's %N does.
  if (type < 1 || type > 8) return 1;
  const bool poss = form == 2 && io_GetLanguage() != IO_FRENCH;
  if (pv.town_owner) {
    const char* town = io_Game.town_name ? io_Game.town_name() : "";
    snprintf(out, IO_NAME_SIZE, "%s%s", town ? town : "", poss ? (two_lines ? "s" : "'s") : "");
    return 1;
  }
  const bool she = pv.sex != 0;
  const char* first = pv.first;
  const char* family = pv.family;
  const char* sep = two_lines && (type == 2 || type == 4 || type == 7) ? "$A" : " ";
  // Women's titles follow the seven men's: standing 3 reads text 275 for a man and 282 for a
  // woman. Offices work alike with a step of 35.
  const char* title = pv.standing > 0 ? FirstForm(272 + pv.standing + (she ? 7 : 0)) : "";
  const char* office = pv.office > 0 ? FirstForm(525 + pv.office + (she ? 35 : 0)) : "";
  char firstp[64], familyp[64];
  snprintf(firstp, sizeof firstp, "%s%s", first, poss ? Suffix(first, type == 1 && !two_lines) : "");
  // An empty family name still gets a suffix and becomes "s", so the cases below test family[0]
  // before using familyp.
  snprintf(familyp, sizeof familyp, "%s%s", family, poss ? Suffix(family, false) : "");
  switch (type) {
    case 1:
      snprintf(out, IO_NAME_SIZE, "%s", firstp);
      break;
    case 2:
      if (pv.standing <= 0) snprintf(out, IO_NAME_SIZE, "%s", first);
      else if (family[0]) snprintf(out, IO_NAME_SIZE, "%s%s%s %s", title, sep, first, family);
      else snprintf(out, IO_NAME_SIZE, "%s%s%s", title, sep, first);
      break;
    case 3:
      if (pv.office > 0 && family[0]) snprintf(out, IO_NAME_SIZE, "%s %s %s", office, first, familyp);
      else if (pv.office > 0) snprintf(out, IO_NAME_SIZE, "%s %s", office, firstp);
      else if (family[0]) snprintf(out, IO_NAME_SIZE, "%s %s", first, familyp);
      else snprintf(out, IO_NAME_SIZE, "%s", firstp);
      break;
    case 4: {
      // A profession takes precedence over a worker class; code 1 reads text 295 or 371 for the
      // former, 472 or 499 for the latter.
      const char* what = pv.beruf > 0 ? FirstForm(294 + pv.beruf + (she ? 76 : 0))
                         : pv.klasse > 0 ? FirstForm(471 + pv.klasse + (she ? 27 : 0))
                                         : "";
      if (what[0]) snprintf(out, IO_NAME_SIZE, "%s%s%s", what, sep, firstp);
      else snprintf(out, IO_NAME_SIZE, "%s", firstp);
      break;
    }
    case 5:
      snprintf(out, IO_NAME_SIZE, "%s", office);
      break;
    case 6:
      snprintf(out, IO_NAME_SIZE, "%s", family[0] ? family : first);
      break;
    case 7:
      if (family[0]) snprintf(out, IO_NAME_SIZE, "%s%s%s", first, sep, familyp);
      else snprintf(out, IO_NAME_SIZE, "%s", firstp);
      break;
    case 8: {
      // Unlike the other types, form also selects the grammatical form of the office or title,
      // while firstp carries the possessive suffix.
      const char* part = pv.office > 0   ? FirstForm(525 + pv.office + (she ? 35 : 0), form)
                         : pv.standing > 0 ? FirstForm(272 + pv.standing + (she ? 7 : 0), form)
                                           : "";
      if (part[0]) snprintf(out, IO_NAME_SIZE, "%s %s", part, firstp);
      else snprintf(out, IO_NAME_SIZE, "%s", firstp);
      break;
    }
  }
  return 1;
}

}  // namespace

int io_PlayerName(int person, int form, int type, char* out) { return Build(person, form, type, out, false); }

// Slots from 768 up, the anonymous one included, give text 1042 and 0 here.
int io_PlayerNameTwoLines(int person, int form, int type, char* out) { return Build(person, form, type, out, true); }
