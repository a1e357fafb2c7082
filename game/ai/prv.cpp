// The privilege table and its dispatcher. A handler answers whether the
// person holds the privilege (mode 1), may use it through the person he
// blackmails (mode 2), or uses it (modes 3 and 4: a dialog, or for the
// passive privileges the message that explains them). Handlers change
// nothing themselves: the dialogs they open post commands.
#include "prv.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ai.h"
#include "amt.h"
#include "d2.h"
#include "d2_ui.h"
#include "di.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "he_pool.h"
#include "io.h"
#include "ob_priv.h"
#include "sim.h"
#include "sv_master.h"
#include "txt.h"

namespace {

// Answers questions about a person's privileges and runs them through one table of handlers,
// indexed by privilege id. prv_Dispatch rejects bad ids and persons, then calls the handler, which
// reads the mode from the request and leaves texts and parameters in it. Nearly all handlers are
// thin: they work out whether the person qualifies and pass that to a shared routine for title,
// office, Zunft, action or blackmail privileges. Those routines write the list line when asked,
// and on use open a dialog or show a message through prv_SizeMessage. ai_HasPrivileg is the short
// way in for a plain yes or no.
enum { KIND_HUMAN = 6, KIND_DEAD = 15, KIND_NO_PRIVILEGES = 10, FIRST_ZUNFT = 28, MSG_FLAGS = 0x657C7 };

PlayerRecord* by_id(int32_t id) {
  if (id == -1) return nullptr;
  PlayerRecord* p = gm_GetPlayerById(id);
  return p && p->Slot != GM_NO_SLOT ? p : nullptr;
}
int title(const PlayerRecord* p) { return p->Stand; }
// A null person holds no office, so callers need no test of their own.
bool office_in(const PlayerRecord* p, std::initializer_list<int> types) {
  for (int t : types)
    if (p && p->Amt == t) return true;
  return false;
}
bool zunft_in(const PlayerRecord* p, int lo, int hi) { return p && p->Zunft >= lo && p->Zunft <= hi; }
// Offices 1 to 27; 0 is no office, and the Zunft offices start at 28.
bool council_office(const PlayerRecord* p) { return p && p->Amt > 0 && p->Amt < FIRST_ZUNFT; }

// Only a local human reads the list, so for others the request's text stays untouched.
void list_line(PlayerRecord* p, PrivRequest* r, int text) {
  if (p->Kind == KIND_HUMAN && r) io_TextToBuffer(r->text, text);
}

// The office name of a type in the person's grammatical form.
int office_name(const PlayerRecord* p, int type) { return (p->Sex == 0 ? 525 : 560) + type; }
// The two forms lie 7 texts apart: title 3 is text 275 for Sex 0 and 282 otherwise.
int title_name(const PlayerRecord* p) { return (p->Sex == 0 ? 272 : 279) + title(p); }

void message(PlayerRecord* p, int text, int size, int arg_text = 0) {
  char buffer[PRV_TEXT];
  // arg_text 0 means the text takes no argument.
  if (arg_text) io_TextToBuffer(buffer, text, txt_Get(arg_text));
  else io_TextToBuffer(buffer, text);
  prv_SizeMessage(buffer, size, MSG_FLAGS);
  (void)p;
}

// The title privileges: available in a range of title levels, superseded
// above it.
int title_priv(PlayerRecord* p, PrivRequest* r, int lo, int hi, int text, int msg, int size) {
  const int t = title(p);
  // With a range of 0 to 2, title 2 owns the privilege and title 3 has it superseded. Below the
  // range the answer is PRV_NO.
  const int res = t >= lo && t <= hi ? PRV_OWN : t > hi ? PRV_SUPERSEDED : PRV_NO;
  if (r->mode == PRV_ASK) {
    list_line(p, r, text);
    return res;
  }
  if (r->mode == PRV_USE) {
    // A computer player gets the same answer but no message.
    if (res == PRV_OWN && p->Kind == KIND_HUMAN) message(p, msg, size, title_name(p));
    return res;
  }
  // The two victim modes end here, so a title privilege can't be used through a blackmailed
  // person.
  return PRV_NO;
}

// The passive office privileges: a message naming the office.
int office_priv(PlayerRecord* p, PrivRequest* r, bool holds, int text, int msg, int size, bool with_name = true) {
  const int res = holds ? PRV_OWN : PRV_NO;
  if (r->mode == PRV_ASK) {
    list_line(p, r, text);
    return res;
  }
  if (r->mode == PRV_USE) {
    if (holds && p->Kind == KIND_HUMAN) message(p, msg, size, with_name ? office_name(p, p->Amt) : 0);
    return res;
  }
  return PRV_NO;
}

// An action privilege of the person's own: the dialog in mode 3.
using Dialog = int (*)(PlayerRecord*, PrivRequest*);
// How the dialog's result enters the answer: joined with PRV_OWN, passed on as it is, or ignored
// in favour of PRV_OWN.
enum Combine { RESULT_OR_2, RESULT_ONLY, ALWAYS_2 };
int action_priv(PlayerRecord* p, PrivRequest* r, bool holds, int text, Dialog dialog, Combine how) {
  if (r->mode == PRV_ASK) {
    list_line(p, r, text);
    return holds ? PRV_OWN : PRV_NO;
  }
  if (r->mode != PRV_USE) return PRV_NO;
  // Tested again on use, so the dialog doesn't open for a person who lacks the privilege.
  if (!holds) return PRV_NO;
  const int d = dialog(p, r);
  return how == RESULT_ONLY ? d : how == RESULT_OR_2 ? d | PRV_OWN : PRV_OWN;
}

// The office privileges that a blackmailer may use through his victim.
// fits: whether the office of a person fits the privilege (it may write
// into the request, as the law privileges do); used: the flag bit that
// marks it used this round, 0 none; or_result: whether the dialog's result
// is added to the answer.
using Fits = bool (*)(const PlayerRecord*, PrivRequest*);
// Serves both the holder and his blackmailer. In the own modes the tests look at p; in the victim
// modes they look at r->victim, while p stays the one who acts and whom the dialog is opened for.
int blackmail_priv(PlayerRecord* p, PrivRequest* r, Fits fits, uint32_t used, int text, Dialog dialog,
                   bool or_result, int law_number = 0) {
  if (r->mode == PRV_ASK || r->mode == PRV_USE) {
    if (text) list_line(p, r, text);
    // Comes before the blackmail test, so PRV_BLOCKED is told only to a person whose office does
    // carry the privilege.
    if (!fits(p, r)) return PRV_NO;
    if (p->Flags456 & PRV_F_BLACKMAILED) return PRV_BLOCKED;
    if (used && (p->Flags456 & used)) return PRV_NO;
    if (r->mode == PRV_ASK) return PRV_OWN;
    // Set before the dialog opens, because the dialog gets its input through the request.
    if (law_number) r->law_number = law_number;
    const int d = dialog(p, r);
    return or_result ? d | PRV_OWN : PRV_OWN;
  }
  if (r->mode == PRV_ASK_VICTIM || r->mode == PRV_USE_VICTIM) {
    PlayerRecord* v = r->victim;
    // Needs both the blackmailer's flag and a victim record with an occupied slot.
    if (!(p->Flags456 & PRV_F_BLACKMAILS) || !v || v->Slot == GM_NO_SLOT) return PRV_NO;
    if (!fits(v, r)) return PRV_NO;
    // The victim's used bit counts, not the blackmailer's: the privilege belongs to the victim's
    // office and is used up there.
    if (used && (v->Flags456 & used)) return PRV_NO;
    if (r->mode == PRV_ASK_VICTIM) {
      // Written only once the victim has passed the tests, whereas the own modes write the line
      // even when the answer is no.
      if (text) list_line(p, r, text);
      return PRV_VIA_VICTIM;
    }
    if (law_number) r->law_number = law_number;
    const int d = dialog(p, r);
    return or_result ? d | PRV_VIA_VICTIM : PRV_VIA_VICTIM;
  }
  return PRV_NO;
}

// ------------------------------------------------------------ handlers

bool trial_accuser(const PlayerRecord* p) {
  for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, static_cast<int>(HE_PROZESS)); h; h = he_fn_Handlung()) {
    int32_t accuser;
    // The accuser's id lies 4 bytes into the raw data; memcpy reads it without relying on its
    // alignment.
    memcpy(&accuser, h->Data + 4, sizeof accuser);
    if (accuser == p->PlayerID) return true;
  }
  return false;
}
bool has_partner(const PlayerRecord* p) {
  // A spouse id that leads to no occupied record counts as no partner, as does a dead spouse.
  const PlayerRecord* s = by_id(p->Spouse);
  return s && s->Alive && s->Kind != KIND_DEAD;
}
bool someone_holds(int type) {
  for (const PlayerRecord& q : gm_Players)
    if (q.Slot != GM_NO_SLOT && q.Amt == type) return true;
  return false;
}
bool ill(const PlayerRecord* p) {
  for (int n = 2; n <= 9; ++n)
    if (gm_GetKrankheitLevel(p->Krankheiten, n)) return true;
  return false;
}

