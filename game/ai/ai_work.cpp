// The production turns of workshop, gathering and farm masters, and the
// workers of a master: hiring and promotion, sharing the idle workers out
// over the wanted production and pulling them off unwanted production.
#include <cstring>

#include "ai.h"
#include "ai_later.h"
#include "ai_meister.h"
#include "ch.h"
#include "cm.h"
#include "cmb_weapons.h"
#include "gm.h"
#include "gm_market.h"
#include "he.h"
#include "he_pool.h"
#include "ob_items.h"
#include "sv_control.h"

namespace {

enum {
  HE_ABBAU_T = 3, HE_PRODUKTION_T = 4, HE_ARBEITER_EINSTELLEN = 6, HE_VORKOMMEN = 8,
  HE_NEUE_VORKOMMEN = 9, HE_SAMMELN = 20, HE_FANGEN = 21, HE_ERNTEN = 40,
  KIND_TOWN = 10, KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, TYPE_FOREST = 11,
  OBJ_DEPOSIT = 254, OBJ_MINE_OBJ = 55, OBJ_TRAP = 221, KIND_RAW_A = 23, KIND_RAW_B = 37,
};

// A null record counts as not human, so callers may pass the result of a holder lookup unchecked.
bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

// The slot test comes first because the person table also holds unused slots. The workplace is
// compared as a building handle, not as the GebID that action requests carry.
bool is_worker_of(const PlayerRecord& w, const GebaeudeInst* g) {
  return w.Slot != GM_NO_SLOT && w.ArbeiterKlasse && w.Arbeitsplatz == gm_GebHandle(g);
}

// A worker stands in its building when its figure is there; a person
// without a figure (no town scene is loaded) is taken as present.
bool present(const PlayerRecord& w, const GebaeudeInst* g) {
  // The dead and those with Kerker set are absent wherever their figure stands, so this test must
  // come before the figure tests, which would take a person without a figure as present.
  if (!w.Alive || w.Kerker) return false;
  if (!w.Figur) return true;
  // A handle that no longer leads to a figure is treated like having no figure: the worker counts
  // as present.
  const ch_t* f = ch_FromHandle(w.Figur);
  return !f || f->BuildingId == g->GebID;
}

// Both 0 and -1 stand for no action, so test this before handing Handlung to he_FindById.
bool idle(const PlayerRecord& w) { return w.Handlung == 0 || w.Handlung == -1; }

// Gives -1 for a building without a holder; requests built here carry that as their owner.
int32_t holder_id(const GebaeudeInst* g) {
  PlayerRecord* h = ai_Holder(g);
  return h ? h->PlayerID : -1;
}

int hour() { return gm_Now.hour; }

// Counts the workers free for a new sharing-out. With detach set, each counted worker is also
// taken off its action, so that ai_DistributeWork, which takes idle workers, can place it anew.
// Workers in an action of skip_type and the person skip are neither counted nor disturbed.
int count_present_workers(GebaeudeInst* g, bool detach, int skip_type, const PlayerRecord* skip) {
  int n = 0;
  for (PlayerRecord& w : gm_Players) {
    if (!is_worker_of(w, g) || w.Kind == KIND_TOWN || !present(w, g) || &w == skip) continue;
    if (skip_type) {
      Handlung* h = idle(w) ? nullptr : he_FindById(w.Handlung);
      if (h && h->Typ == skip_type) continue;
    }
    if (detach) sv_ChangePlayerHE(g, nullptr, w.Slot, nullptr);
    ++n;
  }
  return n;
}

// The running action of a type at this building that makes a good.
Handlung* running_for(int type, const GebaeudeInst* g, int proto) {
  // The good is read from the first two bytes of the action's data, where ai_DistributeWork puts
  // it for production, mining and searching. Other types lay out their data differently, so this
  // lookup does not fit them. The id is kept and resolved after the walk; 0 means none was found.
  he_ActionView v;
  int32_t found = 0;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(type, &v); ok; ok = gm_Svc.next_action(&v)) {
    if (!v.data) continue;
    uint16_t good;
    memcpy(&good, v.data, 2);
    int32_t geb = v.target;
    if (geb == g->GebID && good == proto) {
      found = v.id;
      break;
    }
  }
  return found ? he_FindById(found) : nullptr;
}

// The stock object goes before the general store. The result may be null, so callers have to pass
// it on to code that copes with that or test it.
ObjektInst* storage_of(GebaeudeInst* g) {
  ObjektInst* s = ai_FindIn(g, OBJ_STOCK);
  return s ? s : ai_FindIn(g, OBJ_GENERAL_STORE);
}

// The test for staying with the running product: room for one more batch and raw materials that
// pass the check in mode 1. It asks nothing of the market; candidate does that for new choices.
bool qualifies(PlayerRecord* m, ProductPlanEntry* e) {
  int units = 0;
  if (const ObjektProt* op = gm_ObjProt(e->proto)) units = op->Einheiten;
  return e->free >= units && ai_CheckRawMaterials(m, e, 1);
}

// A candidate of a new choice: not a raw good piling up, room for a batch,
// a stand at the market that takes it.
bool candidate(const ProductPlanEntry& e, bool skip_special) {
  if (skip_special && (e.flags & (AI_PF_SPECIAL_A | AI_PF_SPECIAL_B))) return false;
  int kind = gm_ObjKind(e.proto);
  const ObjektProt* op = gm_ObjProt(e.proto);
  int units = op ? op->Einheiten : 0;
  if ((kind == KIND_RAW_A || kind == KIND_RAW_B) && e.stock >= 5) return false;
  if (e.free < units) return false;
  ObjektInst* stand = gm_FindInMarket(e.proto);
  if (!stand) return false;
  // The stand must take the new batch on top of what is already stored: with a batch of 10 and a
  // stock of 25 it needs room for 35. This keeps goods from being made that could not be sold off
  // together.
  return gm_GetFreeStorage(stand, e.proto, 1000000) >= units + e.stock;
}

