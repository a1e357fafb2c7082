// Executors of the creation, trade and production commands: persons (11,
// 12, 13), selling, buying and moving goods (17), production steps (18),
// market entries (63, 64), figures of persons (87) and espionage reports
// (94); and the purse ledger with which a group's payments are checked
// against their purses together.
#include <climits>
#include <cstdio>
#include <cstring>

#include "ch_game.h"
#include "cm.h"
#include "cm_exec_table.h"
#include "err.h"
#include "gm.h"
#include "gm_market.h"
#include "sv_game.h"
#include "tb.h"

namespace {

enum {
  CMD_CREATE_CHR = 11, CMD_CREATE_PLAYER_CHR = 12, CMD_BECOME_CHR = 13, CMD_SELL = 17,
  CMD_PRODUCE = 18, CMD_SET_MARKET = 63, CMD_ADD_MARKET = 64, CMD_REMOVE_FIGURE = 87,
  CMD_SPIONAGE = 94,
  KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, KIND_RAW_A = 23, KIND_RAW_B = 37, KIND_ROOM_A = 2,
  KIND_ROOM_B = 6, OBJ_REPORT = 202, RESULT_NOTHING_TO_MAKE = 8, RESULT_NO_PRODUCT = 6,
  SALE_TEXT_BASE = 1078, SALE_TEXT_STEP = 14, NAME_BYTES = 16,
  // The family totals that trade adds to, by the container a sale leaves or
  // a purchase enters: the purchase store of a trading post, its sale store,
  // any other.
  DYN_INCOME_POST_BUY = 44, DYN_INCOME_POST_SELL = 48, DYN_INCOME_OTHER = 52,
  DYN_EXPENSE_POST_BUY = 56, DYN_EXPENSE_POST_SELL = 60, DYN_EXPENSE_OTHER = 64,
  DYN_PRODUCTION = 36,
  // Object records a room may take with its stores and fittings.
  ROOM_RECORDS = 64,
};

void trace(const char* fmt, long a, long b, long c) {
  char text[160];
  snprintf(text, sizeof text, fmt, a, b, c);
  (void)text;
}

void load_counter(const cm_Command* c, int offset) {
  if (!nt_HasServerSocket()) return;
  int32_t counter = cm_GetI32(c, offset);
  if (counter > 0) gm_NextId = counter;
}

bool is_raw(int prot) {
  int k = gm_ObjKind(prot);
  return k == KIND_RAW_A || k == KIND_RAW_B;
}
bool is_room(int prot) {
  int k = gm_ObjKind(prot);
  return k == KIND_ROOM_A || k == KIND_ROOM_B;
}
bool is_human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }
// Containers that count one unit more than can be used.
bool is_store(int prot) {
  return prot == OBJ_STOCK || prot == OBJ_GENERAL_STORE || prot == OBJ_POST_STORE1 || prot == OBJ_POST_STORE2;
}
bool is_trading_container(int prot) { return is_store(prot) || prot == OBJ_CARGO; }

int free_object_records() { return GM_OBJ_INST - gm_LiveObjekte; }

void add_family_total(PlayerRecord* p, int offset, int64_t amount) {
  Dynastie* d = p ? gm_GetDynasty(p) : nullptr;
  if (!d) return;
  uint32_t v = static_cast<uint32_t>(gm_GetI32(d, offset)) + static_cast<uint32_t>(amount);
  gm_SetI32(d, offset, static_cast<int32_t>(v));
}

int income_total(int container_prot) {
  return container_prot == OBJ_POST_STORE1 ? DYN_INCOME_POST_BUY
         : container_prot == OBJ_POST_STORE2 ? DYN_INCOME_POST_SELL
                                             : DYN_INCOME_OTHER;
}
int expense_total(int container_prot) {
  return container_prot == OBJ_POST_STORE1 ? DYN_EXPENSE_POST_BUY
         : container_prot == OBJ_POST_STORE2 ? DYN_EXPENSE_POST_SELL
                                             : DYN_EXPENSE_OTHER;
}

// A name field from the wire, always terminated.
void copy_name(char* dst, const cm_Command* c, int offset) {
  memcpy(dst, cm_Bytes(c) + offset, NAME_BYTES);
  dst[NAME_BYTES - 1] = 0;
}