// Open to a person without a living partner. For a human who asks, the list line names the person
// he is already courting.
int h00(PlayerRecord* p, PrivRequest* r) {
  const bool free = !has_partner(p);
  if (r->mode == PRV_ASK && p->Kind == KIND_HUMAN) {
    const PlayerRecord* courted = nullptr;
    // Runs through all courtships without stopping, so the last one owned by this person decides.
    // If its target no longer exists, courted is null and the general line is used.
    for (Handlung* h = he_ff_Handlung(1, HE_KEY_TYP, static_cast<int>(HE_WERBUNG)); h; h = he_fn_Handlung())
      if (h->OwnerId == p->PlayerID) courted = by_id(h->Target);
    if (courted) {
      char name[IO_NAME_SIZE];
      io_PlayerName(courted->Slot, 0, 1, name);
      io_TextToBuffer(r->text, 6379, static_cast<const char*>(name));
    } else {
      io_TextToBuffer(r->text, 6378);
    }
    return free ? PRV_OWN : PRV_NO;
  }
  return action_priv(p, r, free, 6378, ob_PrivWerbung, RESULT_OR_2);
}
int h01(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 0, 2, 6460, 6461, 0); }
int h02(PlayerRecord* p, PrivRequest* r) {
  // A VitMod of -21 is enough by itself, while -20 needs an illness as well. The flag rules the
  // privilege out in both cases.
  const bool holds = !(p->Flags456 & PRV_F_NO_MEDICUS) && (p->VitMod < -20 || ill(p));
  return action_priv(p, r, holds, 6467, ob_PrivMedicus, RESULT_ONLY);
}
int h03(PlayerRecord* p, PrivRequest* r) {
  // Closed to office 13 and to anyone who is already the accuser in a running trial.
  return action_priv(p, r, p->Amt != 13 && !trial_accuser(p), 6477, ob_PrivAnklageErheben, ALWAYS_2);
}
int h04(PlayerRecord* p, PrivRequest* r) {
  // One blackmail at a time: the privilege is gone while the person's own blackmail flag is set.
  return action_priv(p, r, !(p->Flags456 & PRV_F_BLACKMAILS), 6493, ob_PrivErpressung, ALWAYS_2);
}
int h05(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 3, 3, 6503, 6504, 0); }
int h06(PlayerRecord* p, PrivRequest* r) {
  const bool holds = p->Kind == 5 || p->Kind == KIND_HUMAN;
  // Kind 5 holds the privilege too, but gets the answer without the dialog being opened.
  if (r->mode == PRV_USE && holds && p->Kind != KIND_HUMAN) return PRV_OWN;
  return action_priv(p, r, holds, 6462, ob_PrivBerufWechseln, RESULT_OR_2);
}
int h07(PlayerRecord* p, PrivRequest* r) {
  return action_priv(p, r, title(p) >= 3, 6505, ob_PrivFurchtEinfloessen, ALWAYS_2);
}
int h08(PlayerRecord* p, PrivRequest* r) {
  return action_priv(p, r, title(p) >= 3 && !(p->Flags456 & PRV_F_NO_INSULT), 6510, ob_PrivBeleidigung, ALWAYS_2);
}
int h09(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 4, 4, 6541, 6542, 0); }
int h10(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 4, 4, 6543, 6544, 0); }
int h11(PlayerRecord* p, PrivRequest* r) {
  // Title 6 takes the stronger privilege 15; the levels above it keep this.
  if (title(p) == 6) {
    if (r->mode == PRV_ASK) list_line(p, r, 6545);
    return r->mode == PRV_ASK || r->mode == PRV_USE ? PRV_SUPERSEDED : PRV_NO;
  }
  // Above 6 the upper limit is the title itself, so it can't be exceeded: title 7 is tested
  // against 4 to 7 and owns the privilege. Titles 4 and 5 are tested against 4 to 5.
  return title_priv(p, r, 4, title(p) > 6 ? title(p) : 5, 6545, 6546, 1);
}
int h12(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 5, 255, 6547, 6548, 0); }
int h13(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 5, 255, 6549, 6550, 0); }
int h14(PlayerRecord* p, PrivRequest* r) {
  // Besides the title it takes a living partner and somebody, whoever it is, in office 18.
  return action_priv(p, r, title(p) >= 5 && has_partner(p) && someone_holds(18), 6551, ob_PrivScheidung,
                     RESULT_ONLY);
}
int h15(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 6, 255, 6555, 6556, 1); }
int h16(PlayerRecord* p, PrivRequest* r) { return title_priv(p, r, 6, 255, 6557, 6558, 1); }
int h17(PlayerRecord* p, PrivRequest* r) {
  // Holds for a council office or a Zunft office from 28 to 34.
  const bool holds = council_office(p) || zunft_in(p, FIRST_ZUNFT, 34);
  if (r->mode == PRV_ASK) {
    list_line(p, r, 6559);
    return holds ? PRV_OWN : PRV_NO;
  }
  if (r->mode != PRV_USE) return PRV_NO;
  if (holds && p->Kind == KIND_HUMAN) {
    OfficeSalary s{};
    sim_OfficeSalary(p->Slot, 0, &s);
    char buffer[PRV_TEXT];
    // A person with both kinds of office gets two messages one after the other, each with its own
    // salary.
    if (s.office) {
      io_TextToBuffer(buffer, 6560, txt_Get(office_name(p, s.office)), s.office_salary);
      prv_SizeMessage(buffer, 0, MSG_FLAGS);
    }
    if (s.zunft) {
      io_TextToBuffer(buffer, 6560, txt_Get(office_name(p, s.zunft)), s.zunft_salary);
      prv_SizeMessage(buffer, 0, MSG_FLAGS);
    }
  }
  return holds ? PRV_OWN : PRV_NO;
}
int h18(PlayerRecord* p, PrivRequest* r) {
  return blackmail_priv(p, r, [](const PlayerRecord* q, PrivRequest*) { return council_office(q); },
                        PRV_F_DEPOSITION_USED, 6561, ob_PrivAbsetzungBeantragen, true);
}
// The law privileges: the office must control a law as its first or second
// law; its index goes into the request and the list line names the law.
template <int N>
bool law_fits(const PlayerRecord* q, PrivRequest* r) {
  Gesetz g;
  if (!gs_FindGesetzOfAmt(q, N, &g)) return false;
  // Written for whoever is being tested, so in the victim modes the index is that of the victim's
  // law.
  r->param1 = g.index;
  return true;
}
template <int N>
int law_priv(PlayerRecord* p, PrivRequest* r) {
  const uint32_t used = N == 1 ? PRV_F_LAW1_USED : PRV_F_LAW2_USED;
  // Text 0 keeps blackmail_priv from writing a list line, since the line depends on which law is
  // found.
  const int res = blackmail_priv(p, r, law_fits<N>, used, 0, ob_PrivGesetz, true, N);
  // param1 is filled only once an office has fitted, so PRV_NO must not lead to the law text. A
  // blocked holder still gets to see the law's name.
  if (p->Kind == KIND_HUMAN && (r->mode == PRV_ASK || r->mode == PRV_ASK_VICTIM) && res != PRV_NO)
    gs_GetGesetzText(r->text, sizeof r->text, r->param1);
  return res;
}
int h19(PlayerRecord* p, PrivRequest* r) { return law_priv<1>(p, r); }
int h20(PlayerRecord* p, PrivRequest* r) { return law_priv<2>(p, r); }
int h21(PlayerRecord* p, PrivRequest* r) { return office_priv(p, r, office_in(p, {11}), 6568, 6569, 0); }
int h22(PlayerRecord* p, PrivRequest* r) {
  return office_priv(p, r, office_in(p, {13, 15, 21, 27}), 6570, 6571, 0, false);
}
// Like office_priv, but the message names the office in Zunft instead of the one in Amt.
int zunft_priv(PlayerRecord* p, PrivRequest* r, bool holds, int text, int msg) {
  const int res = holds ? PRV_OWN : PRV_NO;
  if (r->mode == PRV_ASK) {
    list_line(p, r, text);
    return res;
  }
  if (r->mode == PRV_USE) {
    if (holds && p->Kind == KIND_HUMAN) message(p, msg, 0, office_name(p, p->Zunft));
    return res;
  }
  return PRV_NO;
}
int h23(PlayerRecord* p, PrivRequest* r) { return zunft_priv(p, r, zunft_in(p, 28, 28), 6572, 6573); }
int h24(PlayerRecord* p, PrivRequest* r) { return zunft_priv(p, r, zunft_in(p, 29, 29), 6574, 6575); }
int h25(PlayerRecord* p, PrivRequest* r) { return zunft_priv(p, r, zunft_in(p, 34, 34), 6576, 6577); }
int h26(PlayerRecord* p, PrivRequest* r) { return zunft_priv(p, r, zunft_in(p, 30, 33), 6578, 6579); }
int h27(PlayerRecord* p, PrivRequest* r) {
  return office_priv(p, r, office_in(p, {20, 24, 25}), 6580, 6581, 1, false);
}
// Makes one handler per privilege. The lambda captures nothing, which is what lets it convert to
// the plain function pointer Fits; the offices are therefore pasted in as constants.
#define BLACKMAIL(id, offices, used, text, dialog, or_result)                                          \
  int h##id(PlayerRecord* p, PrivRequest* r) {                                                         \
    return blackmail_priv(p, r, [](const PlayerRecord* q, PrivRequest*) { return office_in(q, offices); }, \
                          used, text, dialog, or_result);                                              \
  }
