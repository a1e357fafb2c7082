// The chronicle's keywords: the replacements that name persons, a tavern or
// an amount of the running game in an entry's text, and the event words of
// an entry's command line that start feasts, fires, plague and the rest.
//
// Replacements run on every machine with the generator that the round
// start seeded alike everywhere, so each machine names the same persons.
// Event words run on the machine that leads the session only; whatever they
// change goes out as commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "amt.h"
#include "cm.h"
#include "cmb_weapons.h"
#include "cut.h"
#include "gm.h"
#include "gm_later.h"
#include "gm_market.h"
#include "gs.h"
#include "he_pool.h"
#include "hst.h"
#include "io.h"
#include "lc_population.h"
#include "tb.h"

namespace {

// Turns the chronicle's keywords into effects on the running game. hst_RunReplacement splits a
// token's argument into a Pick, and run_replacement chooses a person, building or amount and
// formats it into the caller's buffer; a new pick is also noted in a slot of hst_Gruppen. Later
// tokens and command words of the entry reach the same person through that slot, so replacements
// have to run before the event words that refer to them. hst_FindEvent and hst_RunEvent serve the
// command line: run_event parses the rest of the word and sends requests. Both paths return 0 when
// a word cannot be carried out.
enum {
  kMayor = 15, kBishop = 21, kBishop2 = 26, kZunftFirst = 30, kZunftLast = 33, kTavern = 22,
  kNoWealth = -10000000,
  // Action types the event words post.
  kStadtfest = 83, kBelagerung = 127, kAufstand = 125, kGrossBrand = 78, kWirbelsturm = 80,
  kGlaubenswechsel = 129, kCountdown = 128, kPluendern = 87, kMarodieren = 88, kRaubritter = 81,
  kSpende = 84, kBeteiligungMsg = 85, kKommentare = 82, kPest = 89,
  kCutExecution = 5, kExecutionHour = 10, kCutFlags = 0xA2, kParticipants = 16,
  kKindBooks = 8, kKindFinal = 32,
};
// The longest number the chronicle reads: more digits are no number.
constexpr int kMaxDigits = 9;

// Each person's wealth, counted once for the entry being parsed: the
// wealth pickers scan every person, and counting a person's wealth walks
// every building. Nothing changes the model while one entry is parsed.
int32_t s_wealth[GM_PLAYERS];
// Tells a counted wealth from a stale one. A wealth of 0 or below is a legal value, so s_wealth
// alone could not show it.
bool s_wealth_known[GM_PLAYERS];
int32_t wealth_of(int slot) {
  // Returns the same value that rich_pick and the wealthiest search treat as the floor, so a slot
  // out of range loses every comparison.
  if (slot < 0 || slot >= GM_PLAYERS) return kNoWealth;
  if (!s_wealth_known[slot]) {
    s_wealth[slot] = gm_GetPlayerWealth(slot);
    s_wealth_known[slot] = true;
  }
  return s_wealth[slot];
}

// The base test for the picks. npc_kind and human split the valid persons between them: kinds 6
// and 7 are human, 0 to 5, 8 and 9 are not. player_kind overlaps both, since kind 5 counts there
// and as an NPC kind.
bool valid(const PlayerRecord& p) { return p.Slot != GM_NO_SLOT && p.Alive && p.Kind < 10; }
bool npc_kind(const PlayerRecord& p) { return valid(p) && (p.Kind <= 5 || p.Kind == 8 || p.Kind == 9); }
bool human(const PlayerRecord& p) { return valid(p) && (p.Kind == 6 || p.Kind == 7); }
bool player_kind(const PlayerRecord& p) { return valid(p) && p.Kind >= 5 && p.Kind <= 7; }
// Leaves out 15, 21 and 26, the values of kMayor, kBishop and kBishop2, because replacements 0 and
// 1 name those persons. any_office further down does count them.
bool office_holder(const PlayerRecord& p) { return p.Amt != 0 && p.Amt != 15 && p.Amt != 21 && p.Amt != 26; }

// Keeps one person from being picked for two roles. Active is not looked at, so an id left in an
// inactive group blocks its person as well. The cost is 32 comparisons a person.
bool free_in_groups(const PlayerRecord& p) {
  for (const HistorieGruppe& g : hst_Gruppen)
    for (const HistorieSlot& s : g.Slots)
      if (s.Id == p.PlayerID) return false;
  return true;
}

// A bounded number at the start of s: digits only, at most nine of them.
bool read_count(const char* s, int64_t* out, const char** end = nullptr) {
  int n = 0;
  int64_t v = 0;
  while (s[n] >= '0' && s[n] <= '9') {
    // Fails on the tenth digit instead of cutting the number off, so the largest result is
    // 999999999. The products built from it below rely on that bound.
    if (n >= kMaxDigits) return false;
    v = v * 10 + (s[n] - '0');
    ++n;
  }
  if (!n) return false;
  // Set on success only; callers therefore test the return value before they look at *end to see
  // whether something follows the number.
  if (end) *end = s + n;
  *out = v;
  return true;
}
// "-n" and nothing behind the number.
bool dash_number(const char* rest, int64_t* out) {
  const char* end = nullptr;
  // "-12" gives 12, while "-", "12" and "-12x" all fail. Zero passes, so a word that needs a
  // positive number has to check that itself.
  return rest[0] == '-' && read_count(rest + 1, out, &end) && *end == 0;
}
// "-PLUS_n" or "-MINUS_n": the sign and n.
bool plus_minus(const char* rest, int* sign, int64_t* n) {
  // "-PLUS_20" gives sign 1 and n 20, "-MINUS_5" gives sign -1 and n 5. n itself stays without a
  // sign, and *sign may already be written when the number behind it turns out bad, so neither
  // counts unless the result is true.
  const char* p = nullptr;
  if (strncmp(rest, "-PLUS_", 6) == 0) {
    *sign = 1;
    p = rest + 6;
  } else if (strncmp(rest, "-MINUS_", 7) == 0) {
    *sign = -1;
    p = rest + 7;
  } else {
    return false;
  }
  const char* end = nullptr;
  return read_count(p, n, &end) && *end == 0;
}

// The pick's option: a single digit 0, 1 or 2, else -1.
int option_digit(const char* option) {
  // "2" gives 2, while "", "3" and "12" give -1. Callers differ on -1: some replacements fall back
  // to option 1, others refuse the token.
  return option[0] >= '0' && option[0] <= '2' && option[1] == 0 ? option[0] - '0' : -1;
}

// Resolves a slot to a person who is valid now, not when he was picked. HST_NO_SLOT is 8 and so
// fails the range test, which makes each word that needs a person do nothing when it names no
// slot.
PlayerRecord* slot_person(const HistorieGruppe* group, int slot) {
  if (!group || slot < 0 || slot >= HST_SLOTS) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(group->Slots[slot].Id);
  return p && valid(*p) ? p : nullptr;
}

// The random scan over all 768 slots from a random start, by the option:
// 0 valid persons, 1 NPC kinds, 2 the first human player met, else the
// first NPC-kind match of the same scan.
template <class Match>
PlayerRecord* random_scan(int option, Match match) {
  // One draw a scan, whatever the scan finds. The number and order of draws must be the same on
  // every machine, or the later picks would differ between them.
  const int start = RandomInt(GM_PLAYERS);
  PlayerRecord* npc = nullptr;
  for (int k = 0; k < GM_PLAYERS; ++k) {
    PlayerRecord& p = gm_Players[(start + k) % GM_PLAYERS];
    if (!valid(p) || !match(p)) continue;
    if (option == 0) return &p;
    if (option == 2) {
      if (human(p)) return &p;
      // Keeps the first NPC match as a fallback and goes on looking for a human. With options 0
      // and 1 npc stays null, so a scan without a match returns null.
      if (!npc && npc_kind(p)) npc = &p;
      continue;
    }
    if (npc_kind(p)) return &p;
  }
  return npc;
}

// Stricter than random_scan for option 2: here only humans pass, and there is no fallback to an
// NPC kind.
bool in_option(const PlayerRecord& p, int option) {
  if (option == 0) return valid(p);
  if (option == 2) return human(p);
  return npc_kind(p);
}

// The five wealthiest free persons that match, in slot order (the earlier
// slot first among equals), then one of them drawn.
template <class Match>
PlayerRecord* rich_pick(Match match) {
  PlayerRecord* top[5];
  int32_t wealth[5];
  int n = 0;
  // Walks the slots upward and keeps top and wealth sorted in falling order. With wealths 50, 80,
  // 80, 30, 90 the list is 90, 80, 80, 50, 30; a following 70 pushes out the 30 and leaves 90, 80,
  // 80, 70, 50.
  for (int s = 0; s < GM_PLAYERS; ++s) {
    PlayerRecord& p = gm_Players[s];
    if (!valid(p) || !free_in_groups(p) || !match(p)) continue;
    const int32_t w = wealth_of(s);
    if (w <= kNoWealth) continue;
    // With a full list an equal wealth does not displace the last one, just as the strict
    // comparison in the shift below does not move it past an equal. Both keep the earlier slot in
    // front.
    if (n == 5 && w <= wealth[4]) continue;
    int at = n < 5 ? n++ : 4;
    while (at > 0 && wealth[at - 1] < w) {
      top[at] = top[at - 1];
      wealth[at] = wealth[at - 1];
      --at;
    }
    top[at] = &p;
    wealth[at] = w;
  }
  // Leaves before the draw, because RandomInt needs at least one candidate to choose from.
  if (!n) return nullptr;
  return top[RandomInt(n)];
}

// The treasury's coins of the current town.
ObjektInst* treasury_coins() {
  // Null when there is no treasury or no matching coin object in it; both callers test for that
  // before reading Menge.
  ObjektInst* t = gm_GetTreasury(1);
  if (!t) return nullptr;
  return gm_FindFirstObjekt(gm_ListOf(t), 2, GM_OK_PROT, gm_GetTownCoin(gm_CurrentTown), GM_OK_NONE);
}

// Multiplies before dividing, so small percentages are not lost: 25 percent of 1300 is 325. For a
// 32-bit value and a percentage from read_count the product stays below about 2.2e18, which fits
// 64 bits. The result can still exceed 32 bits, hence clamp32 at the callers.
int64_t percent_of(int64_t value, int64_t percent) { return value * percent / 100; }
int32_t clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool format_person(const char* format, const PlayerRecord* p, char* out, size_t out_size) {
  if (!p) return false;
  // The format comes from the chronicle text and receives the slot number, not the PlayerID. The
  // cast makes the variadic argument a plain int whatever type Slot has.
  io_TextToBufferN(out, out_size, io_Literal(format), static_cast<int>(p->Slot));
  return true;
}

// ------------------------------------------------------------ replacements

struct Pick {
  // One token split up for run_replacement. For a bare token group is null and slot is
  // HST_NO_SLOT, so a branch may use them only after it has checked the kind.
  int keyword, kind;
  HistorieGruppe* group;
  int slot;
  char format[HST_MAX_LABEL + 1];
  char option[HST_MAX_LABEL + 1];
};

// The person the slot holds for "_USE", alive and still matching.
template <class Still>
PlayerRecord* use_person(const Pick& k, Still still) {
  // Rechecks the person at the time of use: someone who has died or no longer meets the condition
  // since the pick gives null, and the replacement fails.
  PlayerRecord* p = slot_person(k.group, k.slot);
  return p && still(*p) ? p : nullptr;
}

int store_and_format(const Pick& k, PlayerRecord* p, char* out, size_t out_size) {
  if (!p) return 0;
  // Only a new pick is written to the slot, and only once a person was found, so a failed pick
  // leaves the old id in place. Bare tokens have no group and must not get here.
  if (k.kind == HST_KIND_NEW) k.group->Slots[k.slot].Id = p->PlayerID;
  return format_person(k.format, p, out, out_size) ? 1 : 0;
}

// Serves keywords 3, 4 and 5; a negative sex accepts both. A relative or bare token makes a fresh
// pick like a new one but does not store it.
int office_pick(const Pick& k, int sex, char* out, size_t out_size) {
  PlayerRecord* p;
  if (k.kind == HST_KIND_USE) {
    // Wider than the test for a new pick: a person who has since moved to office 15, 21 or 26
    // still counts, one who has lost his office does not.
    p = use_person(k, [](const PlayerRecord& q) { return q.Amt != 0; });
  } else {
    int o = option_digit(k.option);
    if (o < 0) o = 1;
    p = random_scan(o, [sex](const PlayerRecord& q) {
      return office_holder(q) && free_in_groups(q) && (sex < 0 || q.Sex == sex);
    });
  }
  return store_and_format(k, p, out, out_size);
}

// The case numbers are positions in hst_ReplacementKeywords, so reordering that table means
// renumbering the cases. 0 means that nothing was formatted, and the caller then empties the
// buffer.
int run_replacement(Pick& k, char* out, size_t out_size) {
  switch (k.keyword) {
    case 0:
    case 1: {
      auto match = [&](const PlayerRecord& q) {
        return k.keyword == 0 ? q.Amt == kMayor : q.Amt == kBishop || q.Amt == kBishop2;
      };
      // This search takes the first match in slot order. It uses neither a random draw nor
      // free_in_groups, so the same person can stand in several slots.
      PlayerRecord* p = nullptr;
      if (k.kind == HST_KIND_USE) p = use_person(k, match);
      else
        for (PlayerRecord& q : gm_Players)
          if (valid(q) && match(q)) {
            p = &q;
            break;
          }
      return store_and_format(k, p, out, out_size);
    }
    case 2: {
      PlayerRecord* p;
      if (k.kind == HST_KIND_USE) {
        // A new pick needs Zunft 30 to 33; for a later use any value other than 0 will do.
        p = use_person(k, [](const PlayerRecord& q) { return q.Zunft != 0; });
      } else {
        int o = option_digit(k.option);
        if (o < 0) o = 1;
        p = random_scan(o, [](const PlayerRecord& q) { return q.Zunft >= kZunftFirst && q.Zunft <= kZunftLast; });
      }
      return store_and_format(k, p, out, out_size);
    }
    case 3: return office_pick(k, 1, out, out_size);
    case 4: return office_pick(k, 0, out, out_size);
    case 5:
      if (k.kind == HST_KIND_REL) return 0;
      return office_pick(k, -1, out, out_size);
    case 6: {
      if (k.kind == HST_KIND_REL) return 0;
      const int o = option_digit(k.option);
      // The option is required here. 0 takes either sex, 1 keeps persons with Sex 0, and 2 those
      // with Sex 1.
      if (o < 0) return 0;
      PlayerRecord* p = nullptr;
      if (k.kind == HST_KIND_USE) {
        p = use_person(k, [](const PlayerRecord&) { return true; });
      } else {
        int32_t best = kNoWealth;
        for (int s = 0; s < GM_PLAYERS; ++s) {
          PlayerRecord& q = gm_Players[s];
          if (!valid(q) || !free_in_groups(q)) continue;
          if (o == 1 && q.Sex != 0) continue;
          if (o == 2 && q.Sex != 1) continue;
          const int32_t w = wealth_of(s);
          // The strict comparison gives a tie to the lower slot. Since best starts at kNoWealth, a
          // person at that floor is not picked.
          if (w > best) {
            best = w;
            p = &q;
          }
        }
      }
      return store_and_format(k, p, out, out_size);
    }
    case 7: {
      if (k.kind == HST_KIND_REL) return 0;
      GebaeudeInst* best = nullptr;
      if (k.kind == HST_KIND_USE) {
        GebaeudeInst* g = nullptr;
        // For this keyword the slot holds a GebID instead of a PlayerID. A building that no longer
        // exists leaves best null, and the replacement fails.
        if (k.group && gm_FindById(&g, nullptr, nullptr, k.group->Slots[k.slot].Id) && g) best = g;
      } else {
        int32_t top = INT32_MIN;
        // gm_FindNextGebaeude takes no argument, so the search position lives outside this loop;
        // do not start another building search inside it.
        for (GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GK_TYPE, kTavern); g; g = gm_FindNextGebaeude()) {
          const int32_t v = gm_GetGebaeudeValue(g, 100);
          // The first tavern is taken whatever its value, and a later one has to be worth more, so
          // equals go to the one found first.
          if (!best || v > top) {
            best = g;
            top = v;
          }
        }
      }
      if (!best) return 0;
      if (k.kind == HST_KIND_NEW) k.group->Slots[k.slot].Id = best->GebID;
      io_TextToBufferN(out, out_size, io_Literal(k.format), static_cast<const void*>(best));
      return 1;
    }
    case 8: {
      // Works only relative to a person already held in a slot; the option is the percentage of
      // his wealth. "25" with a wealth of 1300 gives 325, which is then converted for the current
      // town.
      if (k.kind != HST_KIND_REL) return 0;
      PlayerRecord* p = slot_person(k.group, k.slot);
      int64_t pc = 0;
      const char* end = nullptr;
      if (!p || !read_count(k.option, &pc, &end) || *end) return 0;
      const int64_t amount = percent_of(gm_GetPlayerWealth(p->Slot), pc);
      io_TextToBufferN(out, out_size, io_Literal(k.format),
                       gm_FromTownCurrency(clamp32(amount), gm_CurrentTown), gm_CurrentTown);
      return 1;
    }
    case 9: {
      // Needs no person, so every token kind is accepted and group and slot are ignored. The
      // option is the percentage of the coins the treasury holds.
      ObjektInst* coins = treasury_coins();
      int64_t pc = 0;
      const char* end = nullptr;
      if (!coins || !read_count(k.option, &pc, &end) || *end) return 0;
      const int64_t amount = percent_of(coins->Menge, pc);
      io_TextToBufferN(out, out_size, io_Literal(k.format),
                       gm_FromTownCurrency(clamp32(amount), gm_CurrentTown), gm_CurrentTown);
      return 1;
    }
    case 10: {
      PlayerRecord* p;
      auto church = [](const PlayerRecord& q) { return q.Beruf >= 13 && q.Beruf <= 18; };
      if (k.kind == HST_KIND_USE) {
        // The profession is not tested again on a later use, so a person who has changed it since
        // the pick is still named.
        p = use_person(k, [](const PlayerRecord&) { return true; });
      } else {
        int o = option_digit(k.option);
        if (o < 0) o = 1;
        p = random_scan(o, [&](const PlayerRecord& q) { return church(q) && free_in_groups(q); });
      }
      return store_and_format(k, p, out, out_size);
    }
    case 11:
    case 13: {
      if (k.kind == HST_KIND_REL) return 0;
      PlayerRecord* p;
      if (k.kind == HST_KIND_USE) {
        p = use_person(k, [](const PlayerRecord&) { return true; });
      } else if (k.keyword == 11) {
        int o = option_digit(k.option);
        if (o < 0) o = 1;
        p = rich_pick([o](const PlayerRecord& q) { return in_option(q, o); });
      } else {
        // Keyword 13 ignores the option and selects by ranges of Beruf alone, so the five
        // wealthiest may be a mix of humans and NPC kinds.
        p = rich_pick([](const PlayerRecord& q) {
          const int b = q.Beruf;
          return (b >= 19 && b <= 30) || (b >= 34 && b <= 39) || (b >= 46 && b <= 51) || (b >= 58 && b <= 69);
        });
      }
      return store_and_format(k, p, out, out_size);
    }
    case 12: {
      PlayerRecord* p = nullptr;
      const int o = option_digit(k.option);
      if (o < 0) return 0;
      if (k.kind == HST_KIND_USE) {
        p = use_person(k, [](const PlayerRecord&) { return true; });
      } else {
        for (PlayerRecord& q : gm_Players) {
          // Takes the first free person of kind 0 in slot order, without a draw. As with keyword
          // 6, option 1 demands Sex 0 and option 2 demands Sex 1.
          if (!valid(q) || q.Kind != 0 || !free_in_groups(q)) continue;
          if ((o == 1 && q.Sex != 0) || (o == 2 && q.Sex != 1)) continue;
          p = &q;
          break;
        }
      }
      return store_and_format(k, p, out, out_size);
    }
    case 14: {
      if (k.kind == HST_KIND_REL) return 0;
      PlayerRecord* p = nullptr;
      if (k.kind == HST_KIND_USE) {
        p = use_person(k, [](const PlayerRecord&) { return true; });
      } else {
        // A stride that shares no factor with 768 would be needed to visit
        // every slot in one pass; 3 does not, so the search goes on from
        // each start once round and then takes the remaining slots in order.
        static const int kSteps[4] = {3, 5, 7, 11};
        // Two draws, first the start and then the step; their order is part of what the machines
        // have to share.
        const int start = RandomInt(GM_PLAYERS);
        const int step = kSteps[RandomInt(4)];
        bool seen[GM_PLAYERS] = {};
        int at = start;
        // Each round marks one slot that was not seen before, so 768 rounds cover all of them. At
        // the start of a round at least one slot is still unseen, which is why the inner search
        // for a free one ends. From start 766 with step 5 the next slot is 3.
        for (int k2 = 0; k2 < GM_PLAYERS && !p; ++k2) {
          if (seen[at]) {
            while (seen[at]) at = (at + 1) % GM_PLAYERS;
          }
          seen[at] = true;
          PlayerRecord& q = gm_Players[at];
          if (human(q) && free_in_groups(q)) p = &q;
          at = (at + step) % GM_PLAYERS;
        }
      }
      return store_and_format(k, p, out, out_size);
    }
  }
  return 0;
}