// With produce false the product is remembered and its raw material supply looked after, but
// nothing is made this turn. A later turn can then take it up through the keep path of
// choose_product, once qualifies holds.
void start_product(PlayerRecord* m, ProductPlanEntry* e, bool produce) {
  if (produce) e->flags |= AI_PF_PRODUCE;
  ai_CheckRawMaterialSupply(m, e);
  ai_RunningProduct(m) = e->proto;
}

// Keeps, reconsiders or chooses the running product (the running product
// sits in the master's own record: only this machine reads it).
void choose_product(PlayerRecord* m, bool skip_special) {
  uint32_t& marks = ai_HourMarks(m);
  bool reconsider = false;
  // Mark 0x100 makes the reset happen once within hour 8 or 13, however many turns fall into it; a
  // turn in another hour clears the mark for the next time. Without it every turn of those hours
  // would drop the product just chosen.
  if (hour() == 8 || hour() == 13) {
    if (!(marks & 0x100)) {
      marks |= 0x100;
      ai_RunningProduct(m) = 0;
      reconsider = true;
    }
  } else {
    marks &= ~0x100u;
  }
  if (!reconsider && ai_RunningProduct(m)) {
    // A remembered product that has dropped out of the plan gives a negative index and leads to a
    // new choice, the same as one that no longer qualifies.
    int i = ai_FindProduct(ai_RunningProduct(m));
    if (i >= 0 && qualifies(m, &ai_ProductPlan.e[i])) {
      start_product(m, &ai_ProductPlan.e[i], true);
      return;
    }
  }
  ai_RunningProduct(m) = 0;
  int order[AI_PLAN_PRODUCTS];
  for (int i = 0; i < AI_PLAN_PRODUCTS; ++i) order[i] = i;
  // The index table is shuffled over its full length, not just over the planned entries, so the
  // number of draws from the generator does not depend on how many products are planned.
  for (int i = 0; i < AI_PLAN_PRODUCTS; ++i) {
    int j = ai_Random(AI_PLAN_PRODUCTS);
    int t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
  int n = ai_ProductPlan.count;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < n; ++k) {
      int i = order[k];
      // The table holds indices for the full plan size; those at or beyond the count have no valid
      // entry behind them.
      if (i >= n) continue;
      ProductPlanEntry* e = &ai_ProductPlan.e[i];
      // The first pass checks raw materials in mode 1 and marks the winner for production. The
      // second, reached when the first found nothing, checks in mode 0 and merely remembers the
      // product and sees to its supply.
      if (!candidate(*e, skip_special) || !ai_CheckRawMaterials(m, e, pass == 0 ? 1 : 0)) continue;
      start_product(m, e, pass == 0);
      return;
    }
}

// Turns the plan's flags into jobs. An entry marked both for production and for buying counts as
// two. The same job record goes through all calls, since ai_WorkShare relies on the assigned and
// done counts that add up in it.
void distribute(PlayerRecord* m, GebaeudeInst* g, ObjektInst* storage, int workers, bool special) {
  int jobs = 0;
  for (int i = 0; i < ai_ProductPlan.count; ++i) {
    uint32_t f = ai_ProductPlan.e[i].flags;
    if (f & AI_PF_PRODUCE) ++jobs;
    if (f & AI_PF_BUY) ++jobs;
  }
  // There are no more jobs than workers, so the division in ai_WorkShare gives at least one worker
  // per job: five marked jobs and three workers make three jobs of one worker each.
  if (jobs > workers) jobs = workers;
  if (!jobs || !workers) return;
  ai_WorkJob job{};
  job.master = m;
  job.objA = storage;
  job.jobs = jobs;
  job.workers = workers;
  for (int i = 0; i < ai_ProductPlan.count; ++i) {
    ProductPlanEntry* e = &ai_ProductPlan.e[i];
    job.product = e;
    if (special && (e->flags & AI_PF_BUY)) {
      // An entry carrying both special flags becomes HE_SAMMELN, as flag B is tested first.
      job.type = (e->flags & AI_PF_SPECIAL_B) ? HE_SAMMELN : (e->flags & AI_PF_SPECIAL_A) ? HE_FANGEN : 0;
      if (job.type) ai_DistributeWork(&job);
    }
    if (e->flags & AI_PF_PRODUCE) {
      job.type = HE_PRODUKTION_T;
      ai_DistributeWork(&job);
    }
  }
  (void)g;
}