// The parentheses hold the office list together as one macro argument; a bare list in braces would
// be split at its commas.
#define OFFICES(...) {__VA_ARGS__}
BLACKMAIL(28, OFFICES(18, 22, 25), 0, 6582, ob_PrivBecircen, false)
BLACKMAIL(29, OFFICES(19, 20, 24, 26), 0, 6591, ob_PrivGegenspionage, false)
int h30(PlayerRecord* p, PrivRequest* r) { return office_priv(p, r, office_in(p, {17}), 6596, 6597, 1); }
int h31(PlayerRecord* p, PrivRequest* r) { return office_priv(p, r, office_in(p, {17}), 6598, 6599, 1, false); }
// The privileges whose message names the person.
int named_priv(PlayerRecord* p, PrivRequest* r, bool holds, int text, int msg, int size) {
  // Same course as office_priv, but the message carries the person's name.
  const int res = holds ? PRV_OWN : PRV_NO;
  if (r->mode == PRV_ASK) {
    list_line(p, r, text);
    return res;
  }
  if (r->mode == PRV_USE) {
    if (holds && p->Kind == KIND_HUMAN) {
      char name[IO_NAME_SIZE], buffer[PRV_TEXT];
      io_PlayerName(p->Slot, 0, 1, name);
      io_TextToBuffer(buffer, msg, static_cast<const char*>(name));
      prv_SizeMessage(buffer, size, MSG_FLAGS);
    }
    return res;
  }
  return PRV_NO;
}
int h32(PlayerRecord* p, PrivRequest* r) { return named_priv(p, r, office_in(p, {10, 14}), 6600, 6601, 1); }
// Here the used bit matters: once PRV_F_EMBEZZLED is set on the holder, neither he nor his
// blackmailer can use the privilege.
BLACKMAIL(33, OFFICES(14), PRV_F_EMBEZZLED, 6602, ob_PrivUnterschlagung, true)
int h34(PlayerRecord* p, PrivRequest* r) { return named_priv(p, r, office_in(p, {10}), 6605, 6606, 2); }
int h35(PlayerRecord* p, PrivRequest* r) { return named_priv(p, r, office_in(p, {15}), 6607, 6608, 2); }
BLACKMAIL(36, OFFICES(15, 21, 27), 0, 6609, ob_PrivSesselVertauschen, false)
BLACKMAIL(37, OFFICES(24), 0, 6615, ob_PrivHassErzeugen, false)
int h38(PlayerRecord* p, PrivRequest* r) { return office_priv(p, r, office_in(p, {19, 23}), 6621, 6622, 1); }
BLACKMAIL(39, OFFICES(13, 19, 20, 23), 0, 6623, ob_PrivVerhoer, false)
BLACKMAIL(40, OFFICES(22, 25), 0, 6628, ob_PrivArbeiterAusweisen, false)
BLACKMAIL(41, OFFICES(21, 26), 0, 6633, ob_PrivBekehren, false)
BLACKMAIL(42, OFFICES(27), 0, 6636, ob_PrivFriedenStiften, false)
BLACKMAIL(43, OFFICES(24), 0, 6642, ob_PrivAbbitteLeisten, false)
BLACKMAIL(44, OFFICES(18, 22), 0, 6645, ob_PrivInquisitorBestellen, false)
BLACKMAIL(45, OFFICES(26), 0, 6654, ob_PrivWunderWirken, false)
#undef BLACKMAIL
#undef OFFICES