// ------------------------------------------------------------------ events

void base_request(HandlungRequest* r, int type, int hour, bool current_minute, int flags) {
  // Clears the whole request first, so Daten holds zeros wherever a caller sets nothing. Target
  // and the participants are then set to -1 for none.
  memset(r, 0, sizeof *r);
  r->Typ = static_cast<uint8_t>(type);
  r->Owner = gm_StadtHerr;
  r->Target = -1;
  // Takes over the current time and replaces the hour, and the minute too unless the caller wants
  // the current one. The round stays that of gm_Now, and the order matters because this assignment
  // overwrites the whole start.
  r->Start = gm_Now;
  r->Start.hour = static_cast<uint16_t>(hour);
  if (!current_minute) r->Start.minute = 0;
  r->Flags = static_cast<uint8_t>(flags);
  for (int32_t& t : r->Teilnehmer) t = -1;
}

// For words whose request needs at most one number, written at the start of Daten. Words with more
// data fill a request of their own.
int post(int type, int hour, bool current_minute, int flags, int32_t word0) {
  HandlungRequest r;
  base_request(&r, type, hour, current_minute, flags);
  he_SetI32(r.Daten, 0, word0);
  return cm_RequestCreateHE(&r) >= 0 ? 1 : 0;
}

// The person is both owner and target, in place of the gm_StadtHerr and -1 that base_request
// enters.
int post_for(int type, const PlayerRecord& p, int hour, int flags) {
  HandlungRequest r;
  base_request(&r, type, hour, false, flags);
  r.Owner = p.PlayerID;
  r.Target = p.PlayerID;
  return cm_RequestCreateHE(&r) >= 0 ? 1 : 0;
}

