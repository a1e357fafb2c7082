// Privileges: the 46 abilities a person's title, office, Zunft office,
// marriage, health and leverage grant, and the one dispatcher through which
// every caller asks about a privilege or uses it.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayerRecord;

enum { PRV_COUNT = 46, PRV_TEXT = 512 };
// Request modes.
enum { PRV_NONE = 0, PRV_ASK = 1, PRV_ASK_VICTIM = 2, PRV_USE = 3, PRV_USE_VICTIM = 4 };
// Result bits.
enum : int {
  PRV_NO = 1, PRV_OWN = 2, PRV_SUPERSEDED = 4, PRV_VICTIM = 8, PRV_VIA_VICTIM = 10, PRV_BLOCKED = 9,
  PRV_INVALID = 64, PRV_CHANGED = 0x80,
};
// Person flag bits of the privileges (the flag word at 456).
enum : uint32_t {
  PRV_F_NO_MEDICUS = 0x40, PRV_F_BLACKMAILS = 0x100, PRV_F_BLACKMAILED = 0x200, PRV_F_NO_INSULT = 0x400,
  PRV_F_LAW1_USED = 0x80000, PRV_F_LAW2_USED = 0x100000, PRV_F_DEPOSITION_USED = 0x200000,
  PRV_F_EMBEZZLED = 0x400000,
};
// The privilege ids the computer players choose by name.
enum {
  prva_WERBUNG = 0, prva_ANKLAGE_ERHEBEN = 3, prva_ERPRESSUNG = 4, prva_FURCHT_EINFLOESSEN = 7,
  prva_BELEIDIGUNG = 8, prva_ABSETZUNG_BEANTRAGEN = 18, prva_GESETZ = 19, prva_GESETZ2 = 20,
  prva_UNIQUE_BECIRCEN = 28, prva_UNIQUE_GEGENSPIONAGE = 29, prva_UNIQUE_UNTERSCHLAGUNG = 33,
  prva_UNIQUE_SESSEL_VERTAUSCHEN = 36, prva_UNIQUE_HASS_ERZEUGEN = 37, prva_UNIQUE_VERHOER = 39,
  prva_UNIQUE_ARBEITER_AUSWEISEN = 40, prva_UNIQUE_BEKEHREN = 41, prva_UNIQUE_FRIEDEN_STIFTEN = 42,
  prva_UNIQUE_ABBITTE_LEISTEN = 43, prva_UNIQUE_INQUISITOR_BESTELLEN = 44, prva_UNIQUE_WUNDER_WIRKEN = 45,
};

// Zero-filled by the caller before use.
struct PrivRequest {
  int32_t mode;
  int32_t param1;      // the law index (privileges 19 and 20)
  int32_t param2;
  int32_t target;      // PlayerID
  int32_t target2;     // PlayerID
  char text[PRV_TEXT]; // the privilege's list line
  int32_t law_number;  // 1 or 2 (privileges 19 and 20)
  int32_t extra;
  PlayerRecord* victim;  // the blackmailed person (modes 2 and 4)
};
static_assert(offsetof(PrivRequest, param1) == 4);
static_assert(offsetof(PrivRequest, target) == 12);
static_assert(offsetof(PrivRequest, target2) == 16);
static_assert(offsetof(PrivRequest, text) == 20);
static_assert(offsetof(PrivRequest, law_number) == 532);
static_assert(offsetof(PrivRequest, extra) == 536);

using PrivilegeHandler = int (*)(PlayerRecord* person, PrivRequest* request);
extern const PrivilegeHandler PrivilegeTable[PRV_COUNT];

// 64 for an id outside 0..45 or no person; 1 for a person of kind 10 and
// above; otherwise the handler's answer.
int prv_Dispatch(int id, PlayerRecord* person, PrivRequest* request);
// The message box of the passive privileges: size 0 small, 1 big, other
// very big; modal on MASTER with the flags until a right click.
int prv_SizeMessage(const char* text, int size, uint32_t master_flags);
