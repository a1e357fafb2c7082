// Commands with values no builder posts, as a peer that wants to take from
// another could send them: every machine refuses them and the model stays
// as it was. And the office seats through the server: only the machine
// the server made the driver may set a seat without its checks.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "amt.h"
#include "cm.h"
#include "duo.h"
#include "gm.h"

namespace {

enum { NAILS = 341, IRON = 467, SMITHY = 41, CODE_JOIN = 0x6A6F696E, NO_SUCH_PERSON = 99999 };

const char* kName[2] = {"Jakob", "Ursula"};

PlayerRecord* by_first_name(const char* name) {
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && !strcmp(p.FirstName, name)) return &p;
  return nullptr;
}

int32_t money(const PlayerRecord* p) {
  return p ? gm_GetListCurrency(gm_ListOf(const_cast<PlayerRecord*>(p)), 0) : -1;
}

int32_t amount_in(gm_List l, int prot) {
  for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o->Menge;
  return -1;
}

// A command as it travels, built field by field without a builder.
struct Raw {
  cm_Command c;
  explicit Raw(int id) {
    memset(&c, 0, sizeof c);
    c.Id = static_cast<uint8_t>(id);
  }
  Raw& i32(int offset, int32_t v) {
    cm_SetI32(&c, offset, v);
    return *this;
  }
  Raw& u16(int offset, uint16_t v) {
    memcpy(reinterpret_cast<uint8_t*>(&c) + offset, &v, 2);
    return *this;
  }
  Raw& u8(int offset, uint8_t v) {
    reinterpret_cast<uint8_t*>(&c)[offset] = v;
    return *this;
  }
  int post() const { return cm_PostCommand(&c); }
};

Raw money_cmd(int id, int32_t dest, int32_t src, int32_t amount) {
  Raw r(id);
  r.i32(16, dest).i32(20, src).u8(28, 0).i32(29, amount);
  return r;
}
Raw sell_cmd(int32_t dest, int32_t src, int prot, int32_t menge, int32_t price) {
  Raw r(17);
  r.i32(16, dest).i32(20, src).u16(24, static_cast<uint16_t>(prot)).u8(30, 0).i32(31, menge).i32(35, price);
  return r;
}

// Command 21: one object of a prototype for a holder, its 31 values all -1
// bytes (a regulars' table made so has four free places).
int create_object(int32_t holder, int prot) {
  Raw r(21);
  r.i32(16, holder).u16(20, static_cast<uint16_t>(prot));
  memset(reinterpret_cast<uint8_t*>(&r.c) + 22, 0xFF, 31);
  return r.post();
}

const char* state_name(int s) { return s == CM_DONE ? "done" : s == CM_FAILED ? "failed" : "pending"; }

// The things the abusive commands aim at, found alike on every machine.
struct Scene {
  PlayerRecord* victim = nullptr;
  PlayerRecord* attacker = nullptr;
  GebaeudeInst* smithy = nullptr;
  ObjektInst* box = nullptr;    // an object in the attacker's inventory ...
  ObjektInst* inner = nullptr;  // ... and one inside it
  ObjektInst* table = nullptr;  // a regulars' table in the smithy
};

Scene find_scene(int players) {
  Scene s;
  s.victim = by_first_name(kName[0]);
  s.attacker = by_first_name(kName[players > 1 ? 1 : 0]);
  for (int i = 0; i < GM_GEB_INST && !s.smithy; ++i)
    if (lpGebaeudeINST[i].Prot == SMITHY) s.smithy = &lpGebaeudeINST[i];
  if (s.attacker) s.box = gm_FindFirstObjekt(gm_ListOf(s.attacker), 1, GM_OK_PROT, NAILS);
  if (s.box) s.inner = gm_FindFirstObjekt(gm_ListOf(s.box), 1, GM_OK_PROT, IRON);
  if (s.smithy) s.table = gm_FindFirstObjekt(gm_ListOf(s.smithy), 2, GM_OK_PROT, OBJ_REGULARS, GM_OK_DEEP);
  return s;
}

void print_scene(const Scene& s, const char* when) {
  duo_Out("%s: victim %d attacker %d", when, money(s.victim), money(s.attacker));
  if (s.smithy) duo_Out("%s: smithy iron %d", when, amount_in(gm_ListOf(s.smithy), IRON));
  if (s.box && s.inner)
    duo_Out("%s: box held by %d, inner held by %d, box holds %d", when, s.box->HolderID, s.inner->HolderID,
            amount_in(gm_ListOf(s.box), IRON));
  if (s.table)
    duo_Out("%s: table %d %d %d %d", when, gm_GetI32(s.table->Werte, 0), gm_GetI32(s.table->Werte, 4),
            gm_GetI32(s.table->Werte, 8), gm_GetI32(s.table->Werte, 12));
}

}  // namespace