// Wider than office_holder: all offices count, 15, 21 and 26 included, and so does any Zunft value
// other than 0.
bool any_office(const PlayerRecord& p) { return valid(p) && (p.Amt != 0 || p.Zunft != 0); }

int give_piece(const PlayerRecord& p, int prot) {
  return cm_RequestSellObjekt(p.PlayerID, -1, prot, 1, gm_CurrentTown, 0) >= 0 ? 1 : 0;
}

// "-xxxNAME": the object prototype named from the fourth character on.
int named_prot(const char* rest) {
  // The hyphen and three more characters are skipped, so a name needs at least five characters in
  // all. The length test also keeps rest + 4 inside the string. A prototype number of 0 or below
  // counts as not found.
  if (rest[0] != '-' || strlen(rest) < 5) return -1;
  const int prot = gm_FindObjektProtByName(rest + 4);
  return prot > 0 ? prot : -1;
}

// The law words: which law a name gives and where its name ends.
int law_of(const char* s, const char** end) {
  static const struct {
    const char* name;
    int law;
  } kLaws[] = {{"RECHTSPRECHUNG_HAERTE", 0}, {"AEMTEREINKOMMEN", 14}};
  for (const auto& l : kLaws)
    if (strncmp(s, l.name, strlen(l.name)) == 0) {
      *end = s + strlen(l.name);
      return l.law;
    }
  return -1;
}