volatile int loop_mark;
void size_message_loop() { loop_mark = 1; }

}  // namespace

// The position is the privilege id, so the order must not change and a new handler belongs at the
// end, together with a higher PRV_COUNT.
const PrivilegeHandler PrivilegeTable[PRV_COUNT] = {
    h00, h01, h02, h03, h04, h05, h06, h07, h08, h09, h10, h11, h12, h13, h14, h15,
    h16, h17, h18, h19, h20, h21, h22, h23, h24, h25, h26, h27, h28, h29, h30, h31,
    h32, h33, h34, h35, h36, h37, h38, h39, h40, h41, h42, h43, h44, h45,
};

int prv_Dispatch(int id, PlayerRecord* person, PrivRequest* request) {
  if (id < 0 || id >= PRV_COUNT || !person || person->Slot == GM_NO_SLOT) return PRV_INVALID;
  // Kinds from 10 up, the dead (15) among them, hold no privilege, whatever offices their record
  // still names.
  if (person->Kind >= KIND_NO_PRIVILEGES) return PRV_NO;
  // An empty request stands in for a missing one, because the handlers read the mode without
  // testing the pointer.
  PrivRequest none{};
  return PrivilegeTable[id](person, request ? request : &none);
}

// Shows the text in one of three form sizes: 0 small, 1 big, any other value very big. It blocks
// until the message is left, then closes the form and returns 1; a form that can't be loaded is
// reported and gives 0.
int prv_SizeMessage(const char* text, int size, uint32_t master_flags) {
  const char* name = size == 0 ? "privillegien\\prv_small" : size == 1 ? "privillegien\\prv_big"
                                                                       : "privillegien\\prv_very_big";
  const int form = d2_LoadForm(0, 0, name);
  if (form <= 0) {
    err_Messagef("prv_SizeMessage(): the form \"%s\" could not be loaded", name);
    return 0;
  }
  d2_CenterForm(form);
  d2_SetForm(form, 1);
  io_Text("%s", text ? text : "");
  // Each pass of the master loop checks the right mouse button, which asks the loop to end.
  while (MASTER(size_message_loop, master_flags))
    if (di_Buttons[DI_RCLICK]) sv_MasterLeave = 1;
  d2_CloseForm(form);
  return 1;
}

// Asks through a request of its own, so a list line written for a human is thrown away. In this
// mode no dialog opens, and the handlers don't write to the person, which is what the const_cast
// relies on.
int ai_HasPrivileg(const PlayerRecord* p, int privileg) {
  PrivRequest r{};
  r.mode = PRV_ASK;
  return (prv_Dispatch(privileg, const_cast<PlayerRecord*>(p), &r) & PRV_OWN) ? 1 : 0;
}
