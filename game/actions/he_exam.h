// The master exam: the watch whether a human player may take it, its notice
// in the event bar, a computer person's exam that promotes him at the next
// round start, and the celebration of a passed exam with its certificate.
#pragma once

#include <cstdint>

struct Handlung;
struct PlayerRecord;

enum {
  HE_MEISTER_PRUEFUNG = 36,
  HE_MEISTER_PRUEFUNG_MSG = 37,
  HE_MEISTER_PRUEFUNG_CHECK = 124,
};
// The person flag (bit 31 of Flags456) that marks the exam as announced.
enum : uint32_t { HE_EXAM_ANNOUNCED = 0x80000000u };
// Texts of the exam's notice and certificate.
enum {
  HE_TXT_EXAM_NOTICE = 4540, HE_TXT_RANK = 4485, HE_TXT_GROUP_MEN = 4541, HE_TXT_GROUP_WOMEN = 4554,
  HE_TXT_GUILD = 4527, HE_TXT_CERTIFICATE = 4575, HE_TXT_NEW_MASTER = 6197,
  HE_TXT_TITLE_MEN = 294, HE_TXT_TITLE_WOMEN = 370, HE_TXT_WORKSHOP = 4488,
};
// The forms of the notice and the certificate.
extern const char* const he_ExamNoticeForm;
extern const char* const he_ExamPassedForm;

void he_AllocMeisterPruefungCheck(Handlung* h);
void he_RunMeisterPruefungCheck(Handlung* h);
void he_RunMeisterPruefungMsg(Handlung* h);
void he_RunMeisterPruefung(Handlung* h);
void he_AllocMeisterBestanden(Handlung* h);
void he_RunMeisterBestanden(Handlung* h);

// The certificate's workplace text of a profession code: 3 x group + 4488
// + half the rank, cut; 0 for a code outside the groups.
int he_ExamWorkshopText(int code);
// The fanfare of the certificate by the rank before the exam.
const char* he_ExamFanfare(int rank);