// Brings a value into the law's own limits: with a maximum of 5, a 7 becomes 5.
int32_t clamp_law(const Gesetz& g, int64_t v) {
  if (v < g.min) return g.min;
  if (v > g.max) return g.max;
  return static_cast<int32_t>(v);
}

int execution(const PlayerRecord& condemned, int kind) {
  CutsceneEntry e;
  memset(&e, 0, sizeof e);
  e.type = kCutExecution;
  const PlayerRecord* me = he_CurrentPlayer();
  e.master = me ? me->PlayerID : condemned.PlayerID;
  e.target = -1;
  GameTime start = gm_Now;
  // The time of day is set after the shift, so the start falls at hour 10 whatever the hour is
  // now.
  gm_AddTime(&start, 24, 0, 0);
  gm_SetTimeOfDay(&start, kExecutionHour, 0, 0);
  memcpy(e.start, &start, sizeof e.start);
  e.flags = kCutFlags;
  e.seed = kind;
  for (int32_t& q : e.participants) q = -1;
  const PlayerRecord* judge = nullptr;
  // There is no break, so the NPC office holder in the highest slot ends up as judge. The
  // condemned is excluded and cannot judge himself.
  for (const PlayerRecord& q : gm_Players)
    if (&q != &condemned && npc_kind(q) && q.Amt != 0) judge = &q;
  int32_t list[kParticipants];
  int n = 0;
  // Builds the list without duplicates and stops at kParticipants, so the order of the calls
  // decides who is left out when it is full. The condemned must come first and the judge second,
  // because the judge's place is index 1.
  auto add = [&](const PlayerRecord* q) {
    if (!q || q->Slot == GM_NO_SLOT || n >= kParticipants) return;
    for (int k = 0; k < n; ++k)
      if (list[k] == q->PlayerID) return;
    list[n++] = q->PlayerID;
  };
  add(&condemned);
  if (judge) add(judge);
  for (const PlayerRecord* r : init_Richter) add(r);
  for (const PlayerRecord& q : gm_Players)
    if (human(q)) add(&q);
  if (!judge && n > 1) {
    // The last one listed judges and leaves the list of onlookers.
    const int32_t last = list[--n];
    // Shifts the others up by one to free index 1. The list C, A, B becomes C, B, A, with the
    // condemned still in front.
    for (int k = n; k > 1; --k) list[k] = list[k - 1];
    list[1] = last;
    ++n;
  }
  for (int k = 0; k < n; ++k) e.participants[k] = list[k];
  e.count = static_cast<uint8_t>(n);
  return cm_RequestAllocCutscene(&e) >= 0 ? 1 : 0;
}

