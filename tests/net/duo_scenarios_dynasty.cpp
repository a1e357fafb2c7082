// The family and staff dialogs' commands on two machines: client 0 hires
// for a guard house and pays its staff a bonus, client 1 sends a threat
// letter and gives a gift. Each posts what its dialog posts; both end with
// the same money, opinions, points, marks and actions.
#include <cstring>

#include "buch.h"
#include "cm.h"
#include "duo.h"
#include "gm.h"
#include "he_pool.h"
#include "main_later.h"
#include "ob_briefe.h"
#include "ob_stammbaum.h"

namespace duo_dynasty {

enum { kGuardHouse = 44, kHire = 6, kThreat = 46, kGiftMark = 1 << 5 };

const char* kNames[2] = {"Ulrich", "Barbara"};

// The persons in use other than the two players, in slot order.
int others(PlayerRecord** out, int max) {
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && n < max && strcmp(p.FirstName, kNames[0]) && strcmp(p.FirstName, kNames[1]))
      out[n++] = &p;
  return n;
}

const Handlung* find(int type) {
  for (const Handlung& h : Handlungen)
    if (h.State >= 0 && h.Typ == type) return &h;
  return nullptr;
}

}  // namespace duo_dynasty

DUO_SCENARIO(dynasty) {
  using namespace duo_dynasty;
  const int town = gm_CurrentTown;
  const int me = ctx.index;
  // The action tables, on both machines before anything is posted.
  he_Init();
  he_FreeAll();
  he_NextId = 1;
  cm_HumanPlayers = ctx.players;
  // Each client's player (client 0's is the master of the guard house,
  // client 1's writes the letter and gives), and by client 0's commands
  // the master's three staff, the one threatened and given to, and the
  // guard house.
  duo_Wait(cm_RequestCreatePlayerChr(-1, -1, 30 + me, 0, 1342 + me, me, 1, kNames[me], "Welser"));
  if (me == 0) {
    for (int i = 0; i < 4; ++i) duo_Wait(cm_RequestCreateChr(1, -1, -1, 25 + i, -1, 0, 0, i & 1));
    duo_Wait(cm_RequestCreateGebaeude(kGuardHouse, -1, nullptr, 1));
  }
  duo_Barrier();
  PlayerRecord* master = duo_PlayerByName(kNames[0]);
  PlayerRecord* writer = ctx.players > 1 ? duo_PlayerByName(kNames[1]) : nullptr;
  PlayerRecord* p[4];
  GebaeudeInst* guard = gm_FindFirstGebaeude(1, GM_GK_PROT, kGuardHouse);
  if (!master || (ctx.players > 1 && !writer) || others(p, 4) != 4 || !guard) return duo_Out("no persons");
  main_CurPlayer = (me == 0 ? master : writer)->Slot;
  PlayerRecord* receiver = p[3];
  if (me == 0) {
    duo_Wait(cm_RequestMoveWare(master->PlayerID, -1, town, 1000));
    if (writer) duo_Wait(cm_RequestMoveWare(writer->PlayerID, -1, town, 3000));
    if (writer) duo_Wait(cm_RequestAddActionPoints(writer->PlayerID, 5));
  }
  duo_Barrier();
  PlayerRecord* all[6] = {master, p[0], p[1], p[2], receiver, writer};
  int32_t cash_before[6] = {};
  for (int i = 0; i < 6; ++i) cash_before[i] = all[i] ? gm_GetPlayerCash(all[i]) : 0;
  int opinion_before[3];
  for (int i = 0; i < 3; ++i) opinion_before[i] = gm_Opinion[master->Slot][p[i]->Slot];
  const int points_before = writer ? writer->APLeft : 0;
  duo_Barrier();
  if (me == 0) {
    HandlungRequest r;
    const GebaeudeProt* gp = gm_GebProt(guard->Prot);
    buch_HireRequest(guard, master, gp ? gp->ArbeiterKlasse[1] : 0, 0, 0, -1, &r);
    duo_Note("hire %d", duo_Wait(cm_RequestCreateHE(&r)));
    int32_t share, opinion;
    buch_BonusShares(100, 3, &share, &opinion);
    const PlayerRecord* staff[3] = {p[0], p[1], p[2]};
    duo_Note("bonus %d", duo_Wait(buch_PayBonus(master, staff, 3, share, opinion, 100, town)));
  } else {
    duo_Note("threat %d", duo_Wait(ob_DrohbriefPost(writer, receiver, true)));
    duo_Note("gift %d", duo_Wait(ob_GeschenkSenden(writer, receiver, town, 1600)));
  }
  duo_Barrier();
  static const char* kWho[6] = {"master", "staff 1", "staff 2", "staff 3", "receiver", "writer"};
  for (int i = 0; i < 6; ++i)
    if (all[i]) duo_Out("%s: cash %+d", kWho[i], gm_GetPlayerCash(all[i]) - cash_before[i]);
  for (int i = 0; i < 3; ++i)
    duo_Out("opinion of the master for staff %d: %+d", i + 1, gm_Opinion[master->Slot][p[i]->Slot] - opinion_before[i]);
  if (writer)
    duo_Out("writer: points %+d gift mark %d", writer->APLeft - points_before, (writer->Flags456 & kGiftMark) != 0);
  // The hire is the master's own action: it exists on his machine only.
  // The threat is shared: the victim owns it, the writer stands in it.
  const Handlung* hire = find(kHire);
  if (me == 0)
    duo_Note("hire: %s row 0 %d room %d", hire && hire->OwnerId == master->PlayerID && hire->Target == guard->GebID
                                              ? "the master's" : "none",
             hire ? he_GetI32(hire->Data, 4) : -1, hire ? he_GetI32(hire->Data, 52) : -2);
  const Handlung* threat = find(kThreat);
  if (writer)
    duo_Out("threat: %s", threat && threat->OwnerId == receiver->PlayerID && he_GetI32(threat->Data, 0) == receiver->PlayerID &&
                                  he_GetI32(threat->Data, 4) == writer->PlayerID
                              ? "the writer's against the receiver" : "none");
  main_CurPlayer = -1;
}
