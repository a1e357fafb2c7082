// The award ceremonies shown to a player in the event bar: a new social
// title (his own, or a rival's) and a new level of a talent.
#pragma once

#include <cstdint>

struct Handlung;

enum { HE_AMT_VERGABE = 106 };
enum {
  HE_TXT_TITLE_OWN = 4659, HE_TXT_CITIZEN_OWN = 4660, HE_TXT_TITLE_OTHER = 4662, HE_TXT_CITIZEN_OTHER = 4663,
  HE_TXT_TITLE_FOOT = 4664, HE_TXT_TALENT_HEAD = 4836, HE_TXT_TALENT_LINE = 4837, HE_TXT_TALENT_LEVEL = 4866,
  HE_TXT_TALENT_MAX = 4872, HE_TXT_TALENT_FOOT = 4877,
  HE_TXT_TITLE_NAME_WOMEN = 279, HE_TXT_CITIZEN_WOMAN = 281, HE_TXT_CITIZEN_MAN = 274,
};
enum { HE_TITLE_CITIZEN = 2, HE_TITLE_TOP = 7, HE_TALENTS = 5, HE_TALENT_LEVELS = 6 };

void he_AllocTitelVergabe(Handlung* h);
void he_RunTitelVergabe(Handlung* h);
void he_AllocAmtVergabe(Handlung* h);
void he_RunAmtVergabe(Handlung* h);

// The name of a title level for a woman or a man, and the fanfare of a
// title level.
int he_TitleNameText(int level, bool woman);
const char* he_TitleFanfare(int level);