// One turn of a workshop or gathering master. The product and raw plans are shared globals, so the
// order matters: plan first, then choose and correct the flags, then free the workers and share
// them out by the final flags, and trade last. A master without a workplace does nothing.
void workshop_turn(PlayerRecord* m, bool special) {
  GebaeudeInst* g = ai_Workplace(m);
  if (!g) return;
  ObjektInst* list = ai_FindIn(g, OBJ_GOODS);
  ObjektInst* storage = storage_of(g);
  ai_PlanProduction(m, list, storage);
  ai_ManageWorkers(m);
  ai_BuySlots(storage, m, 75);
  ai_BuyCapacity(storage, m, 25);
  ai_UpgradeBuilding(m);
  choose_product(m, special);
  // Has to follow the choice: a product marked for production keeps its empty slot, while an
  // unmarked one without stock loses it.
  ai_RemoveEmptyProductSlots(storage);
  ai_PlanBargainPurchases(m, storage);
  if (special) {
    for (int i = 0; i < ai_ProductPlan.count; ++i) {
      ProductPlanEntry& e = ai_ProductPlan.e[i];
      // Special goods come from gathering actions, so a production mark on them is dropped here;
      // distribute serves them through their buy flag instead.
      if (e.flags & (AI_PF_SPECIAL_A | AI_PF_SPECIAL_B)) {
        e.flags &= ~AI_PF_PRODUCE;
        continue;
      }
      if (!(e.flags & AI_PF_PRODUCE)) continue;
      const ObjektProt* op = gm_ObjProt(e.proto);
      // One raw material short of a single batch is enough to drop production this turn. A
      // negative raw index is an unused slot of the recipe and is passed over.
      for (int s = 0; s < 4 && op; ++s)
        if (e.raw[s] >= 0 && ai_RawPlan.e[e.raw[s]].stock < op->RohMenge[s]) e.flags &= ~AI_PF_PRODUCE;
    }
    // The wish to buy a special raw good is handed on to the product entry it is linked with,
    // because distribute looks at product entries alone. A link of -1 means there is no such
    // entry.
    for (int r = 0; r < ai_RawPlan.count; ++r) {
      const RawPlanEntry& raw = ai_RawPlan.e[r];
      if ((raw.flags & (AI_PF_SPECIAL_A | AI_PF_SPECIAL_B)) && (raw.flags & AI_PF_BUY) && raw.product >= 0)
        ai_ProductPlan.e[raw.product].flags |= AI_PF_BUY;
    }
  }
  // Runs once the flags are final, as it judges running production by them. It also reaches
  // workers away from the building, whom the count in the next step leaves alone.
  ai_CancelLostTransports(m, HE_PRODUKTION_T);
  int workers = count_present_workers(g, true, 0, nullptr);
  ai_EvalScratch.workers = workers;
  distribute(m, g, storage, workers, special);
  ai_MeisterCollectTrans(m);
  ai_MeisterTrade(m, storage);
}

}  // namespace

// --------------------------------------------------------- production

void ai_CalcProduction(PlayerRecord* master) { workshop_turn(master, false); }
// The special turn also keeps special goods out of new choices, corrects the flags against the
// stock and posts gathering work for goods to be bought.
void ai_CalcProductionSpecial(PlayerRecord* master) { workshop_turn(master, true); }