// The case numbers are positions in hst_EventKeywords, and rest starts right behind the keyword,
// usually at a hyphen. group may be null and slot may be HST_NO_SLOT; words about a person go
// through slot_person, which turns both into a refusal.
int run_event(int keyword, HistorieGruppe* group, int slot, const char* rest) {
  int64_t n = 0;
  int sign = 0;
  switch (keyword) {
    case 0:  // FEST
      if (!dash_number(rest, &n) || n <= 0) return 0;
      return post(kStadtfest, 12, false, 1, 0);
    case 1: {  // BELAGERUNG_START
      int done = 0;
      for (const PlayerRecord& p : gm_Players) {
        if (p.Slot == GM_NO_SLOT || (p.Kind != 6 && p.Kind != 7)) continue;
        HandlungRequest r;
        base_request(&r, kBelagerung, 8, false, 1);
        r.Owner = p.PlayerID;
        he_SetI32(r.Daten, 0, p.PlayerID);
        // One request for each human kind in use; the word counts as done as soon as one of them
        // was accepted.
        done |= cm_RequestCreateHE(&r) >= 0;
      }
      return done;
    }
    case 2: return post(kAufstand, 8, false, 1, 1);
    case 3:
    case 4: {
      HandlungRequest r;
      // The two words share a request layout and differ in type, hour and flags. Both keep the
      // current minute, unlike most other words here.
      base_request(&r, keyword == 3 ? kGrossBrand : kWirbelsturm, keyword == 3 ? 7 : 16, true, keyword == 3 ? 1 : 2);
      he_SetI32(r.Daten, 0, -1);
      he_SetI32(r.Daten, 68, 1000);
      return cm_RequestCreateHE(&r) >= 0 ? 1 : 0;
    }
    case 5: {  // STADTKASSE
      ObjektInst* t = gm_GetTreasury(1);
      ObjektInst* coins = treasury_coins();
      if (!plus_minus(rest, &sign, &n) || n <= 0 || !t || !coins || coins->Menge <= 0) return 0;
      // With 2000 coins "-PLUS_10" adds 200, while "-MINUS_150" works out at 3000 and is cut to
      // 2000.
      int64_t amount = percent_of(coins->Menge, n);
      // Above 100 % the treasury gives what it holds and no more.
      if (sign < 0 && amount > coins->Menge) amount = coins->Menge;
      if (amount <= 0) return 0;
      const int32_t a = clamp32(amount);
      // The first argument receives and the second gives, with -1 where there is no other side.
      // Swapping the two turns a gain into a loss.
      return (sign > 0 ? cm_RequestForceMoveWare(t->ObjID, -1, gm_CurrentTown, a) : cm_RequestForceMoveWare(-1, t->ObjID, gm_CurrentTown, a)) >= 0;
    }
    case 6: {  // VERMOEGEN_STEUER
      ObjektInst* t = gm_GetTreasury(1);
      if (!dash_number(rest, &n) || !t) return 0;
      for (PlayerRecord& p : gm_Players) {
        if (!valid(p)) continue;
        const int64_t amount = percent_of(gm_GetPlayerWealth(p.Slot), n);
        // Moves the share from the person to the treasury. Persons whose share rounds down to 0 or
        // is negative are passed over, and the word still counts as done.
        if (amount > 0) cm_RequestForceMoveWare(t->ObjID, p.PlayerID, gm_CurrentTown, clamp32(amount));
      }
      return 1;
    }
    case 7: {  // VERMOEGEN
      PlayerRecord* p = slot_person(group, slot);
      if (!p || !plus_minus(rest, &sign, &n)) return 0;
      // Based on the person's cash, not on his whole wealth, so a loss cannot take more than the
      // cash at hand.
      int64_t amount = percent_of(gm_GetPlayerCash(p), n);
      if (sign < 0 && amount > gm_GetPlayerCash(p)) amount = gm_GetPlayerCash(p);
      if (amount <= 0) return 0;
      const int32_t a = clamp32(amount);
      return (sign > 0 ? cm_RequestForceMoveWare(p->PlayerID, -1, gm_CurrentTown, a) : cm_RequestForceMoveWare(-1, p->PlayerID, gm_CurrentTown, a)) >= 0;
    }
    case 8: {  // ANSEHEN_BEI_AMTSTRAEGERN
      PlayerRecord* p = slot_person(group, slot);
      if (!p || !plus_minus(rest, &sign, &n)) return 0;
      // Each step of the word counts double: "-MINUS_15" gives -30. The nine-digit limit keeps the
      // product within 32 bits.
      const int32_t delta = clamp32(2 * n * sign);
      for (const PlayerRecord& q : gm_Players)
        if (any_office(q)) cm_RequestChangeOpinion(p->PlayerID, q.PlayerID, delta, 1);
      return 1;
    }
    case 9: {  // KILL_PLAYER
      PlayerRecord* p = slot_person(group, slot);
      if (!p) return 0;
      const float v = sim_GetVitality(p);
      // Adding 1 before the fraction is cut off makes the loss larger than the vitality: 37.6
      // becomes 38.6 and then 38. Casting 37.6 directly would leave 0.6.
      sim_ChangeVitality(p->Slot, -static_cast<int32_t>(v + 1.0f));
      return 1;
    }
    case 10: {  // STRAFE_HINRICHTUNG
      PlayerRecord* p = slot_person(group, slot);
      if (!p || rest[0] != '-') return 0;
      static const struct {
        const char* name;
        int kind;
      } kKinds[] = {{"SHAUFEN", 3}, {"KOEPFEN", 0}, {"GALGEN", 2}, {"KANONE", 4}};
      // The name is matched as a prefix, so text behind it is ignored; an unknown name starts
      // nothing.
      for (const auto& k : kKinds)
        if (strncmp(rest + 1, k.name, strlen(k.name)) == 0) return execution(*p, k.kind);
      return 0;
    }
    case 11: {  // STRAFE_KERKER
      PlayerRecord* p = slot_person(group, slot);
      if (!p || !dash_number(rest, &n)) return 0;
      // The counter is one byte: it stops at 255 instead of wrapping.
      const int64_t room = 255 - p->Kerker;
      // With Kerker at 250 and "-10" only 5 are added. At 255 there is no room left, and the word
      // ends as not done.
      const uint8_t add = static_cast<uint8_t>(n < room ? n : room);
      if (!add) return 0;
      // The patch has to be begun before the increment is added to it, and cm_RequestAddFields
      // sends it. The two calls report in opposite ways: the first fails with zero, the second
      // with a value other than zero.
      if (!cm_BeginFieldPatch(p, p->PlayerID) || cm_AddFieldIncrement(1, 1, 433, &add)) return 0;
      return cm_RequestAddFields() >= 0 ? 1 : 0;
    }
    case 12: {  // AMTSTRAEGER_INVENTAR_PLUS
      const int prot = named_prot(rest);
      if (prot < 0) return 0;
      for (const PlayerRecord& q : gm_Players)
        if (any_office(q)) give_piece(q, prot);
      return 1;
    }
    case 13: {  // GESETZ
      const char* end = nullptr;
      if (rest[0] != '-') return 0;
      const int law = law_of(rest + 1, &end);
      int64_t v = 0;
      const char* tail = nullptr;
      Gesetz g;
      if (law < 0 || end[0] != '_' || !read_count(end + 1, &v, &tail) || *tail || !gs_GetGesetz(law, &g)) return 0;
      // A value outside the limits is refused, except for a law of kind 0, where clamp_law brings
      // it to the nearest limit.
      if ((v < g.min || v > g.max) && g.kind != 0) return 0;
      return gs_RequestSetGesetz(nullptr, law, clamp_law(g, v)) >= 0 ? 1 : 0;
    }
    case 14: {  // GESETZ_REL
      const char* p = nullptr;
      if (strncmp(rest, "-PLUS_", 6) == 0) {
        sign = 1;
        p = rest + 6;
      } else if (strncmp(rest, "-MINUS_", 7) == 0) {
        sign = -1;
        p = rest + 7;
      } else {
        return 0;
      }
      const char* end = nullptr;
      const int law = law_of(p, &end);
      const char* tail = nullptr;
      Gesetz g;
      if (law < 0 || end[0] != '_' || !read_count(end + 1, &n, &tail) || *tail || !gs_GetGesetz(law, &g)) return 0;
      // Adds to the law's present value and clamps for every kind, unlike the absolute word. With
      // a value of 3 and a maximum of 5, "-PLUS_4" gives 7 and is set to 5. The sum is formed in
      // 64 bits, so it cannot overflow before the clamp.
      return gs_RequestSetGesetz(nullptr, law, clamp_law(g, static_cast<int64_t>(g.value) + sign * n)) >= 0 ? 1 : 0;
    }
    case 15: {  // GLAUBENSWECHSEL
      int faith;
      const char* p;
      if (strncmp(rest, "-KATHOLISCH_", 12) == 0) {
        faith = 1;
        p = rest + 12;
      } else if (strncmp(rest, "-EVANGELISCH_", 13) == 0) {
        faith = 0;
        p = rest + 13;
      } else {
        return 0;
      }
      int64_t pc = 0, groups = 0;
      const char* end = nullptr;
      // Reads "-KATHOLISCH_50_4" as 50 percent in 4 groups. Each number may have at most three
      // digits, and nothing may follow the second.
      if (!read_count(p, &pc, &end) || end - p > 3 || *end != '_') return 0;
      const char* g0 = end + 1;
      if (!read_count(g0, &groups, &end) || end - g0 > 3 || *end) return 0;
      if (pc < 1 || pc > 80 || groups < 1 || groups > 8) return 0;
      int count = 0;
      for (const PlayerRecord& q : gm_Players)
        if (q.Slot != GM_NO_SLOT && q.Kind <= 4 && q.Faith == faith) ++count;
      // Rounds down, so a small share of few persons can give 0, which ends the word without a
      // request.
      const int converts = static_cast<int>(count * pc / 100);
      if (!converts) return 0;
      // Limits the groups so that several groups have at least three converts each on average. 20
      // converts with 4 groups asked for stay at 4, since 20 / 3 is 6; 7 converts get 2; with 5 or
      // fewer the result is a single group.
      int g = static_cast<int>(groups < converts / 3 ? groups : converts / 3);
      if (g < 2) g = 1;
      HandlungRequest r;
      base_request(&r, kGlaubenswechsel, 8, false, 2);
      he_SetI32(r.Daten, 0, converts);
      he_SetI32(r.Daten, 4, g);
      he_SetI32(r.Daten, 8, faith);
      return cm_RequestCreateHE(&r) >= 0 ? 1 : 0;
    }
    case 16: return post(kAufstand, 8, false, 1, 0);
    case 17: {  // ORVEKNSITZE_BRACH
      if (!dash_number(rest, &n)) return 0;
      for (int type = kZunftFirst; type <= kZunftLast; ++type) {
        OfficeSlot seat;
        // Vacant seats carry the holder -1 and are skipped, so a request goes out only for a seat
        // that someone holds.
        if (amt_GetSlotByType(type, &seat) && seat.holder != -1)
          amt_RequestAmt(seat.index, gm_GetPlayerById(seat.holder), nullptr, 4, 255);
      }
      return post(kCountdown, 8, false, 2, 4);
    }
    case 18: {  // NACHFRAGE
      const char* p = nullptr;
      if (strncmp(rest, "-PLUS_", 6) == 0) {
        sign = 1;
        p = rest + 6;
      } else if (strncmp(rest, "-MINUS_", 7) == 0) {
        sign = -1;
        p = rest + 7;
      } else {
        return 0;
      }
      int group_kind;
      const char* q;
      if (strncmp(p, "WAFFEN_", 7) == 0) {
        group_kind = 0;
        q = p + 7;
      } else if (strncmp(p, "BUECHER_", 8) == 0) {
        group_kind = kKindBooks;
        q = p + 8;
      } else if (strncmp(p, "ENDPRODUKTE_", 12) == 0) {
        group_kind = kKindFinal;
        q = p + 12;
      } else {
        return 0;
      }
      const char* end = nullptr;
      if (!read_count(q, &n, &end) || *end) return 0;
      // "-PLUS_30" gives 1.3 and "-MINUS_30" gives 0.7. "-MINUS_150" would give -0.5 and is raised
      // to 0 below.
      float factor = 1.0f + static_cast<float>(sign * n) / 100.0f;
      // Demand and prices never turn negative.
      if (factor < 0.0f) factor = 0.0f;
      if (gm_CurrentTown < 0 || gm_CurrentTown >= GM_MARKET_TOWNS) return 0;
      for (const MarktWare& cur : gm_Markt[gm_CurrentTown].Goods) {
        // Passes over empty entries, goods without a prototype and goods that are not available
        // before their group is tested.
        if (!cur.ObjProt || !gm_ObjProt(cur.ObjProt) || cur.Available == 0) continue;
        // Weapons are recognised by having an entry in the weapon table, the other two groups by
        // their object kind. group_kind 0 is therefore a marker here and not a kind to compare
        // with.
        const bool in_group = group_kind == 0 ? cmb_GetWeapon(cur.ObjProt) != nullptr
                                              : gm_ObjKind(cur.ObjProt) == group_kind;
        if (!in_group) continue;
        // Works on a copy and sends that, so the market changes through the request and not in the
        // middle of this loop. Reference is computed from Stock and the price from the evaluation
        // at 100, not from their previous values.
        MarktWare w = cur;
        w.Reference = w.Stock * factor;
        w.Price = eval_ObjektPreis2Credits(w.ObjProt, 100) * factor;
        cm_RequestSetMarketGood(&w, gm_CurrentTown);
      }
      return 1;
    }
    case 19:
    case 20: {  // SOELDNER_PLUENDERN / _MARODIEREN
      for (const PlayerRecord& p : gm_Players)
        if (player_kind(p)) post_for(keyword == 19 ? kPluendern : kMarodieren, p, (keyword == 19 ? 10 : 13) + p.Slot % 4, 1);
      return 1;
    }
    case 21: {  // FERNHANDEL_RAUBRITTER
      // The separate test for the end of the string is needed because strchr also finds the
      // terminating zero. Without it a lone "-" would pass, and the number would be read from
      // behind the string.
      if (rest[0] != '-' || !strchr("ANOSW", rest[1]) || !rest[1]) return 0;
      const char* end = nullptr;
      if (!read_count(rest + 2, &n, &end) || *end || n <= 0) return 0;
      HandlungRequest r;
      base_request(&r, kRaubritter, 0, false, 18);
      // Replaces the start that base_request took from gm_Now with zeros in all its fields.
      memset(&r.Start, 0, sizeof r.Start);
      r.Daten[0] = static_cast<uint8_t>(n & 0xFF);
      r.Daten[1] = static_cast<uint8_t>(rest[1]);
      return cm_RequestCreateHE(&r) >= 0 ? 1 : 0;
    }
    case 22:
    case 23: {  // SPENDE_ANSEHEN / BETEILIGUNG
      int k = 0;
      for (const PlayerRecord& p : gm_Players)
        if (human(p) && k < 8) {
          post_for(keyword == 22 ? kSpende : kBeteiligungMsg, p, keyword == 22 ? 12 : 10, 9);
          ++k;
        }
      return k ? 1 : 0;
    }
    case 24: {  // KOMMENTARE
      if (hst_CommentFirst < 0 || hst_CommentLast < hst_CommentFirst) return 0;
      // Continues at the cursor, or at the first label when the cursor lies before the block. A
      // group has six labels, and the bound on c + 5 makes sure that a whole group is left.
      for (int32_t c = hst_CommentCur < hst_CommentFirst ? hst_CommentFirst : hst_CommentCur;
           c + 5 <= hst_CommentLast; c += 6) {
        char date[16];
        int32_t round = 0;
        if (!hst_ParseDate(c, HST_DATE_COPY, &round, date, sizeof date)) continue;
        if (round <= gm_Now.round) continue;
        if (strncmp(date, hst_CurDate, sizeof date) != 0) continue;
        HandlungRequest r;
        base_request(&r, kKommentare, 0, false, 18);
        r.Start = gm_Now;
        // Sends the distance from the block's first label instead of the label number itself.
        he_SetI32(r.Daten, 0, c - hst_CommentFirst);
        // Moved before the request goes out, so this group is not offered again even if the
        // request fails. hst_TownTalkText depends on the cursor standing behind the group.
        hst_CommentCur = c + 6;
        return cm_RequestCreateHE(&r) >= 0 ? 1 : 0;
      }
      return 0;
    }
    case 25: {  // PEST
      if (!dash_number(rest, &n)) return 0;
      // Keeps the strength between 1 and 10: "-0" gives 1 and "-25" gives 10.
      const int32_t strength = static_cast<int32_t>(n < 1 ? 1 : n > 10 ? 10 : n);
      return post(kPest, 11, true, 2, strength);
    }
    case 26: {  // INVENTAR_PLUS
      PlayerRecord* p = slot_person(group, slot);
      const int prot = named_prot(rest);
      if (!p || prot < 0) return 0;
      return give_piece(*p, prot);
    }
  }
  return 0;
}

}  // namespace