// -------------------------------------------------------------- persons

// Command 11: a person of the town, its draws seeded from the command.
int exec_create_chr(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 16);
  RandomSeed(static_cast<uint32_t>(cm_GetI32(cmd, 38)));
  int32_t home_id = cm_ResolveField(cmd, 31);
  GebaeudeInst* home = nullptr;
  if (home_id != -1) {
    home = gm_GetGebaeudeById(home_id);
    if (!home) return 1;
  }
  uint16_t slot = gm_CreatePlayer(cm_GetU8(cmd, 20), cm_GetI32(cmd, 21), cm_GetI32(cmd, 25),
                                  cm_GetU16(cmd, 29), home, cm_GetU8(cmd, 35), cm_GetU8(cmd, 36),
                                  cm_GetU8(cmd, 37));
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 1;
  gm_LastCreated.person = p->PlayerID;
  cm_Done(st, CM_RESULT_PLAYER, p->PlayerID);
  return 0;
}

// Command 12: a human player's person: kind 6 on the machine that posted it,
// 7 on the others.
int exec_create_player_chr(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 16);
  RandomSeed(static_cast<uint32_t>(cm_GetI32(cmd, 69)));
  int kind = st ? KIND_LOCAL_HUMAN : KIND_REMOTE_HUMAN;
  uint16_t slot = gm_CreatePlayer(kind, cm_GetI32(cmd, 20), cm_GetI32(cmd, 24), cm_GetU16(cmd, 28),
                                  nullptr, cm_GetU8(cmd, 30), 0, cm_GetU8(cmd, 35));
  PlayerRecord* p = gm_GetPlayerBySlot(slot);
  if (!p) return 1;
  gm_LastCreated.person = p->PlayerID;
  char first[NAME_BYTES], family[NAME_BYTES];
  copy_name(first, cmd, 37);
  copy_name(family, cmd, 53);
  memcpy(p->FirstName, first, NAME_BYTES);
  if (Dynastie* d = gm_GetDynasty(p)) {
    d->Number = p->Family;
    memcpy(d->Name, family, NAME_BYTES);
    d->v128 = -1.0f;
  }
  memcpy(p->FamilyName, family, NAME_BYTES);
  if (PlayerRecord* father = p->Father != -1 ? gm_GetPlayerById(p->Father) : nullptr)
    memcpy(father->FamilyName, family, NAME_BYTES);
  p->Wappen = cm_GetI32(cmd, 31);
  p->Faith = cm_GetU8(cmd, 36);
  cm_Done(st, CM_RESULT_PLAYER, p->PlayerID);
  return 0;
}