// The turn of farm, mine and forest masters. In a forest, raw goods are harvested from plots;
// elsewhere they are mined from the deposit, and a good whose deposit is too small is searched
// for. There the buy flag of a product stands for such a search, not for a purchase.
void ai_CalcFarming(PlayerRecord* m) {
  GebaeudeInst* g = ai_Workplace(m);
  if (!g) return;
  ObjektInst* list = ai_FindIn(g, OBJ_GOODS);
  ObjektInst* storage = storage_of(g);
  ObjektInst* deposit = ai_FindIn(g, OBJ_DEPOSIT);
  ai_PlanProduction(m, list, storage);
  // A product that is also a raw material of the plan is marked on both sides; the choice further
  // down passes over products with this mark.
  for (int i = 0; i < ai_ProductPlan.count; ++i) {
    int r = ai_FindRaw(ai_ProductPlan.e[i].proto);
    if (r < 0) continue;
    ai_ProductPlan.e[i].flags |= AI_PF_GATHERED;
    ai_RawPlan.e[r].flags |= AI_PF_GATHERED;
  }
  ai_ManageWorkers(m);
  ai_BuySlots(storage, m, 10);
  ai_BuyCapacity(storage, m, 25);
  ai_UpgradeBuilding(m);
  int type = gm_GebTyp(g);
  bool forest = type == TYPE_FOREST;
  // The search for new deposits is ordered once per master.
  if (!forest && list && deposit && !(m->AiState[0] & 0x10)) {
    // The search is triggered by a good of the first raw kind whose amount in the goods list is
    // exactly 1.
    bool single = false;
    for (ObjektInst* o = gm_FirstChild(list); o; o = gm_NextObjekt(o))
      if (gm_ObjKind(o->ObjProt) == KIND_RAW_A && o->Menge == 1) single = true;
    if (single) {
      HandlungRequest r;
      ai_InitRequest(&r, HE_NEUE_VORKOMMEN, holder_id(g), g->GebID, 1);
      ai_PutI32(&r, 0, g->GebID);
      ai_PutI32(&r, 4, list->ObjID);
      ai_PutI32(&r, 8, deposit->ObjID);
      cm_RequestCreateHE(&r);
      // The mark goes out as a patch of the one byte at 452. It is built from the present value,
      // so the other bits of AiState[0] are kept. The patch is sent if it could be begun and the
      // field was added without an error code.
      uint8_t v = static_cast<uint8_t>(m->AiState[0] | 0x10);
      if (cm_BeginFieldPatch(m, m->PlayerID) && !cm_AddFieldSet(1, 1, 452, &v)) cm_RequestSetFields();
    }
  }
  // While a search for new deposits runs here, the master is put into it and remembered as busy,
  // so the worker count below neither counts him nor pulls him off again. Null means no search
  // runs and nobody is left out.
  const PlayerRecord* busy = nullptr;
  {
    he_ActionView v;
    int32_t id = 0;
    for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_NEUE_VORKOMMEN, &v); ok;
         ok = gm_Svc.next_action(&v))
      if (v.target == g->GebID) {
        id = v.id;
        break;
      }
    if (id) {
      if (m->Handlung != id) sv_ChangePlayerHE(g, nullptr, m->Slot, he_FindById(id));
      busy = m;
    }
  }
  // False without a deposit object, which sends a raw good into searching rather than mining.
  auto deposit_holds = [&](int proto, int units) {
    ObjektInst* d = deposit ? ai_FindChild(deposit, proto) : nullptr;
    return d && d->Menge >= units;
  };
  bool any = false;
  int n = ai_ProductPlan.count;
  // Products are tried afresh in plan order, with no shuffle and no look at the running product.
  // The first pass takes what can be made now: a raw good whose deposit holds a batch, or another
  // good whose materials pass mode 1. The second settles for a search, or for remembering a
  // product whose materials pass mode 0. The first hit ends both passes.
  for (int pass = 0; pass < 2 && !any; ++pass)
    for (int i = 0; i < n; ++i) {
      ProductPlanEntry* e = &ai_ProductPlan.e[i];
      if ((e->flags & AI_PF_GATHERED) || !candidate(*e, false)) continue;
      const ObjektProt* op = gm_ObjProt(e->proto);
      int units = op ? op->Einheiten : 0;
      bool raw_good = gm_ObjKind(e->proto) == KIND_RAW_A;
      if (pass == 0) {
        if ((raw_good && deposit_holds(e->proto, units)) || (!raw_good && ai_CheckRawMaterials(m, e, 1))) {
          start_product(m, e, true);
          any = true;
          break;
        }
      } else if (raw_good) {
        e->flags |= AI_PF_BUY;
        any = true;
        break;
      } else if (ai_CheckRawMaterials(m, e, 0)) {
        start_product(m, e, false);
        any = true;
        break;
      }
    }
  // Checks production marks against what is there. With a batch of 5 and a deposit of 3, mining is
  // swapped for a search. A forest keeps the mark and gains the buy flag; other goods lose the
  // mark when any raw material is short of one batch.
  for (int i = 0; i < n; ++i) {
    ProductPlanEntry& e = ai_ProductPlan.e[i];
    if (!(e.flags & AI_PF_PRODUCE)) continue;
    const ObjektProt* op = gm_ObjProt(e.proto);
    int units = op ? op->Einheiten : 0;
    if (gm_ObjKind(e.proto) == KIND_RAW_A) {
      if (forest) {
        e.flags |= AI_PF_BUY;
      } else if (!deposit_holds(e.proto, units)) {
        e.flags &= ~AI_PF_PRODUCE;
        e.flags |= AI_PF_BUY;
      }
    } else {
      for (int s = 0; s < 4 && op; ++s)
        if (e.raw[s] >= 0 && ai_RawPlan.e[e.raw[s]].stock < op->RohMenge[s]) e.flags &= ~AI_PF_PRODUCE;
    }
  }
  // Production, mining and searching are each cleared of workers whose product lost its flag; for
  // searches that is the buy flag, for the other two the production flag.
  ai_CancelLostTransports(m, HE_PRODUKTION_T);
  ai_CancelLostTransports(m, HE_VORKOMMEN);
  ai_CancelLostTransports(m, HE_ABBAU_T);
  // Workers already harvesting stay at it and are not counted; the others present are taken off
  // their action for the new sharing-out.
  int workers = count_present_workers(g, true, HE_ERNTEN, busy);
  ai_EvalScratch.workers = workers;
  int jobs = 0;
  for (int i = 0; i < n; ++i) {
    if (ai_ProductPlan.e[i].flags & AI_PF_PRODUCE) ++jobs;
    // A forest posts no searches, so its buy flags must not count as jobs, or the shares would
    // come out too small.
    if (!forest && (ai_ProductPlan.e[i].flags & AI_PF_BUY)) ++jobs;
  }
  if (jobs > workers) jobs = workers;
  if (forest && gm_Now.hour % 2 == 0) ai_HourMarks(m) &= ~0x20u;
  if (jobs && workers) {
    if (forest) ai_PlantForest(m, g, ai_ForestFloor(g));
    ai_WorkJob job{};
    job.master = m;
    job.jobs = jobs;
    job.workers = workers;
    // What each action works on: a search fills the store; mining takes
    // from the deposit into the store; production makes into the store.
    for (int i = 0; i < n; ++i) {
      ProductPlanEntry* e = &ai_ProductPlan.e[i];
      job.product = e;
      if (!forest && (e->flags & AI_PF_BUY)) {
        job.type = HE_VORKOMMEN;
        job.objA = nullptr;
        job.objB = storage;
        ai_DistributeWork(&job);
      }
      if (e->flags & AI_PF_PRODUCE) {
        bool raw_good = gm_ObjKind(e->proto) == KIND_RAW_A;
        // A raw good is harvested in a forest and mined elsewhere; all other goods are produced.
        // Mining alone needs the deposit as second object, so objB is cleared for the rest,
        // because the job record still holds the value of the previous call.
        job.type = raw_good ? (forest ? HE_ERNTEN : HE_ABBAU_T) : HE_PRODUKTION_T;
        job.objA = storage;
        job.objB = job.type == HE_ABBAU_T ? deposit : nullptr;
        ai_DistributeWork(&job);
      }
    }
    ai_RemoveEmptyProductSlots(storage);
  }
  ai_MeisterCollectTrans(m);
  ai_MeisterTrade(m, storage);
}

// Removes slots of products with no stock and no production mark, and then only when the storage
// reports nothing usable of them. It reads the current product plan, so the plan must belong to
// this master.
void ai_RemoveEmptyProductSlots(ObjektInst* storage) {
  if (!storage) return;
  for (int i = 0; i < ai_ProductPlan.count; ++i) {
    const ProductPlanEntry& e = ai_ProductPlan.e[i];
    if (e.stock != 0 || (e.flags & AI_PF_PRODUCE)) continue;
    if (ObjektInst* o = ai_FindChild(storage, e.proto); o && gm_GetUsableAmount(storage, o) <= 0)
      cm_RequestRemoveItemType(storage->ObjID, e.proto);
  }
}

