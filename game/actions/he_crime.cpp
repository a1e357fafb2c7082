// The thieves' and robbers' deeds on buildings: spies watching a building
// for a report, burglars breaking in with that report, and a band of
// robbers raiding a building. A town patrol near the building may see the
// deed: then it is a crime with evidence, the thieves' master pays a fine
// to the patrol's owner and the band goes home beaten.
//
// The machine that drives an action decides for it; copies elsewhere wait
// for its states, and its money, goods, crimes and walks go out as commands.
#include "he_crime.h"

#include "err.h"
#include "gm_later.h"
#include "gs.h"
#include "he_schutzgeld.h"
#include "he_streife.h"
#include "he_trade.h"
#include "sim.h"

using namespace he_trade;

namespace {

// Names ending in At are byte offsets into an action's Data. kPatrolBusyAt and kPatrolHomeAt are
// read from the patrol's Data, the four of the last row from the deed's own, where +0 holds the
// building and +4 the base. kReleasedAt marks a one-byte flag; the other offsets hold 32-bit
// values.
enum {
  kBurglars = 8, kReportProt = 202, kStoreProt = 42, kBaseStoreProt = 278, kLawBurglary = 22,
  kReportSize = 28, kPatrolBusyAt = 40, kPatrolHomeAt = 4, kMaxWatch = 2880,
  kCrimeAt = 8, kPatrolAt = 12, kPatrolGebAt = 16, kReleasedAt = 20,
};

// The id lies at byte 14, behind the 14 bytes of the time, and is copied out because that offset
// is not aligned for an int32_t. he_RunGebSpionage writes it at the same place.
int32_t report_geb(const ObjektInst* o) {
  int32_t v;
  memcpy(&v, o->Werte + 14, 4);
  return v;
}

// The spy report of the base about the building, null none.
ObjektInst* find_report(GebaeudeInst* base, int32_t geb_id) {
  if (!base) return nullptr;
  // gm_FindNextObjekt takes no argument, so the position of the search is kept outside this loop;
  // starting another object search in the body would disturb it.
  for (ObjektInst* o = gm_FindFirstObjekt(gm_ListOf(base), 2, GM_OK_PROT, kReportProt, GM_OK_DEEP); o;
       o = gm_FindNextObjekt())
    if (report_geb(o) == geb_id) return o;
  return nullptr;
}

int scaled_talent2(const PlayerRecord* p) { return p ? gm_GetTalentScaled(p, 2) : 0; }
int building_class(const GebaeudeInst* g) {
  const int c = gm_GetGebaeudeClass(g);
  return c < 1 ? 1 : c;  // a class of 0 counts as the first
}

// Empty slots and people without a figure count as arrived, so they cannot hold up the band. A
// band with nobody in it gives true.
bool all_at_door(const Handlung* h, const GebaeudeInst* g) {
  for (int k = 0; k < kBurglars; ++k) {
    const PlayerRecord* p = participant(h, k);
    if (p && p->Figur && !sv_IsChrAtDoor(p, g)) return false;
  }
  return true;
}

// Returns how many were sent home. break_in uses that count as the strength of the band when it
// works out the goods carried off.
int release_band(Handlung* h, GebaeudeInst* base, const char* label) {
  int n = 0;
  for (int k = 0; k < kBurglars; ++k)
    if (PlayerRecord* p = participant(h, k)) {
      walk_home_release(h, p, base, label);
      ++n;
    }
  return n;
}

Handlung* patrol_of(const Handlung* h) { return he_FindById(i32(h, kPatrolAt)); }
// The patrol belongs to this deed as long as its field holds the deed's id. State 3 requires that
// tie, and State 4 waits until it is gone.
bool patrol_names(const Handlung* patrol, const Handlung* h) {
  return patrol && he_GetI32(patrol->Data, kPatrolBusyAt) == h->Id;
}

// Whether a patrol saw the band at the building: then the crime is
// committed and the patrol kept.
bool caught(Handlung* h, GebaeudeInst* g, float range) {
  StreifeDetectInfo info{g, range, h, nullptr};
  if (!he_StreifeDetect(&info) || !info.patrol) return false;
  PlayerRecord* occ = occupant(g);
  // The value kept here is a request, not the crime itself: State 3 waits for it to be done before
  // it reads the result.
  set_i32(h, kCrimeAt, gs_CommitStraftat(kLawBurglary, 1, h->OwnerId, id_of(occ), g->GebID));
  // The patrol is kept by id and looked up again in each state, since it may have ended in the
  // meantime.
  set_i32(h, kPatrolAt, info.patrol->Id);
  set_i32(h, kPatrolGebAt, he_GetI32(info.patrol->Data, kPatrolHomeAt));
  return true;
}

// The evidence of the crime goes to the patrol's owner: State 3 of the
// burglary and the raid. False when the action must end.
bool hand_evidence(Handlung* h, GebaeudeInst* g) {
  Handlung* patrol = patrol_of(h);
  // Valid only after request_done has been true for this request, which State 3 checks first. A
  // result of 0 or less means there is no crime to attach evidence to.
  const int32_t st = request_result(i32(h, kCrimeAt));
  if (!g || !patrol_names(patrol, h) || st <= 0) return false;
  cm_RequestAddBeweis(st, patrol->OwnerId);
  return true;
}

// The fine once the patrol has done with the band: the payer pays the
// patrol's owner and the band goes home beaten.
void pay_fine(Handlung* h, GebaeudeInst* g, PlayerRecord* payer, GebaeudeInst* base) {
  Handlung* patrol = patrol_of(h);
  PlayerRecord* guard_owner = patrol ? gm_GetPlayerById(patrol->OwnerId) : nullptr;
  if (g && payer && guard_owner) {
    // The draw gives 550 to 749 before the conversion to the town's currency.
    const int32_t fine = gm_ToTownCurrency(550 + sim_DriverRandom(200), gm_CurrentTown);
    tell(payer, HE_MB_BIG, 4, "_NACHRICHTEN_HS_76", 5634, static_cast<const void*>(g), fine, slot(guard_owner));
    tell(guard_owner, HE_MB_BIG, 4, "_NACHRICHTEN_HS_77", 5635, static_cast<const void*>(g), fine);
    cm_RequestForceMoveWare(guard_owner->PlayerID, payer->PlayerID, gm_CurrentTown, fine);
    add_building(building_at(h, kPatrolGebAt), GEB_FINES, fine);
  }
  // This stands outside the condition above: the band is hurt and sent home even when no fine can
  // be paid. Each member loses 100 to 199 vitality.
  for (int k = 0; k < kBurglars; ++k)
    if (PlayerRecord* p = participant(h, k)) {
      sim_ChangeVitality(p->Slot, -(100 + sim_DriverRandom(100)));
      walk_home_release(h, p, base, "Entdeckt");
    }
}

// The goods of the victim's store that the band carries off into the base
// store, listed into the report; their market value.
int64_t carry_goods(GebaeudeInst* victim_geb, GebaeudeInst* base, int band, bool every_prot, char* list,
                    size_t list_size, const char* no_store) {
  ObjektInst* store = gm_FindFirstObjekt(gm_ListOf(victim_geb), 2, GM_OK_PROT, kStoreProt, GM_OK_DEEP);
  // Without a store at the victim the list stays as the caller filled it, and only the cash counts
  // as loot.
  if (!store) return 0;
  ObjektInst* into = base ? gm_FindFirstObjekt(gm_ListOf(base), 2, GM_OK_PROT, kBaseStoreProt, GM_OK_DEEP) : nullptr;
  if (!into) {
    if (no_store) snprintf(list, list_size, "%s", no_store);
    else io_TextToBufferN(list, list_size, 5636);
    return 0;
  }
  int64_t value = 0;
  // The caller may have put text into the list already, such as the line with the cash; the goods
  // are appended behind it.
  size_t used = strlen(list);
  for (ObjektInst* o = gm_FirstChild(store); o; o = gm_NextObjekt(o)) {
    // Each object is drawn for separately: 0 to 50 leaves it behind, so about 49 in 100 are taken.
    if (sim_DriverRandom(100) <= 50) continue;
    // A burglary leaves goods of the types 449 to 455 in the store; the raid passes every_prot and
    // takes them too.
    if (!every_prot && o->ObjProt >= 449 && o->ObjProt <= 455) continue;
    const int usable = gm_GetUsableAmount(store, o);
    if (usable <= 0) continue;
    // Each member carries a tenth of the usable amount: 4 burglars at 30 pieces take 12. With 2
    // burglars at 3 pieces the 0.6 is cut to 0 and raised to 1 below.
    int amount = static_cast<int>(usable * band * 0.1);
    if (amount < 1) amount = 1;
    if (amount > usable) amount = usable;  // never more than is there
    cm_RequestSellObjekt(into->ObjID, store->ObjID, o->ObjProt, amount, gm_CurrentTown, 0);
    value += static_cast<int64_t>(gm_GetMarketPrice(o->ObjProt, gm_CurrentTown)) * amount;
    const ObjektProt* op = gm_ObjProt(o->ObjProt);
    char line[128];
    io_TextToBufferN(line, sizeof line, io_Literal("%i %s$A"), amount, op ? op->Name : "");
    // A line that no longer fits is left out of the list as a whole, but its goods are still moved
    // and counted in the value.
    if (used + strlen(line) + 1 < list_size) {
      memcpy(list + used, line, strlen(line) + 1);
      used += strlen(line);
    }
  }
  return value;
}

}  // namespace