// Command 13: the player continues as another person.
int exec_become_chr(cm_Command* cmd, cm_RequestState* st) {
  int slot = gm_TakeOverPerson(cm_GetI32(cmd, 16), cm_GetI32(cmd, 20));
  PlayerRecord* p = slot >= 0 ? gm_GetPlayerBySlot(slot) : nullptr;
  if (p) cm_Done(st, CM_RESULT_PLAYER, p->PlayerID);
  else cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 87: the person's figure leaves the scene.
int exec_remove_figure(cm_Command* cmd, cm_RequestState* st) {
  PlayerRecord* p = gm_GetPlayerById(cm_ResolveField(cmd, 16));
  if (!p || !p->Figur) return 1;
  if (ch_DestroyFigure(p->Figur) < 0) return 1;
  p->Figur = 0;
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// ---------------------------------------------------------------- goods

// One side of a trade: the list the goods lie in, the person who pays or is
// paid, and the container when the side is one.
struct Side {
  int32_t id = -1;
  int found = GM_FOUND_NONE;
  GebaeudeInst* g = nullptr;
  ObjektInst* o = nullptr;
  PlayerRecord* p = nullptr;
  gm_List list{nullptr};
  PlayerRecord* holder = nullptr;
};

bool look_up(int32_t id, Side* s) {
  s->id = id;
  s->found = gm_FindById(&s->g, &s->o, &s->p, id);
  switch (s->found) {
    case GM_FOUND_GEBAEUDE:
      s->list = gm_ListOf(s->g);
      s->holder = s->g->Occupant == GM_NO_SLOT ? nullptr : gm_GetPlayerBySlot(s->g->Occupant);
      return true;
    case GM_FOUND_OBJEKT:
      s->list = gm_ListOf(s->o);
      // A store of a building nobody owns yet (the world build fills the
      // trading posts and extraction places) still takes and gives goods;
      // a sale with a price checks its holder.
      s->holder = gm_GetOwnerPlayer(s->o);
      return true;
    case GM_FOUND_PLAYER:
      s->list = gm_ListOf(s->p);
      s->holder = s->p;
      return true;
    default:
      return false;
  }
}

ObjektInst* first_of(gm_List l, int prot) {
  for (ObjektInst* o = gm_ListFirst(l); o; o = gm_NextObjekt(o))
    if (o->ObjProt == prot) return o;
  return nullptr;
}

void count_market(int prot, int counter, int32_t amount) {
  if (MarktWare* w = gm_FindMarketGood(gm_CurrentTown, prot))
    w->Trade[counter] = static_cast<int32_t>(static_cast<uint32_t>(w->Trade[counter]) + static_cast<uint32_t>(amount));
}

// Command 17: goods move from a source to a destination, paid for when a
// price is given. Everything that can refuse is decided before the first
// change, so a refusal leaves both sides, and both purses, as they were.
int exec_sell(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 26);
  int32_t dest_id = cm_ResolveField(cmd, 16);
  int32_t src_id = cm_ResolveField(cmd, 20);
  const int prot = cm_GetU16(cmd, 24);
  const int town = cm_GetU8(cmd, 30);
  int32_t menge = cm_GetI32(cmd, 31);
  const int32_t price = cm_GetI32(cmd, 35);
  if (!gm_ObjProt(prot) || prot == 0 || town >= GM_TOWNS || menge <= 0 || price < 0) return 1;
  const int coin = gm_GetTownCoin(town);

  Side src, dst;
  ObjektInst* goods = nullptr;
  bool src_container = false;
  if (src_id != -1) {
    if (!look_up(src_id, &src)) return 1;
    src_container = src.o && is_trading_container(src.o->ObjProt);
    // A sale whose seller nobody holds would take the buyer's money to no one.
    if (price > 0 && !src.holder) return 1;
    goods = first_of(src.list, prot);
    if (!goods) {
      trace("cm_ExSellObjekt(): Object not found: ObjProt:%i Menge:%i CmdCnt:%i", prot, menge, cmd->Count);
      return 1;
    }
    if ((src_container && gm_GetUsableAmount(src.o, goods) < menge) || goods->Menge < menge) {
      trace("cm_ExSellObjekt() Not enough Objekts at source: ObjProt:%i Menge:%i CmdCnt:%i", prot, menge,
            cmd->Count);
      return 1;
    }
  }
  ObjektInst* existing = nullptr;
  ObjektInst* dest_container = nullptr;
  if (dest_id != -1) {
    if (!look_up(dest_id, &dst)) return 1;
    if (dst.o && is_store(dst.o->ObjProt)) dest_container = dst.o;
    if (dst.o && is_trading_container(dst.o->ObjProt) && gm_GetFreeStorage(dst.o, prot, menge) < menge) return 1;
    if (gm_ObjKind(prot) != KIND_CART) existing = first_of(dst.list, prot);
  }
  // The reserve a container keeps back from buyers who do not own the goods.
  // Goods in a building's store belong to the building (their owner id is
  // its GebID): their owner is the building's holder, whose own carts and
  // rooms take the reserve like any other of his goods.
  if (src_container && dest_id != -1 && goods && gm_GetI32(goods->Werte, 0) != 0 &&
      (!dst.holder || dst.holder != gm_GetOwnerPlayer(goods))) {
    int64_t reserve = static_cast<int64_t>(gm_GetCapacity(src.o)) * gm_GetI32(goods->Werte, 0) / 4;
    if (gm_GetUsableAmount(src.o, goods) - reserve < menge) return 1;
  }
  if (dst.found == GM_FOUND_PLAYER) {
    menge = gm_GetCarryLimit(dst.p, prot, menge);
    if (menge <= 0) return 1;
  }
  const int64_t cost = static_cast<int64_t>(menge) * price;
  if (cost > INT32_MAX) return 1;
  // Neither the goods at the destination nor the seller's purse may pass
  // the range of a quantity.
  if (dest_id != -1 && !cm_QuantityHasRoom(dst.list, prot, menge, dest_container ? 1 : 0)) return 1;
  if (price > 0 && src.holder && !cm_PurseHasRoom(gm_ListOf(src.holder), town, cost)) return 1;
  if (price > 0 && dest_id != -1) {
    if (!dst.holder || gm_GetListCurrency(gm_ListOf(dst.holder), town) < cost) return 1;
  }
  // Object records: the source's goods object frees one when it empties;
  // a new goods object and a first coin object of the seller take one each.
  const bool src_empties = goods && goods->Menge - menge <= 0;
  int needed = 0;
  if (dest_id != -1 && !existing) needed += is_room(prot) && dst.g ? ROOM_RECORDS : 1;
  if (price > 0 && src.holder && !first_of(gm_ListOf(src.holder), coin)) ++needed;
  if (needed > free_object_records() + (src_empties ? 1 : 0)) {
    err_Messagef("cm_ExSellObjekt(): Too many objects, %i records needed", needed);
    return 1;
  }

  if (price > 0 && dst.o && dst.o->ObjProt == OBJ_CARGO) count_market(prot, 2, menge);
  if (price > 0 && src.o && src.o->ObjProt == OBJ_CARGO) count_market(prot, 3, menge);
  const bool local_sale = price > 0 && src.o &&
                          (src.o->ObjProt == OBJ_STOCK || src.o->ObjProt == OBJ_GENERAL_STORE) &&
                          src.holder && src.holder->Kind == KIND_LOCAL_HUMAN;
  // Source side.
  if (goods) {
    goods->Menge -= menge;
    if (goods->Menge <= 0) gm_RemoveObjektById(src.list, goods->ObjID);
    if (price > 0 && src.holder) {
      gm_AddObjekt(src.holder->PlayerID, coin, static_cast<int32_t>(cost));
      add_family_total(src.holder, income_total(src.o ? src.o->ObjProt : 0), cost);
    }
  }
  // Destination side.
  ObjektInst* placed = nullptr;
  if (dest_id != -1) {
    if (existing) {
      existing->Menge += menge;
      placed = existing;
    } else if (is_room(prot) && dst.g) {
      placed = gm_AllocRaum(dst.g, prot);
    } else {
      placed = gm_CreateObjekt(dest_id, prot, menge);
      if (placed && dest_container) {
        placed->Menge += 1;
        if (is_raw(prot) && (dest_container->ObjProt == OBJ_STOCK || dest_container->ObjProt == OBJ_GENERAL_STORE) &&
            is_human(dst.holder))
          gm_SetI32(placed->Werte, 0, 4);
      }
    }
    if (!placed) {
      // Cannot happen after the count of records above; reported, not hidden.
      err_Message("cm_ExSellObjekt(): the goods could not be placed at the destination");
      return 1;
    }
    gm_LastCreated.object = placed->ObjID;
    if (price > 0 && dst.holder) {
      gm_SubObjekt(dst.holder->PlayerID, coin, static_cast<int32_t>(cost));
      add_family_total(dst.holder, expense_total(dest_container ? dest_container->ObjProt : 0), cost);
    }
  }
  if (local_sale) {
    // What the seller sees: the sale's text and its sound.
    GebaeudeInst* where = gm_GetObjektGebaeude(src.o);
    if (where) sv_ShowSaleStatus(SALE_TEXT_BASE + SALE_TEXT_STEP * where->Prot, price);
  }
  if (placed) cm_Done(st, CM_RESULT_OBJEKT, placed->ObjID);
  else cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 18: a production step in a stock or general store.
int exec_produce(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 26);
  auto refuse = [st](int kind) {
    if (st) st->Kind = static_cast<uint8_t>(kind);
    return 1;
  };
  ObjektInst* c = gm_GetObjektById(cm_ResolveField(cmd, 16));
  if (!c || (c->ObjProt != OBJ_STOCK && c->ObjProt != OBJ_GENERAL_STORE)) return 1;
  PlayerRecord* owner = gm_GetOwnerPlayer(c);
  if (!owner) return 1;
  const int prod = cm_GetU16(cmd, 20);
  const ObjektProt* pp = gm_ObjProt(prod);
  if (!pp || prod == 0) return 1;
  int64_t b = cm_GetI32(cmd, 22);
  if (b < 0) b = 0;
  for (int i = 0; i < 4; ++i) {
    if (!pp->Roh[i]) continue;
    ObjektInst* raw = first_of(gm_ListOf(c), pp->Roh[i]);
    if (!raw) {
      b = 0;
      break;
    }
    if (pp->RohMenge[i] == 0) continue;
    int64_t can = gm_GetUsableAmount(c, raw) / pp->RohMenge[i];
    if (can < b) b = can;
  }
  const int units = pp->Einheiten;
  if (units <= 0) b = 0;
  if (b > 0) {
    int64_t want = b * units;
    if (want > INT32_MAX) want = INT32_MAX / units * units;
    int64_t room = gm_GetFreeStorage(c, prod, static_cast<int32_t>(want));
    if (room / units < b) b = room / units;
  }
  if (b <= 0) return refuse(RESULT_NOTHING_TO_MAKE);
  // The product's object first: when it cannot be made, nothing is used up.
  ObjektInst* product = first_of(gm_ListOf(c), prod);
  bool created = false;
  if (!product) {
    product = gm_CreateObjekt(c->ObjID, prod, 0);
    if (!product) return refuse(RESULT_NO_PRODUCT);
    created = true;
  }
  for (int i = 0; i < 4; ++i) {
    if (!pp->Roh[i] || pp->RohMenge[i] == 0) continue;
    gm_SubObjekt(c->ObjID, pp->Roh[i], static_cast<int32_t>(b * pp->RohMenge[i]));
    count_market(pp->Roh[i], 1, static_cast<int32_t>(b * units));
  }
  product->Menge += static_cast<int32_t>(b * units);
  if (created) {
    if (c->ObjProt == OBJ_STOCK) product->Menge += 1;
    if (is_raw(prod) && is_human(owner)) gm_SetI32(product->Werte, 0, 4);
  }
  gm_LastCreated.object = product->ObjID;
  const float x = eval_ObjektPreis2Credits(prod, 100) * static_cast<float>(b);
  if (GebaeudeInst* g = gm_GetObjektGebaeude(c))
    g->Einnahmen = static_cast<int32_t>(static_cast<uint32_t>(g->Einnahmen) + static_cast<uint32_t>(static_cast<int32_t>(x)));
  add_family_total(owner, DYN_PRODUCTION, static_cast<int32_t>(x));
  count_market(prod, 0, static_cast<int32_t>(b * units));
  cm_Done(st, CM_RESULT_OBJEKT, product->ObjID);
  return 0;
}

// --------------------------------------------------------------- markets

// Command 63: a whole market entry.
int exec_set_market(cm_Command* cmd, cm_RequestState* st) {
  int town = cm_GetU8(cmd, 16);
  MarktWare* w = gm_FindMarketGood(town, cm_GetU16(cmd, 17));
  if (!w) return 1;
  memcpy(w, cm_Bytes(cmd) + 17, sizeof *w);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// Command 64: differences to three counters and four values of an entry.
int exec_add_market(cm_Command* cmd, cm_RequestState* st) {
  int town = cm_GetU8(cmd, 16);
  MarktWare* w = gm_FindMarketGood(town, cm_GetU16(cmd, 17));
  if (!w) return 1;
  for (int i = 0; i < 3; ++i)
    w->Trade[i] = static_cast<int32_t>(static_cast<uint32_t>(w->Trade[i]) +
                                       static_cast<uint32_t>(cm_GetI32(cmd, 19 + 4 * i)));
  w->Stock += cm_GetF32(cmd, 31);
  w->Reference += cm_GetF32(cmd, 35);
  w->TradeValue += cm_GetF32(cmd, 39);
  w->Price += cm_GetF32(cmd, 43);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// ------------------------------------------------------------- espionage

// Command 94: the report a spying building keeps on another building.
int exec_spionage(cm_Command* cmd, cm_RequestState* st) {
  load_counter(cmd, 16);
  GebaeudeInst* spy = gm_GetGebaeudeById(cm_ResolveField(cmd, 20));
  int32_t spied_id = cm_ResolveField(cmd, 38);
  if (!spy || !gm_GetGebaeudeById(spied_id)) return 1;
  ObjektInst* report = nullptr;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(spy)); o && !report; o = gm_NextObjekt(o))
    if (o->ObjProt == OBJ_REPORT && gm_GetI32(o->Werte, 42 - 28) == spied_id) report = o;
  if (!report) {
    report = gm_CreateObjekt(spy->GebID, OBJ_REPORT, 1);
    if (!report) return 1;
    gm_LastCreated.object = report->ObjID;
  }
  uint8_t* v = report->Werte;  // object offset 28
  gm_SetI32(v, 0, cm_GetI32(cmd, 24));
  gm_SetI32(v, 4, cm_GetI32(cmd, 28));
  gm_SetI32(v, 8, cm_GetI32(cmd, 32));
  uint16_t u = cm_GetU16(cmd, 36);
  memcpy(v + 12, &u, 2);
  gm_SetI32(v, 14, spied_id);
  gm_SetI32(v, 22, cm_GetI32(cmd, 46));
  v[26] = cm_GetU8(cmd, 50);
  int progress = v[27] + cm_GetU8(cmd, 51);
  v[27] = static_cast<uint8_t>(progress > 100 ? 100 : progress);
  cm_Done(st, CM_RESULT_NONE, 0);
  return 0;
}

// ---------------------------------------------------------- purse ledger
// The group check of a payment sees the purses as they were before the
// group; two payments from one purse would each pass alone. The ledger
// keeps what the group's earlier members take from and give to each purse,
// so the later ones are checked against what will be left.

enum { LEDGER = 64 };
struct Entry {
  const unsigned char* purse;
  int town;
  int64_t delta;
};
Entry s_ledger[LEDGER];
int s_ledger_n;

Entry* ledger_entry(gm_List purse, int town) {
  for (int i = 0; i < s_ledger_n; ++i)
    if (s_ledger[i].purse == purse.head && s_ledger[i].town == town) return &s_ledger[i];
  if (s_ledger_n >= LEDGER) return nullptr;
  s_ledger[s_ledger_n] = {purse.head, town, 0};
  return &s_ledger[s_ledger_n++];
}

}  // namespace