// Marks raw goods for purchase while their market price is below 80 percent of the base price. It
// overwrites the amount and supplier of those entries.
void ai_PlanBargainPurchases(PlayerRecord* master, ObjektInst* storage) {
  if (!storage) return;
  int cap = gm_GetCapacity(storage);
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    RawPlanEntry& e = ai_RawPlan.e[r];
    if ((e.flags & (AI_PF_SPECIAL_A | AI_PF_SPECIAL_B)) || e.inTransit) continue;
    // Goods filling a quarter of the capacity are not bargained for: with a capacity of 100, a
    // stock of 24 passes and 25 does not. The product is taken in 64 bits so that it cannot
    // overflow.
    if (static_cast<int64_t>(e.stock) * 4 >= cap) continue;
    float base = ai_BasePrice(e.proto);
    if (base <= 0.0f) continue;
    float ratio = ai_MarketPrice(e.proto) / base;
    if (!(ratio < 0.8f)) continue;
    e.supplier = nullptr;
    // The deeper the discount, the more of the free room is filled: at a ratio of 0.75 and 40
    // free, 0.25 * 40 gives 10. The amount is capped at the free room.
    int64_t amount = static_cast<int64_t>((1.0f - ratio) * static_cast<float>(e.free));
    e.buyAmount = ai_Clamp32(amount < e.free ? amount : e.free);
    ObjektInst* stand = gm_FindInMarket(e.proto);
    ObjektInst* o = stand ? ai_FindChild(stand, e.proto) : nullptr;
    if (o) {
      // The stand is left a reserve. With a capacity of 100 and a stored value of 1, keep is 25,
      // so 30 usable pieces leave the 5 needed and 29 do not. Without enough, the supplier stays
      // null.
      int64_t keep = static_cast<int64_t>(gm_GetCapacity(stand)) * gm_GetI32(o->Werte, 0) / 4;
      if (gm_GetUsableAmount(stand, o) - keep >= 5) e.supplier = gm_MarktplatzOf[gm_CurrentTown];
    }
  }
  (void)master;
}

// ----------------------------------------------------------------- workers

void ai_ManageWorkers(PlayerRecord* m) {
  // Runs once in each of the hours 7, 12 and 18; mark 0x40 blocks further runs in the same hour
  // and is cleared in any other. It is set before the checks below, so a run that stops early is
  // not repeated that hour.
  uint32_t& marks = ai_HourMarks(m);
  if (hour() != 7 && hour() != 12 && hour() != 18) {
    marks &= ~0x40u;
    return;
  }
  if (marks & 0x40) return;
  marks |= 0x40;
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  const GebaeudeProt* gp = g ? gm_GebProt(g->Prot) : nullptr;
  if (!gp || !holder) return;
  // For a human holder, the master manages the staff only when bit 2 of his state is set.
  if (human(holder) && !(m->MeisterState[0] & 2)) return;
  int count = 0;
  for (PlayerRecord& w : gm_Players) {
    if (!is_worker_of(w, g)) continue;
    ++count;
    // Workers of the building's first class with more than 3 in Dienstzeit are promoted, whether
    // or not a hiring follows.
    if (w.ArbeiterKlasse == gp->ArbeiterKlasse[0] && w.Dienstzeit > 3) gm_PromoteArbeiter(&w);
  }
  bool hiring = false;
  he_ActionView v;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_ARBEITER_EINSTELLEN, &v); ok;
       ok = gm_Svc.next_action(&v)) {
    // A hiring under way at this building blocks another one, so that two requests cannot fill the
    // same places.
    if (v.target != g->GebID || !v.data) continue;
    hiring = true;
    for (int i = 0; i < 12; ++i) {
      int32_t id;
      memcpy(&id, v.data + 4 + 4 * i, 4);
      if (id > 0) ++count;
    }
  }
  int places = gp->ArbeiterPlaetze[0] + gp->ArbeiterPlaetze[1];
  if (count >= places || hiring) return;
  int32_t cost = static_cast<int32_t>(gm_GetScaledProtValue(holder, g->Prot, -1, 1));
  // An empty house hires whatever the budget says. Otherwise no purchase may have been made, the
  // cost must fit the budget and a draw must succeed: with one worker the draw of 0..71 must reach
  // 34, with ten only 16, so a larger staff grows more readily.
  bool hire = count == 0 ||
              (!ai_PurchaseMade(m) && cost <= ai_Budget(m) && ai_Random(72) >= (18 - count) * 2);
  if (!hire) return;
  HandlungRequest r;
  ai_InitRequest(&r, HE_ARBEITER_EINSTELLEN, holder->PlayerID, g->GebID, 1);
  r.Daten[0] = gp->ArbeiterKlasse[0];
  r.Daten[1] = 1;
  ai_PutI32(&r, 4, 1);
  ai_PutI32(&r, 52, -1);
  cm_RequestCreateHE(&r);
  // Subtracted in 64 bits, since the budget may fall below the cost when the first worker is
  // hired.
  ai_SetBudget(m, static_cast<int64_t>(ai_Budget(m)) - cost);
}

// Gives the value assigned may climb to in this call, not a head count. With 7 workers, 3 jobs and
// each share filled, the targets are 3, 5 and 7: two per job, plus the remainder of one for the
// first. Below two jobs everybody goes to the job, which also avoids dividing by zero.
int ai_WorkShare(const ai_WorkJob& j) {
  if (j.jobs < 2) return j.assigned + j.workers;
  int share = j.assigned + j.workers / j.jobs;
  if (j.done == 0) share += j.workers % j.jobs;
  return share;
}