int he_SpyWatchMinutes(int klass, int avg_talent, int spies) {
  if (avg_talent < 1) avg_talent = 1;
  if (spies < 1) spies = 1;
  if (klass < 1) klass = 1;
  // The inner division is a whole-number one: class 2, talent 84 and 3 spies give 2 x 120 x 3 / 3
  // = 240 minutes. A talent above 252 makes it 0, so the watch ends at once. The 64-bit product
  // keeps large classes from overflowing before the cap.
  const int64_t m = static_cast<int64_t>(klass) * 120 * (252 / avg_talent) / spies;
  return m < kMaxWatch ? static_cast<int>(m) : kMaxWatch;
}

int he_SpyQuality(int spies, int avg_talent, int klass, int draw4) {
  if (avg_talent < 42) avg_talent = 42;
  if (klass < 1) klass = 1;
  // Example: 4 spies of talent 100 at class 2 give 50, and a draw of 3 makes it 51. One spy of
  // talent 42 at class 5 with a draw of 0 comes to 0 and is raised to 2.
  int q = static_cast<int>(spies * avg_talent * 0.25 / klass) + draw4 - 2;
  return q > 100 ? 100 : q < 2 ? 2 : q;
}

bool he_BurglarySucceeds(float draw, int quality, bool has_report, int security) {
  const double info = has_report ? quality / 100.0 : 0.001;
  // Quality 80 against security 40 gives 0.8 - 0.14, a chance of 0.66. Without a report a security
  // of 1 already makes the limit negative, so no draw can succeed.
  return draw < info - 0.35 * (0.01 * security);
}