int hst_TownTalkText() {
  // The comments word moves the cursor behind the group of six it posted;
  // before any was posted there is no town talk.
  if (hst_CommentFirst < 0 || hst_CommentCur <= hst_CommentFirst) return -1;
  return hst_CommentCur;
}

void hst_ForgetWealth() {
  // Clearing the marks is enough, since wealth_of does not read an amount whose mark is false.
  for (bool& k : s_wealth_known) k = false;
}

// The position of a name is the case number in run_event, so a new word goes at the end together
// with a new case and a larger HST_EVENTS. Names that begin alike, such as GESETZ and GESETZ_REL,
// need no special order, as hst_FindEvent takes the longest.
const char hst_EventKeywords[HST_EVENTS][64] = {
    "FEST", "BELAGERUNG_START", "AUFSTAND", "BRAND", "WIRBELSTURM", "STADTKASSE", "VERMOEGEN_STEUER",
    "VERMOEGEN", "ANSEHEN_BEI_AMTSTRAEGERN", "KILL_PLAYER", "STRAFE_HINRICHTUNG", "STRAFE_KERKER",
    "AMTSTRAEGER_INVENTAR_PLUS", "GESETZ", "GESETZ_REL", "GLAUBENSWECHSEL", "AUFRUHR", "ORVEKNSITZE_BRACH",
    "NACHFRAGE", "SOELDNER_PLUENDERN", "SOELDNER_MARODIEREN", "FERNHANDEL_RAUBRITTER", "SPENDE_ANSEHEN",
    "BETEILIGUNG", "KOMMENTARE", "PEST", "INVENTAR_PLUS",
};