// Serves one job of the record and raises its assigned and done counts. Production, mining and
// searching share one action per good and building, which workers join; gathering names its
// workers in the request; harvesting posts one action per worker.
void ai_DistributeWork(ai_WorkJob* j) {
  if (!j || !j->master || !j->product) return;
  GebaeudeInst* g = ai_Workplace(j->master);
  if (!g) return;
  int share = ai_WorkShare(*j);
  int32_t owner = holder_id(g);
  auto eligible = [&](const PlayerRecord& w) { return is_worker_of(w, g) && idle(w) && present(w, g); };
  uint16_t proto = static_cast<uint16_t>(j->product->proto);
  if (j->type == HE_PRODUKTION_T || j->type == HE_ABBAU_T || j->type == HE_VORKOMMEN) {
    // If the good is already being worked on, workers join that action up to the share. Those the
    // change refuses are not counted, and the next worker is tried.
    Handlung* h = running_for(j->type, g, proto);
    if (h) {
      ObjektInst* room = j->type == HE_PRODUKTION_T ? gm_GetGebaeudeMainObjekt(g) : ai_FindIn(g, OBJ_MINE_OBJ);
      for (PlayerRecord& w : gm_Players) {
        if (j->assigned >= share) break;
        if (!eligible(w)) continue;
        if (sv_ChangePlayerHE(g, room, w.Slot, h)) {
          ++j->assigned;
          ++ai_Tally(j->master).jobs;
        }
      }
    } else if (j->assigned < share) {
      // Without a running action a new one is requested with no workers named, so assigned stays
      // as it is. A later turn can find the action through running_for and fill it.
      HandlungRequest r;
      ai_InitRequest(&r, j->type, owner, g->GebID, 1);
      ai_PutU16(&r, 0, proto);
      // The good is at +0 for all three types, where running_for and ai_CancelLostTransports read
      // it; the building and object ids have different places per type. A missing object is passed
      // as -1.
      if (j->type == HE_PRODUKTION_T) {
        ai_PutI32(&r, 4, -1);
        ai_PutI32(&r, 16, g->GebID);
        ai_PutI32(&r, 20, j->objA ? j->objA->ObjID : -1);
      } else if (j->type == HE_VORKOMMEN) {
        ai_PutI32(&r, 4, g->GebID);
        ai_PutI32(&r, 8, j->objB ? j->objB->ObjID : -1);
      } else {
        ai_PutI32(&r, 12, g->GebID);
        ai_PutI32(&r, 16, j->objB ? j->objB->ObjID : -1);
        ai_PutI32(&r, 20, j->objA ? j->objA->ObjID : -1);
      }
      if (cm_RequestCreateHE(&r) >= 0) ++ai_Tally(j->master).jobs;
    }
  } else if (j->type == HE_SAMMELN || j->type == HE_FANGEN) {
    HandlungRequest r;
    ai_InitRequest(&r, j->type, owner, g->GebID, 1);
    int n = 0;
    for (PlayerRecord& w : gm_Players) {
      // One request takes at most 8 workers, even when the share is larger.
      if (j->assigned >= share || n >= 8) break;
      if (!eligible(w)) continue;
      r.Teilnehmer[n++] = w.PlayerID;
      ++j->assigned;
    }
    // The head count takes byte 0 here, so the good moves to +2.
    r.Daten[0] = static_cast<uint8_t>(n);
    ai_PutU16(&r, 2, proto);
    if (j->type == HE_SAMMELN) {
      ObjektInst* main = gm_GetGebaeudeMainObjekt(g);
      ai_PutI32(&r, 4, main ? main->ObjID : -1);
    } else {
      ObjektInst* trap = ai_FindIn(g, OBJ_TRAP);
      if (!trap) trap = gm_GetGebaeudeMainObjekt(g);
      ai_PutI32(&r, 8, trap ? trap->ObjID : -1);
    }
    // Nothing is posted without at least one worker or without a good.
    if (n > 0 && proto && cm_RequestCreateHE(&r) >= 0) ++ai_Tally(j->master).jobs;
  } else if (j->type == HE_ERNTEN) {
    PlantRecord* map = gm_GetPlantMap(g);
    he_ActionView v;
    for (bool ok = gm_Svc.first_action && gm_Svc.first_action(HE_ERNTEN, &v); ok; ok = gm_Svc.next_action(&v)) {
      if (!v.data) continue;
      int32_t geb, plot;
      // Mirrors the harvest request built below: building at +0, worker at +4, plot id at +12.
      // Each harvest of this good already running here lowers the share by one.
      memcpy(&geb, v.data, 4);
      memcpy(&plot, v.data + 12, 4);
      if (geb != g->GebID || !map) continue;
      for (int i = 0; i < GM_PLANT_RECORDS; ++i)
        if (map[i].id == plot && map[i].type == proto) --share;
    }
    for (PlayerRecord& w : gm_Players) {
      if (j->assigned >= share || !map) break;
      if (!eligible(w)) continue;
      PlantRecord* plot = nullptr;
      // A plot is ready when its stage is above 1, is not 255 and its v16 is -1. If none is found,
      // the remaining workers are left idle.
      for (int i = 0; i < GM_PLANT_RECORDS && !plot; ++i)
        if (map[i].stage != 255 && map[i].stage > 1 && map[i].v16 == -1) plot = &map[i];
      if (!plot) break;
      HandlungRequest r;
      ai_InitRequest(&r, HE_ERNTEN, owner, g->GebID, 1);
      r.Params[0] = 1;
      ai_PutI32(&r, 0, g->GebID);
      ai_PutI32(&r, 4, w.PlayerID);
      ai_PutI32(&r, 12, plot->id);
      cm_RequestCreateHE(&r);
      ++j->assigned;
      ++ai_Tally(j->master).jobs;
    }
  }
  // Counted even when nobody was placed, so the remainder in ai_WorkShare goes to the first job
  // served and not to a later one as well.
  ++j->done;
}

// Takes workers off actions of a type at this building whose good lost its flag in the plan. Goods
// outside the plan are left alone. The ids are gathered first and the workers changed afterwards,
// so the walk over the actions is finished before anything changes; beyond 64 the rest wait for a
// later call.
void ai_CancelLostTransports(PlayerRecord* m, int type) {
  GebaeudeInst* g = ai_Workplace(m);
  if (!g) return;
  int32_t ids[64];
  int n = 0;
  he_ActionView v;
  for (bool ok = gm_Svc.first_action && gm_Svc.first_action(type, &v); ok; ok = gm_Svc.next_action(&v)) {
    if (v.target != g->GebID || !v.data || n >= 64) continue;
    uint16_t good;
    memcpy(&good, v.data, 2);
    int p = ai_FindProduct(good);
    if (p < 0) continue;
    uint32_t want = type == HE_VORKOMMEN ? AI_PF_BUY : AI_PF_PRODUCE;
    if (!(ai_ProductPlan.e[p].flags & want)) ids[n++] = v.id;
  }
  for (int i = 0; i < n; ++i)
    for (PlayerRecord& w : gm_Players)
      if (w.Slot != GM_NO_SLOT && w.Handlung == ids[i]) sv_ChangePlayerHE(g, nullptr, w.Slot, nullptr);
}