// ---------------------------------------------------------- espionage

void he_RunGebSpionage(Handlung* h) {
  if (h->State < 0) {
    // An action that ends early still has its people out. Only the driving machine sends them
    // home, and only if no state has done so before.
    if (!replica(h) && !h->Data[kReleasedAt]) release_band(h, building_at(h, 4), "GebSpionage");
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  GebaeudeInst* g = building_at(h, 0);
  GebaeudeInst* base = building_at(h, 4);
  switch (h->State) {
    case 0:
      if (!g) {
        finish(h);
        return;
      }
      for (int k = 0; k < kBurglars; ++k) walk(h, participant(h, k), g, -1, 1, "GebSpionage", true);
      later(h, 10);
      send(h, 1);
      return;
    case 1: {
      if (!g) {
        finish(h);
        return;
      }
      for (int k = 0; k < kBurglars; ++k) {
        const PlayerRecord* p = participant(h, k);
        // Only a member who is still busy and not at the door delays the watch; one who has become
        // idle elsewhere does not block it.
        if (p && busy(p) && !sv_IsChrAtDoor(p, g)) {
          later(h, 5);
          send(h, 1);
          return;
        }
      }
      int n = 0, sum = 0;
      for (int k = 0; k < kBurglars; ++k)
        if (const PlayerRecord* p = participant(h, k)) {
          ++n;
          sum += scaled_talent2(p);
        }
      // Also keeps the average below from dividing by zero.
      if (!n) {
        finish(h);
        return;
      }
      h->Start = gm_Now;
      later(h, he_SpyWatchMinutes(building_class(g), sum / n, n));
      send(h, 2);
      return;
    }
    case 2: {
      int n = 0, sum = 0;
      const PlayerRecord* last = nullptr;
      for (int k = 0; k < kBurglars; ++k)
        if (PlayerRecord* p = participant(h, k)) {
          ++n;
          sum += scaled_talent2(p);
          last = p;
          walk_home_release(h, p, base, "GebSpionage");
        }
      if (g && n) {
        // Layout: time at 0, building id at 14, cash at 18, goods at 22, security at 26, quality
        // at 27. find_report and break_in read it by these offsets, so they must change together.
        uint8_t rep[kReportSize];
        memset(rep, 0, sizeof rep);
        memcpy(rep, &gm_Now, 14);
        memcpy(rep + 14, &g->GebID, 4);
        PlayerRecord* occ = occupant(g);
        int32_t wealth = occ ? gm_GetPlayerWealth(occ->Slot) : 0;
        // The cap limits the reported cash to 160000, a tenth of the wealth. A building without an
        // occupant reports 0.
        if (wealth > 1600000) wealth = 1600000;
        const int32_t cash = wealth > 0 ? wealth / 10 : 0;
        const int32_t goods = gm_GetStockValue(g);
        memcpy(rep + 18, &cash, 4);
        memcpy(rep + 22, &goods, 4);
        const int sec = gm_GetGebaeudeSlotValue(g, 7, false);
        rep[26] = static_cast<uint8_t>(sec < 0 ? 0 : sec > 255 ? 255 : sec);
        rep[27] = static_cast<uint8_t>(he_SpyQuality(n, sum / n, building_class(g), sim_DriverRandom(4)));
        if (base) cm_RequestSetSpionageInfo(base->GebID, rep);
        PlayerRecord* boss = occupant(base);
        if (human(boss)) {
          ObjektInst* main = gm_GetGebaeudeMainObjekt(base);
          // The French text takes the building before its occupant, so the arguments change
          // places.
          if (french()) io_TextToBuffer(he_MsgBuffer, 5648, slot(last), static_cast<const void*>(g), slot(occ));
          else io_TextToBuffer(he_MsgBuffer, 5648, slot(last), slot(occ), static_cast<const void*>(g));
          he_MessageBoxQuickjump(boss->PlayerID, -1, he_MsgBuffer, HE_MB_BIG, he_MessageIcon + 4, base->GebID,
                                 main ? main->ObjID : -1, nullptr, "_NACHRICHTEN_HS_78");
        }
      }
      h->Data[kReleasedAt] = 1;
      finish(h);
      return;
    }
  }
}

// ------------------------------------------------------------ burglary

void he_AllocEinbruch(Handlung* h) {
  later(h, 0, 1);
  for (int i = 0; i <= Handlungen_LAST && i < HE_POOL; ++i) {
    const Handlung& o = Handlungen[i];
    // A second action of the same type on the same building is called off through State -1, which
    // lets the run function release its people and free it.
    if (&o != h && o.Typ == h->Typ && he_GetI32(o.Data, 0) == i32(h, 0)) {
      h->State = -1;
      return;
    }
  }
}

namespace {

// The deed itself once nobody saw the band: State 5 of the burglary and the
// raid. The raid takes without a draw and a third of what a burglary takes.
void break_in(Handlung* h, bool raid) {
  GebaeudeInst* g = building_at(h, 0);
  GebaeudeInst* base = building_at(h, 4);
  PlayerRecord* victim = occupant(g);
  PlayerRecord* receiver = raid ? gm_GetPlayerById(h->OwnerId) : occupant(base);
  const char* label = raid ? "Raubzug" : "Einbruch";
  // A raid can go on without a base, but a burglary cannot, since the occupant of its base is the
  // receiver.
  if (!g || !victim || !receiver || (!raid && !base)) {
    h->State = raid ? -2 : -1;
    send(h, h->State);
    return;
  }
  const int band = base ? release_band(h, base, label) : 0;
  ObjektInst* report = raid ? nullptr : find_report(base, g->GebID);
  bool success = true;
  if (!raid) {
    const int security = gm_GetGebaeudeSlotValue(g, 7, false);
    // Byte 27 is the quality written by the spies. The security is the building's present value,
    // not the one noted in the report.
    success = he_BurglarySucceeds(sim_DriverFloat(), report ? report->Werte[27] : 0, report != nullptr, security);
  }
  // The crime is recorded before the outcome is looked at, so a failed burglary counts as well.
  if (base) gs_CommitStraftat(kLawBurglary, 1, receiver->PlayerID, victim->PlayerID, g->GebID);
  // he_CheckNoSchutzgeld can still turn a successful draw into the failure branch, for the raid
  // too.
  if (base && success && he_CheckNoSchutzgeld(g)) {
    int32_t part[2];
    gm_GetEinbruchBeute(g, part);
    // With part[0] at 1000 the raid takes 350. A burglary with a draw of 20 and a base value of 40
    // takes 1000 x 1.02 x 1.1 = 1122.
    double money = raid ? static_cast<int64_t>(part[0] * 0.35)
                        : part[0] * (1.0 + sim_DriverRandom(50) * 0.001) *
                              (1.0 + 0.0025 * gm_GetGebaeudeSlotValue(base, 1, false));
    const int32_t cash = clamp_money(static_cast<int64_t>(money));
    if (cash > 0) {
      if (raid) cm_RequestMoveWare(receiver->PlayerID, victim->PlayerID, gm_CurrentTown, cash);
      else cm_RequestForceMoveWare(receiver->PlayerID, victim->PlayerID, gm_CurrentTown, cash);
      add_building(base, GEB_LOOT, cash);
    }
    static char list[HE_MSG_BUFFER];
    io_TextToBufferN(list, sizeof list, io_Literal("$Z%T$A"), cash);
    const int64_t goods = carry_goods(g, base, band, raid, list, sizeof list,
                                      raid ? "Leider besitzt Ihr keinen Lagerraum und müßt einiges Diebsgut zurücklassen!" : nullptr);
    const int32_t loot = clamp_money(cash + goods);
    add_family(receiver, FAMILY_LOOT, loot);
    if (!raid) add_building(base, GEB_TAKINGS, loot);
    if (human(receiver)) {
      char head[HE_MSG_BUFFER];
      const int text = raid ? 5787 : 5630;
      if (raid) {
        if (french()) io_TextToBuffer(head, text, static_cast<const void*>(g), slot(victim));
        else io_TextToBuffer(head, text, slot(victim), static_cast<const void*>(g));
      } else {
        if (french()) io_TextToBuffer(head, text, 5593, static_cast<const void*>(g), slot(victim));
        else io_TextToBuffer(head, text, 5593, slot(victim), static_cast<const void*>(g));
      }
      const size_t hn = strnlen(head, sizeof head - 1);
      memcpy(he_MsgBuffer, head, hn);
      // The list is cut to the room the heading leaves, with one byte kept for the closing zero.
      const size_t ln = strnlen(list, sizeof he_MsgBuffer - 1 - hn);
      memcpy(he_MsgBuffer + hn, list, ln);
      he_MsgBuffer[hn + ln] = 0;
      he_MessageBoxQuickjump(receiver->PlayerID, -1, he_MsgBuffer, HE_MB_BIG, he_MessageIcon + 4, g->GebID, -1,
                             nullptr, raid ? "" : "_NACHRICHTEN_HS_74");
    }
    if (raid) tell(victim, 0, 4, nullptr, 5788, static_cast<const void*>(g), loot);
    else tell(victim, 0, 4, "_NACHRICHTEN_HS_27", 5632, static_cast<const void*>(g), loot);
  } else {
    if (french()) tell_jump(receiver, HE_MB_BIG, 4, raid ? nullptr : "_NACHRICHTEN_HS_75", g, -1, 5631,
                            static_cast<const void*>(g), slot(victim), 5593);
    else tell_jump(receiver, HE_MB_BIG, 4, raid ? nullptr : "_NACHRICHTEN_HS_75", g, -1, 5631, slot(victim),
                   static_cast<const void*>(g), 5593);
    tell_jump(victim, HE_MB_BIG, 4, nullptr, g, -1, 5633, static_cast<const void*>(g));
  }
  // The report is used up by the attempt, whether it succeeded or not. It can only have been found
  // through a base, so base is not null here.
  if (report) cm_RequestRemoveListEntry(base->GebID, -1, report->ObjID);
  h->Data[kReleasedAt] = 1;
  finish(h);
}

void run_band(Handlung* h, bool raid) {
  const char* label = raid ? "Raubzug" : "Einbruch";
  if (h->State < 0) {
    // Reached also from the early ends below, which leave the flag at 0 so that the band is sent
    // home here.
    if (!replica(h) && !h->Data[kReleasedAt]) release_band(h, building_at(h, 4), label);
    he_Free(h);
    return;
  }
  if (!he_RunPrologue(h)) return;
  GebaeudeInst* g = building_at(h, 0);
  switch (h->State) {
    case 0:
      if (!g) {
        finish(h);
        return;
      }
      for (int k = 0; k < kBurglars; ++k) walk(h, participant(h, k), g, -1, 1, label, true);
      later(h, 4);
      send(h, 1);
      return;
    case 1:
      // A building that has vanished skips the wait; State 2 then ends the action.
      if (g && !all_at_door(h, g)) {
        later(h, 4);
        send(h, 1);
        return;
      }
      later(h, 0, 1);
      send(h, 2);
      return;
    case 2:
      if (!g) {
        finish(h);
        return;
      }
      // The patrol check comes before anything is taken, so a band that is seen gets no loot and
      // goes to State 3 instead of 5. Burglars are noticed at twice the range of robbers.
      if (caught(h, g, raid ? 2500.0f : 5000.0f)) {
        h->Next = gm_Now;
        send(h, 3);
        return;
      }
      if (raid) {
        static const char* const kGestures[3] = {"gestik/mit_faust_droh", "gestik/herranwinken", "spezial/meckern"};
        for (int k = 0; k < kBurglars; ++k)
          if (PlayerRecord* p = participant(h, k)) {
            walk(h, p, g, -1, 0, label, true);
            cm_RequestChrPlayAnim(p->PlayerID, kGestures[sim_DriverRandom(3)], 1);
          }
      }
      later(h, 15);
      send(h, 5);
      return;
    case 3:
      // No new state is sent while the crime request is pending, so this state simply runs again.
      if (!request_done(i32(h, kCrimeAt))) return;
      if (!hand_evidence(h, g)) {
        finish(h);
        return;
      }
      after(h, 10);
      send(h, 4);
      return;
    case 4: {
      Handlung* patrol = patrol_of(h);
      // If the patrol itself is gone there is no fine and no beating; the cleanup sends the band
      // home.
      if (!patrol) {
        finish(h);
        return;
      }
      if (patrol_names(patrol, h)) {
        after(h, 6);
        send(h, 4);
        return;
      }
      GebaeudeInst* base = building_at(h, 4);
      // The raid is paid for by the owner of the action, the burglary by the occupant of the base,
      // the same people who would have received the loot.
      PlayerRecord* payer = raid ? gm_GetPlayerById(h->OwnerId) : occupant(base);
      pay_fine(h, g, payer, base);
      // pay_fine has already sent the band home, so the cleanup must not do it a second time.
      h->Data[kReleasedAt] = 1;
      finish(h);
      return;
    }
    case 5:
      break_in(h, raid);
      return;
  }
}

}  // namespace

void he_RunEinbruch(Handlung* h) { run_band(h, false); }
void he_RunRaubzug(Handlung* h) { run_band(h, true); }