int hst_RunReplacement(int keyword, int kind, HistorieGruppe* group, int slot, const char* arg, char* out,
                       size_t out_size) {
  if (!out || !out_size) return 0;
  // Emptied before any other check, so the caller finds a terminated string after every failure
  // from here on.
  out[0] = 0;
  if (keyword < 0 || keyword >= HST_REPLACEMENTS) return 0;
  // The kind tokens need their group and slot; bare tokens have neither.
  if (kind != HST_KIND_BARE && (!group || slot < 0 || slot >= HST_SLOTS)) return 0;
  // Static because the two text buffers take over 12000 bytes. All calls share it, so a
  // replacement must not start another one while it is running.
  static Pick k;
  k.keyword = keyword;
  k.kind = kind;
  k.group = kind == HST_KIND_BARE ? nullptr : group;
  k.slot = kind == HST_KIND_BARE ? HST_NO_SLOT : slot;
  hst_SplitArgs(arg ? arg : "", k.format, sizeof k.format, k.option, sizeof k.option);
  const int ok = run_replacement(k, out, out_size);
  if (!ok) out[0] = 0;
  return ok;
}

int hst_FindEvent(const char* text, int* length) {
  if (length) *length = 0;
  if (!text) return -1;
  int best = -1;
  size_t best_len = 0;
  for (int i = 0; i < HST_EVENTS; ++i) {
    const size_t n = strlen(hst_EventKeywords[i]);
    // "GESETZ_REL-PLUS_2" first matches GESETZ with 6 characters and then GESETZ_REL with 10,
    // which wins. In the other order, as with VERMOEGEN_STEUER before VERMOEGEN, the shorter name
    // no longer gets in. An empty name could not match, since its length is not above 0.
    if (n > best_len && strncmp(text, hst_EventKeywords[i], n) == 0) {
      best = i;
      best_len = n;
    }
  }
  if (length) *length = static_cast<int>(best_len);
  return best;
}

int hst_RunEvent(int keyword, HistorieGruppe* group, int slot, const char* rest) {
  if (keyword < 0 || keyword >= HST_EVENTS || !rest) return 0;
  // Any slot out of range is treated as no slot, so words that need no person still run.
  if (slot < 0 || slot > HST_NO_SLOT) slot = HST_NO_SLOT;
  return run_event(keyword, group, slot, rest);
}