void cm_GroupCheckBegin() { s_ledger_n = 0; }

bool cm_PurseCheckTake(gm_List purse, int town, int64_t amount) {
  Entry* e = ledger_entry(purse, town);
  // A group that pays from more purses than the ledger holds is refused.
  if (!e) return false;
  if (gm_GetListCurrency(purse, town) + e->delta < amount) return false;
  e->delta -= amount;
  return true;
}

bool cm_PurseCheckGive(gm_List purse, int town, int64_t amount) {
  Entry* e = ledger_entry(purse, town);
  if (!e || amount < 0) return false;
  int64_t given = e->delta > 0 ? e->delta : 0;
  if (!cm_PurseHasRoom(purse, town, given + amount)) return false;
  e->delta += amount;
  return true;
}

void cm_RegisterTradeCommands() {
  cm_SetExecutor(CMD_CREATE_CHR, exec_create_chr);
  cm_SetExecutor(CMD_CREATE_PLAYER_CHR, exec_create_player_chr);
  cm_SetExecutor(CMD_BECOME_CHR, exec_become_chr);
  cm_SetExecutor(CMD_SELL, exec_sell);
  cm_SetExecutor(CMD_PRODUCE, exec_produce);
  cm_SetExecutor(CMD_SET_MARKET, exec_set_market);
  cm_SetExecutor(CMD_ADD_MARKET, exec_add_market);
  cm_SetExecutor(CMD_REMOVE_FIGURE, exec_remove_figure);
  cm_SetExecutor(CMD_SPIONAGE, exec_spionage);
}