// ---------------------------------------------------- training and weapons

namespace {
// The two status names share bit 4 of the same field: on a worker it means training was posted, on
// a master that his men have been looked over for it.
enum { HE_TRAINING = 22, OBJ_HIDEOUT_TRAINING = 96, OBJ_GUARD_TRAINING = 325, TYPE_HIDEOUT = 4, TYPE_GUARD = 19,
       KIND_WEAPON = 12, AI_MARK_TRAINING = 0x10, STATUS_TRAINING = 4, STATUS_MARKED = 4 };

bool listed_weapon(int proto) {
  // A list ends at its first 0 or after six entries, whichever comes first.
  for (const uint16_t* list : ai_WeaponLists)
    for (int i = 0; i < 6 && list[i]; ++i)
      if (list[i] == proto) return true;
  return false;
}

// A person's weapon: the first of its things that is a weapon by kind or
// one of the weapon lists (the game data files give some of the listed
// weapons other kinds).
const ObjektInst* first_weapon(PlayerRecord& p) {
  // The guard stops the walk after 4095 things, so that a list linked in a circle cannot hang the
  // game.
  int guard = 0;
  for (ObjektInst* o = gm_ListFirst(gm_ListOf(&p)); o && ++guard < 4096; o = gm_NextObjekt(o))
    if (gm_ObjKind(o->ObjProt) == KIND_WEAPON || listed_weapon(o->ObjProt)) return o;
  return nullptr;
}

// The next better weapon of the lists after the one a person carries; 0
// when it carries the last of its list or one of neither.
int better_weapon(int carried) {
  for (const uint16_t* list : ai_WeaponLists)
    for (int i = 1; i < 6 && list[i]; ++i)
      if (list[i - 1] == carried) return list[i];
  return 0;
}
}  // namespace

// Adds the listed weapons to the raw plan, where ai_CalcStock and the arming look them up. Weapons
// already planned are not entered twice, and a full plan takes no more. A product of -1 says that
// no recipe needs them.
void ai_CollectPlanItems(PlayerRecord* m, ObjektInst* storage) {
  GebaeudeInst* g = ai_Workplace(m);
  for (const uint16_t* list : ai_WeaponLists)
    for (int i = 0; i < 6 && list[i]; ++i) {
      if (ai_FindRaw(list[i]) >= 0 || ai_RawPlan.count >= AI_PLAN_RAWS) continue;
      RawPlanEntry& e = ai_RawPlan.e[ai_RawPlan.count++];
      memset(&e, 0, sizeof e);
      e.proto = list[i];
      e.product = -1;
      e.unitPrice = ai_MarketPrice(list[i]);
      e.priority = AI_PRIO_WEAPON;
      // A negative amount, also used for a missing storage, is stored as 0, so that the stock can
      // be subtracted from the demand.
      int amount = storage ? gm_GetObjektAmountIn(storage, list[i]) : -1;
      e.stock = amount > 0 ? amount : 0;
      e.free = storage ? gm_GetFreeStorage(storage, list[i], 1000000) : 0;
    }
  // Must come after the entries are made, so that goods on their way can be booked on the weapons
  // too.
  if (g) ai_AddGoodsUnderWay(g);
}

// Works out how many weapons to buy and returns their cost within the budget. It needs the entries
// of ai_CollectPlanItems: a weapon not in the plan is silently not asked for.
int32_t ai_CalcStock(PlayerRecord* m, ObjektInst* storage, int32_t budget) {
  (void)storage;
  GebaeudeInst* g = ai_Workplace(m);
  if (!g) return 0;
  auto want = [](int proto) {
    int r = ai_FindRaw(proto);
    if (r < 0) return;
    ai_RawPlan.e[r].buyAmount += 1;
    ai_RawPlan.e[r].flags |= AI_PF_NEEDED;
  };
  // Each worker asks for one piece: an unarmed one for the first weapon of the first list, an
  // armed one for the successor of what he carries. A man with the last of a list asks for
  // nothing.
  for (PlayerRecord& w : gm_Players) {
    if (!is_worker_of(w, g)) continue;
    const ObjektInst* weapon = first_weapon(w);
    if (!weapon) want(ai_WeaponLists[0][0]);
    else if (int next = better_weapon(weapon->ObjProt)) want(next);
  }
  for (int r = 0; r < ai_RawPlan.count; ++r) {
    RawPlanEntry& e = ai_RawPlan.e[r];
    if (e.buyAmount <= 0 || e.priority != AI_PRIO_WEAPON) continue;
    // What is in store or on its way covers part of the demand: 5 wanted, 1 in transit and 2 in
    // stock leave 2 to buy.
    int32_t left = e.buyAmount - e.inTransit - e.stock;
    e.buyAmount = left > 0 ? left : 0;
    if (!e.buyAmount) continue;
    // The supplier table is shared and refilled per weapon, so it must be read before the next
    // call. The last supplier with goods available wins; with none, the purchase is dropped.
    gm_CollectSuppliers(e.proto);
    e.supplier = nullptr;
    for (int i = 0; i < gm_SupplierCount; ++i)
      if (gm_Suppliers[i].building && gm_Suppliers[i].object && gm_Suppliers[i].available > 0)
        e.supplier = gm_Suppliers[i].building;
    if (!e.supplier) e.buyAmount = 0;
  }
  int64_t spent = 0;
  // The budget is spent in list order, cutting each amount until it fits. With a budget of 100 and
  // a price of 30, 5 wanted become 3 for 90, and later weapons share the remaining 10.
  for (const uint16_t* list : ai_WeaponLists)
    for (int i = 0; i < 6 && list[i]; ++i) {
      int r = ai_FindRaw(list[i]);
      if (r < 0) continue;
      RawPlanEntry& e = ai_RawPlan.e[r];
      while (e.buyAmount > 0 && spent + static_cast<double>(e.buyAmount) * e.unitPrice > budget) --e.buyAmount;
      spent += static_cast<int64_t>(static_cast<double>(e.buyAmount) * e.unitPrice);
    }
  return ai_Clamp32(spent);
}