// Client 0 plays the victim, client 1 (alone: client 0 itself) the peer
// that sends what no builder would.
DUO_SCENARIO(abuse) {
  const int me = ctx.index;
  const bool attacker = me == ctx.players - 1;
  duo_Wait(cm_RequestCreatePlayerChr(-1, -1, 20 + me, 0, 1342 + me, me, 1, kName[me], "Welser"));
  duo_Barrier();
  PlayerRecord* self = by_first_name(kName[me]);
  if (me == 0) duo_Wait(cm_RequestForceMoveWare(self->PlayerID, -1, 0, 10000));
  if (attacker) {
    // A purse near the top of its range, a smithy with nearly all the iron
    // a quantity holds, a box with an object inside, and a regulars' table.
    duo_Wait(cm_RequestForceMoveWare(self->PlayerID, -1, 0, INT32_MAX - 2000));
    int s = cm_RequestCreateGebaeude(SMITHY, self->PlayerID, nullptr, 1);
    duo_Wait(s);
    int32_t geb = cm_GetRequestResult(s);
    duo_Wait(cm_RequestSellObjekt(geb, -1, IRON, INT32_MAX - 5, 0, 0));
    duo_Wait(create_object(self->PlayerID, NAILS));
    ObjektInst* box = gm_FindFirstObjekt(gm_ListOf(self), 1, GM_OK_PROT, NAILS);
    if (box) duo_Wait(create_object(box->ObjID, IRON));
    duo_Wait(create_object(geb, OBJ_REGULARS));
  }
  duo_Barrier();
  Scene sc = find_scene(ctx.players);
  if (!sc.victim || !sc.attacker || !sc.smithy || !sc.box || !sc.inner || !sc.table) {
    duo_Out("scene incomplete");
    return;
  }
  print_scene(sc, "before");
  duo_Barrier();
  if (attacker) {
    const int32_t v = sc.victim->PlayerID, a = sc.attacker->PlayerID;
    struct Case {
      const char* what;
      Raw cmd;
    } cases[] = {
        {"15 negative", money_cmd(15, v, a, -500)},
        {"16 negative", money_cmd(16, v, a, -500)},
        {"15 past the receiver's range", money_cmd(15, a, v, 5000)},
        {"16 past the receiver's range", money_cmd(16, a, -1, 5000)},
        {"17 negative amount", sell_cmd(a, v, NAILS, -5, 100)},
        {"17 negative price", sell_cmd(v, a, NAILS, 1, -100)},
        {"17 past the goods' range", sell_cmd(sc.smithy->GebID, -1, IRON, 10, 0)},
        {"19 into itself", Raw(19).i32(16, sc.box->ObjID).i32(20, a).i32(24, sc.box->ObjID)},
        {"19 into its own content", Raw(19).i32(16, sc.inner->ObjID).i32(20, a).i32(24, sc.box->ObjID)},
        {"84 join of nobody", Raw(84).i32(16, CODE_JOIN).i32(20, NO_SUCH_PERSON).i32(24, sc.smithy->GebID)},
    };
    for (const Case& c : cases) duo_Note("%s: %s", c.what, state_name(duo_Wait(c.cmd.post())));
    // The same inside groups: their checks refuse them before anything runs.
    for (const Raw& member : {money_cmd(15, v, a, -500), money_cmd(16, a, -1, 5000), sell_cmd(a, v, NAILS, -5, 100),
                              Raw(84).i32(16, CODE_JOIN).i32(20, NO_SUCH_PERSON).i32(24, sc.smithy->GebID)}) {
      cm_RequestGroupBegin("abuse");
      int slot = member.post();
      cm_RequestGroupEnd("abuse");
      duo_Note("group %d: %s", member.c.Id, state_name(duo_Wait(slot)));
    }
  }
  duo_Barrier();
  print_scene(sc, "after");
}

// Seats set without their checks (test flag 255): the driver's pass on
// every machine, another machine's are refused on every machine.
DUO_SCENARIO(office_seats) {
  amt_InitAemter();
  for (OfficeSlot& s : amt_Slots) s.state = AMT_OPEN;
  if (ctx.index == 0)
    for (int i = 0; i < 2; ++i) duo_Wait(cm_RequestCreateChr(3, -1, -1, 40 + i, -1, 0, 0, 0));
  duo_Barrier();
  PlayerRecord* town[2] = {};
  int n = 0;
  for (PlayerRecord& p : gm_Players)
    if (p.Slot != GM_NO_SLOT && p.Kind == 3 && n < 2) town[n++] = &p;
  if (n < 2) return duo_Out("no town persons");
  const bool drives = !ctx.network || (cm_NetGameFlags & 8);
  duo_Note("%s, driver sender %s", drives ? "drives" : "does not drive", amt_DriverSender > 0 ? "known" : "unknown");
  // Each machine seats one person: the driver the first at seat 12, the
  // other the second at seat 13.
  int seat = drives ? 12 : 13;
  int slot = amt_RequestOfficeChange(seat, town[drives ? 0 : 1], 255);
  duo_Note("seat %d: %s", seat, state_name(duo_Wait(slot)));
  duo_Barrier();
  for (int k : {12, 13}) duo_Out("seat %d holder %d", k, static_cast<int>(amt_Slots[k].holder));
}