// The upgrade of a carried weapon: the element after it in the first list
// when the plan has an entry for that element, else the same in the second
// list; -1 when neither list gives one.
namespace {
int planned_upgrade(int carried) {
  for (const uint16_t* list : ai_WeaponLists)
    for (int i = 1; i < 6 && list[i]; ++i)
      if (list[i - 1] == carried) {
        const int r = ai_FindRaw(list[i]);
        if (r >= 0) return r;
        break;
      }
  return -1;
}
}  // namespace

void ai_ArmWorkers(PlayerRecord* m, ObjektInst* storage) {
  GebaeudeInst* g = m ? ai_Workplace(m) : nullptr;
  if (!g || !storage) return;
  for (PlayerRecord& w : gm_Players) {
    if (!is_worker_of(w, g) || !present(w, g)) continue;
    const ObjektInst* weapon = first_weapon(w);
    // An unarmed man ends the arming: the stock goes to buying his first
    // weapon, not to those who have one.
    if (!weapon) return;
    const int r = planned_upgrade(weapon->ObjProt);
    if (r < 0) continue;
    RawPlanEntry& e = ai_RawPlan.e[r];
    if (e.stock <= 0 || !cmb_GetWeapon(e.proto) || !ob_CanUseItem(m, e.proto)) continue;
    cm_RequestSellObjekt(w.PlayerID, storage->ObjID, e.proto, 1, gm_CurrentTown, 0);
    // The sale is just a request, so the planned stock is lowered here at once; otherwise the same
    // piece could be promised to several men in one pass.
    --e.stock;
  }
}

// Despite its name, it marks idle workers for training, which ai_SendWorkersToWork then posts. The
// master's own bit keeps it from running again while set. Returns 1 when the marking step was
// reached.
int ai_SendWorkersToRest(PlayerRecord* m) {
  if (m->Flags456 & STATUS_MARKED) return 0;
  cm_RequestSetFieldBits(m->PlayerID, 456, 4, STATUS_MARKED, 0);
  GebaeudeInst* g = ai_Workplace(m);
  if (!g) return 0;
  // Set when an idle worker not yet in training has talent 2 or 3 below 168. In that case one draw
  // in four, 32 of 128, ends the call without marking anybody.
  bool low = false;
  for (PlayerRecord& w : gm_Players)
    if (is_worker_of(w, g) && idle(w) && !(w.Flags456 & STATUS_TRAINING) && (w.Talente[3] < 168 || w.Talente[2] < 168))
      low = true;
  // The second gate of the design reads a person it does not name; it is
  // left out.
  if (low && ai_Random(128) < 32) return 0;
  // The bit goes to field 436, which ai_SendWorkersToWork reads back as MeisterState[0].
  for (PlayerRecord& w : gm_Players)
    if (is_worker_of(w, g) && idle(w) && !(w.Flags456 & STATUS_TRAINING))
      cm_RequestSetFieldBits(w.PlayerID, 436, 4, AI_MARK_TRAINING, 0);
  return 1;
}

// Posts training for marked workers, keeping at most two at it per building: with one already
// training, one more may start.
void ai_SendWorkersToWork(PlayerRecord* m) {
  GebaeudeInst* g = ai_Workplace(m);
  PlayerRecord* holder = ai_Holder(g);
  if (!g || !holder) return;
  int training = 0;
  for (PlayerRecord& w : gm_Players) {
    if (!is_worker_of(w, g) || idle(w)) continue;
    Handlung* h = he_FindById(w.Handlung);
    training += h && h->Typ == HE_TRAINING;
  }
  int n = 2 - training;
  if (n < 1) return;
  int type = gm_GebTyp(g);
  // Hideout and guard house have their own training object; any other building, or one without
  // that object, sends -1.
  ObjektInst* room = type == TYPE_HIDEOUT ? ai_FindIn(g, OBJ_HIDEOUT_TRAINING)
                     : type == TYPE_GUARD ? ai_FindIn(g, OBJ_GUARD_TRAINING) : nullptr;
  for (PlayerRecord& w : gm_Players) {
    if (n <= 0) break;
    if (!is_worker_of(w, g) || !(w.MeisterState[0] & AI_MARK_TRAINING)) continue;
    Handlung* h = idle(w) ? nullptr : he_FindById(w.Handlung);
    // The mark is cleared once the training is seen running, not when it is posted, so a request
    // that came to nothing leaves the worker marked for another try.
    if (h && h->Typ == HE_TRAINING) {
      cm_RequestSetFieldBits(w.PlayerID, 436, 4, 0, AI_MARK_TRAINING);
      continue;
    }
    if (!idle(w) || !present(w, g)) continue;
    HandlungRequest r;
    ai_InitRequest(&r, HE_TRAINING, holder->PlayerID, g->GebID, 1);
    // The weaker of the two talents is trained: 100 in talent 3 against 120 in talent 2 picks 3. A
    // tie picks 2.
    ai_PutI32(&r, 0, w.Talente[3] < w.Talente[2] ? 3 : 2);
    ai_PutI32(&r, 4, w.PlayerID);
    ai_PutI32(&r, 8, room ? room->ObjID : -1);
    cm_RequestCreateHE(&r);
    // Set along with the request, so that ai_SendWorkersToRest passes over this worker from then
    // on.
    cm_RequestSetFieldBits(w.PlayerID, 456, 4, STATUS_TRAINING, 0);
    --n;
  }
}
