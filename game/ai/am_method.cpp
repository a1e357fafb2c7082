// The method table, its definition file and the developer INI, the choice
// of goal and method, the sub-goal evaluation and the execution of a method.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>

#include "ai.h"
#include "am.h"
#include "ai_later.h"
#include "am_buy.h"
#include "am_deeds.h"
#include "am_rows.h"
#include "amt_privuse.h"
#include "cm.h"
#include "cm_queue.h"
#include "err.h"
#include "gm.h"
#include "gs.h"
#include "cm_replay.h"
#include "nt.h"
#include "os.h"
#include "vfs.h"

AiMethod am_Methods[AM_METHODS];

namespace {

const char* const k_desire_names[AI_DESIRES] = {
    "APS",      "UNVERSEHRTHEIT",    "WOHNUNG",    "GELD",       "BERUF",
    "VERGNUEGEN", "ANSEHEN",         "AMT",        "BILDUNG",    "RECHTSCHAFFENHEIT",
    "GEMEINHEIT", "SICHERHEIT",      "FORTPFLANZUNG", "TRAEGHEIT"};

constexpr float kNoScore = -1.0e30f;
constexpr int kStackMax = 61;

int32_t s_stack[kStackMax];
int s_depth = 0;

int plan_empty(int, PlayerRecord*, const void*, uint8_t*, uint8_t*) { return 0; }
int exec_empty(PlayerRecord*, uint8_t*, uint8_t*) { return 0; }
int exec_done(PlayerRecord*, uint8_t*, uint8_t*) { return 1; }

am_Handlers s_handlers[AM_METHODS];
bool s_handlers_set = false;

am_Handlers registered(int id) {
  const am_MethodRow& r = am_MethodRows[id - 1];
  // "@0" does nothing and fails, "@1" does nothing and succeeds; every
  // named handler comes from its method family below.
  am_Handlers h{};
  if (strcmp(r.eval, "default") == 0) h.eval = amt_EvalMethodDefault;
  if (strcmp(r.plan, "@0") == 0) h.plan = plan_empty;
  h.exec = strcmp(r.exec, "@0") == 0 ? exec_empty : strcmp(r.exec, "@1") == 0 ? exec_done : nullptr;
  // The method families built so far.
  if (id == 39) h.plan = am_PlanUseAmt, h.exec = am_ExecUseAmt;
  switch (id) {
    case 11: h.plan = am_PlanObjektKaufen, h.exec = am_ExecObjektKaufen; break;
    case 12: h.plan = am_PlanObjektKaufenMarkt, h.exec = am_ExecObjektKaufenMarkt; break;
    case 14: h.plan = am_PlanRaumKaufen, h.exec = am_ExecRaumKaufen; break;
    case 15: h.plan = am_PlanRepairBuilding, h.exec = am_ExecRepairBuilding; break;
    case 16: h.plan = am_PlanWohnsitzKaufen, h.exec = am_ExecWohnsitzKaufen; break;
    case 17: h.plan = am_PlanWohnsitzBauen, h.exec = am_ExecWohnsitzBauen; break;
    // 18 and 21 only plan: the purchase their sub-search finds runs.
    case 18: h.plan = am_PlanWohnsitzUpgradenCredits; break;
    case 19: h.plan = am_PlanBetriebBauen, h.exec = am_ExecBetriebBauen; break;
    case 21: h.plan = am_PlanBetriebUpgradenCredits; break;
    case 45: h.plan = am_PlanUsePrivs, h.exec = am_ExecUsePrivs; break;
    case 51: h.plan = am_PlanKreditNehmen, h.exec = am_ExecKreditNehmen; break;
    default: break;
  }
  am_BindBuiltHandlers(id, &h);
  return h;
}

void set_handlers_once() {
  if (s_handlers_set) return;
  for (int id = 1; id <= AM_LAST_METHOD; ++id) s_handlers[id] = registered(id);
  s_handlers_set = true;
}

void clear_effects(AiEffect* fx) {
  for (int i = 0; i < AM_EFFECTS; ++i) fx[i] = AiEffect{static_cast<uint8_t>(AI_NO_DESIRE), 0.0f};
}

// Desire ids from outside index the desire table only when they name one.
uint8_t checked_desire(uint8_t d) { return d < AI_DESIRES ? d : static_cast<uint8_t>(AI_NO_DESIRE); }

bool read_effects(const char* ini, const char* section, const char* kind, AiEffect* fx) {
  bool any = false;
  for (int i = 0; i < AM_EFFECTS; ++i) {
    char key[32], value[64];
    snprintf(key, sizeof key, "%sDesire%i", kind, i + 1);
    fx[i] = AiEffect{static_cast<uint8_t>(AI_NO_DESIRE), 0.0f};
    if (!os_GetProfileString(section, key, "", value, sizeof value, ini)) continue;
    int d = amt_GetDesireByName(value);
    fx[i].desire = static_cast<uint8_t>(d < 0 ? AI_NO_DESIRE : d);
    snprintf(key, sizeof key, "%sChange%i", kind, i + 1);
    if (os_GetProfileString(section, key, "0", value, sizeof value, ini)) {
      float c = strtof(value, nullptr);
      fx[i].change = std::isfinite(c) ? c : 0.0f;
    }
    if (fx[i].change != 0.0f) any = true;
  }
  return any;
}

PlayerRecord* person_at(int slot) { return slot >= 0 && slot < GM_PLAYERS ? gm_GetPlayerBySlot(slot) : nullptr; }

struct Choice {
  int goal = 0, method = 0;
  AiMethodParams b1{}, b2{};
};

void clear_head(uint8_t* b) { memset(b, 0, 9); }

// In a network game the person record is shared: the choice reaches it, on
// this machine as on the others, only by its field patch in the order of the
// commands. Until then the method runs from this machine's own copy.
struct OwnChoice {
  bool held = false;
  uint8_t bytes[2 + 2 * AI_PARAMS] = {};  // goal, method, the two blocks
};
OwnChoice s_own[GM_PLAYERS];
static_assert(AI_OFS_METHOD == AI_OFS_GOAL + 1 && AI_OFS_PARAMS1 == AI_OFS_GOAL + 2 &&
              AI_OFS_PARAMS2 == AI_OFS_PARAMS1 + AI_PARAMS);

void send_choice(PlayerRecord* p, const uint8_t* bytes) {
  if (cm_BeginFieldPatch(p, p->PlayerID)) {
    cm_AddFieldSet(1, 2 + 2 * AI_PARAMS, AI_OFS_GOAL, bytes);
    cm_RequestSetFields();
  }
}

// Raises the feud counter of the person while the rival of the turn is its
// rival.
void advance_feud(PlayerRecord* p, int by) {
  if (!g_CurRival || g_CurRival->PlayerID != p->Target) return;
  if (!cm_BeginFieldPatch(p, p->PlayerID)) return;
  uint8_t inc = static_cast<uint8_t>(by);
  cm_AddFieldIncrement(1, 1, AI_OFS_FEUD_COUNTER, &inc);
  cm_RequestAddFields();
}

// Evaluator with divisors chosen by the class match; with only_main the
// effects on other desires count nothing.
int eval_with(float* s, float* l, int slot, PlayerRecord* p, bool only_main, float risk) {
  *s = 0.0f;
  *l = 0.0f;
  if (slot < 1 || slot > AM_LAST_METHOD || !p) return 0;
  const AiMethod& m = am_Methods[slot];
  int main = ai_MainDesire(p);
  // A class byte of 0 counts as the ordinary class 1 (the top-level choice
  // never gets here with it; a sub-search does). The record is not written.
  const uint8_t cls = p->v532 ? p->v532 : 1;
  bool match = (m.ClassMask & cls) != 0;
  float div_main = match ? 40.0f : 50.0f;
  float div_other = only_main ? div_main : match ? 50.0f : 100.0f;
  int result = match ? 1 : 0;
  auto sum = [&](const AiEffect* fx) {
    float total = 0.0f;
    for (int i = 0; i < AM_EFFECTS; ++i) {
      int d = fx[i].desire;
      if (d >= AI_DESIRES) continue;
      if (!match && d == main && fx[i].change > 0.0f) result = 1;
      if (only_main && d != main) continue;
      float div = d == main ? div_main : div_other;
      float v = ai_Value(p, d);
      // A risk below the divisor's half would bring the denominator to 0 or
      // flip its sign (a low SICHERHEIT gain makes it negative): half the
      // divisor is its floor, so scores stay finite and keep their sign.
      if (risk != 0.0f && fx[i].change > 0.0f) total += v * fx[i].change / std::max(div + risk, div * 0.5f);
      else total += fx[i].change / div * v;
    }
    return total;
  };
  *s = sum(m.shortFx);
  *l = sum(m.longFx);
  return result;
}

}  // namespace

// ------------------------------------------------------------ names

int amt_GetDesireByName(const char* text) {
  if (!text) return -1;
  for (int d = 0; d < AI_DESIRES; ++d)
    if (strcasecmp(text, k_desire_names[d]) == 0) return d;
  char trace[96];
  snprintf(trace, sizeof trace, "amt_GetDesireByName(): Unbekanntes Bedürfnis: %s", text);
  (void)trace;
  return -1;
}

const char* amt_GetMethodName(int id) {
  if (id < 1 || id > AM_LAST_METHOD) return "Keine Methode";
  return am_Methods[id].name;
}

const AiMethod* am_GetMethod(int id) {
  if (id < 1 || id > AM_LAST_METHOD || am_Methods[id].id == 0) return nullptr;
  return &am_Methods[id];
}

int am_SetHandlers(int id, am_Handlers h) {
  if (id < 1 || id > AM_LAST_METHOD) return 0;
  am_Methods[id].eval = h.eval;
  am_Methods[id].plan = h.plan;
  am_Methods[id].exec = h.exec;
  return 1;
}
am_Handlers am_GetRegisteredHandlers(int id) {
  set_handlers_once();
  if (id < 1 || id > AM_LAST_METHOD) return am_Handlers{};
  return s_handlers[id];
}

// ------------------------------------------------------------ registration

int am_RegisterMethod(const AiMethod* record, int fromIni, const char* ini_path) {
  if (!record || record->id == 0 || record->id > AM_LAST_METHOD) return 0;
  AiMethod m = *record;
  m.name[AM_NAME - 1] = 0;
  if (fromIni) {
    bool a = read_effects(ini_path, m.name, "Short", m.shortFx);
    bool b = read_effects(ini_path, m.name, "Long", m.longFx);
    if (!a && !b) {
      char trace[96];
      snprintf(trace, sizeof trace, "am_RegisterMethod(): Methode '%s' hat keinerlei Auswirkungen!!!", m.name);
      (void)trace;
    }
    memcpy(m.workFx, m.shortFx, sizeof m.workFx);
  }
  am_Methods[m.id] = m;
  return 1;
}

int am_InitMethods(int fromIni, const char* ini_path) {
  set_handlers_once();
  for (int id = 1; id <= AM_LAST_METHOD; ++id) {
    const am_MethodRow& r = am_MethodRows[id - 1];
    AiMethod m{};
    m.id = static_cast<uint8_t>(r.id);
    snprintf(m.name, sizeof m.name, "%s", r.name);
    m.eval = s_handlers[id].eval;
    m.plan = s_handlers[id].plan;
    m.exec = s_handlers[id].exec;
    m.ClassMask = static_cast<uint16_t>(r.mask);
    clear_effects(m.shortFx);
    clear_effects(m.workFx);
    clear_effects(m.longFx);
    if (!am_RegisterMethod(&m, fromIni, ini_path)) return 0;
  }
  return 1;
}

// One record of the definition file: id, name, four short and four long
// effects of {desire byte, float change}, little-endian, packed.
int am_ReadMethodFile(t_vfs_file* f) {
  if (!f) return 0;
  static uint8_t buf[AM_METHODS * AM_RECORD];
  int got = vfs_fread(buf, 1, sizeof buf, f);
  if (got != static_cast<int>(sizeof buf)) {
    err_Messagef("am_ReadMethodFile(): the method file ends after %i of %i bytes", got < 0 ? 0 : got,
                 static_cast<int>(sizeof buf));
    return 0;
  }
  static AiMethod staged[AM_METHODS];
  memcpy(staged, am_Methods, sizeof staged);
  for (int slot = 0; slot < AM_METHODS; ++slot) {
    const uint8_t* r = buf + slot * AM_RECORD;
    AiMethod& m = staged[slot];
    if (slot == 0) continue;  // the empty slot stays empty
    if (r[0] != slot) {
      err_Messagef("am_ReadMethodFile(): record %i carries method id %u", slot, r[0]);
      return 0;
    }
    m.id = r[0];
    memcpy(m.name, r + 1, AM_NAME);
    m.name[AM_NAME - 1] = 0;
    for (int i = 0; i < 8; ++i) {
      const uint8_t* e = r + 33 + 5 * i;
      float c;
      memcpy(&c, e + 1, 4);
      AiEffect fx{checked_desire(e[0]), std::isfinite(c) ? c : 0.0f};
      if (i < 4) m.shortFx[i] = fx;
      else m.longFx[i - 4] = fx;
    }
    memcpy(m.workFx, m.shortFx, sizeof m.workFx);
  }
  memcpy(am_Methods, staged, sizeof staged);
  return 1;
}

int am_WriteMethodFile(t_vfs_file* f) {
  if (!f) return 0;
  for (int slot = 0; slot < AM_METHODS; ++slot) {
    uint8_t r[AM_RECORD] = {};
    const AiMethod& m = am_Methods[slot];
    if (slot != 0 && m.id) {
      r[0] = m.id;
      memcpy(r + 1, m.name, AM_NAME);
      r[AM_NAME] = 0;
      for (int i = 0; i < 8; ++i) {
        const AiEffect& fx = i < 4 ? m.shortFx[i] : m.longFx[i - 4];
        r[33 + 5 * i] = fx.desire;
        memcpy(r + 34 + 5 * i, &fx.change, 4);
      }
    }
    if (vfs_fwrite(r, 1, AM_RECORD, f) != AM_RECORD) {
      err_Message("am_WriteMethodFile(): a record could not be written");
      return 0;
    }
  }
  return 1;
}

int ai_UseAiIni = 0;

int am_LoadMethods() {
  memset(am_Methods, 0, sizeof am_Methods);
  if (ai_UseAiIni) {
    char ini[1024];
    snprintf(ini, sizeof ini, "%sq4_ai_method.ini", os_ProgramDir());
    if (!am_InitMethods(1, ini)) return 0;
    t_vfs_file* f = vfs_Tfopen("/gamedata/ai/ai_data.dfn", "wbn", vfs_root);
    if (!f) {
      err_Message("am_LoadMethods(): \"/gamedata/ai/ai_data.dfn\" cannot be written");
      return 0;
    }
    int ok = am_WriteMethodFile(f);
    vfs_fclose(f);
    return ok;
  }
  t_vfs_file* f = vfs_Tfopen("/gamedata/ai/ai_data.dfn", "rb", vfs_root);
  if (!f) {
    err_Message("am_LoadMethods(): \"/gamedata/ai/ai_data.dfn\" cannot be opened");
    return 0;
  }
  int ok = am_InitMethods(0, nullptr) && am_ReadMethodFile(f);
  vfs_fclose(f);
  return ok;
}

// ------------------------------------------------------------ the stack

void am_PushMethod(int id) {
  if (s_depth < kStackMax && !am_IsMethodOnStack(id)) s_stack[s_depth++] = id;
}
void am_PopMethod() {
  if (s_depth > 0) --s_depth;
}
int am_IsMethodOnStack(int id) {
  for (int i = 0; i < s_depth; ++i)
    if (s_stack[i] == id) return 1;
  return 0;
}
int am_StackDepth() { return s_depth; }

// ------------------------------------------------------------ evaluators

int amt_EvalMethodDefault(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t*, uint8_t*) {
  return eval_with(s, l, slot, p, false, 0.0f);
}
int amt_EvalMethodMainDesire(float* s, float* l, int slot, PlayerRecord* p, const void*, uint8_t*, uint8_t*) {
  return eval_with(s, l, slot, p, true, 0.0f);
}
int amt_EvalMethodByWealth(float* s, float* l, int slot, PlayerRecord* p, const void* arg, uint8_t*,
                           uint8_t*) {
  // The law's severity weighs the risk; without a law it counts 1.
  float w = 1.0f;
  if (arg) w = static_cast<float>(static_cast<const Gesetz*>(arg)->severity);
  float k = p ? (static_cast<float>(gs_SumSchwere(p->PlayerID)) + w) * (ai_Gain(p, AI_SICHERHEIT) - 2.0f) : 0.0f;
  // Without risk the effects count as in the default evaluator.
  if (k == 0.0f) return eval_with(s, l, slot, p, false, 0.0f);
  return eval_with(s, l, slot, p, false, k);
}

// ------------------------------------------------------------ the choice

int am_ChooseMethod(int slot) {
  PlayerRecord* p = person_at(slot);
  if (!p) return 0;
  float best_s = kNoScore, best_l = kNoScore;
  Choice cs, cl;
  int current = ai_MethodToRun(p);
  for (int i = 1; i <= AM_LAST_METHOD; ++i) {
    AiMethod& m = am_Methods[i];
    if (m.id == 0 || m.id == current || !(m.ClassMask & p->v532) || !m.eval) continue;
    AiMethodParams b1, b2;
    memcpy(b1, ai_Params1(p), sizeof b1);
    memcpy(b2, ai_Params2(p), sizeof b2);
    clear_head(b1);
    clear_head(b2);
    float s = 0.0f, l = 0.0f;
    if (!m.eval(&s, &l, i, p, nullptr, b1, b2)) continue;
    if (!(s >= best_s || l >= best_l)) continue;
    if (!m.plan) continue;
    int run = m.plan(0, p, nullptr, b1, b2);
    if (!run) continue;
    if (s >= best_s) {
      best_s = s;
      cs.goal = m.id;
      cs.method = run;
      memcpy(cs.b1, b1, sizeof b1);
      memcpy(cs.b2, b2, sizeof b2);
    }
    if (l >= best_l) {
      best_l = l;
      cl.goal = m.id;
      cl.method = run;
      memcpy(cl.b1, b1, sizeof b1);
      memcpy(cl.b2, b2, sizeof b2);
    }
  }
  const Choice& c = (best_s != 0.0f && best_s >= best_l) ? cs : cl;
  OwnChoice& own = s_own[p->Slot];
  own.bytes[0] = static_cast<uint8_t>(c.goal);
  own.bytes[1] = static_cast<uint8_t>(c.method);
  memcpy(own.bytes + 2, c.b1, sizeof c.b1);
  memcpy(own.bytes + 2 + AI_PARAMS, c.b2, sizeof c.b2);
  // A game that writes its command log holds the choice as a network game
  // does, so that the game played again from the log is the same game.
  own.held = nt_HasServerSocket() != 0 || cm_CmdLogOn() != 0;
  // Alone, the record is this machine's to write at once.
  if (!own.held) memcpy(p->AiWork + (AI_OFS_GOAL - 304), own.bytes, sizeof own.bytes);
  send_choice(p, own.bytes);
  if (c.method >= 1 && c.method <= AM_LAST_METHOD) ++am_Histogram.chosen[c.method];
  if (c.method) {
    char trace[160];
    snprintf(trace, sizeof trace, "%li:%02li - NPC %.16s <%i> wählt %s um %s zu erreichen",
             static_cast<long>(gm_Now.hour), static_cast<long>(gm_Now.minute), p->FirstName, slot,
             amt_GetMethodName(c.method), amt_GetMethodName(c.goal));
    (void)trace;
  }
  return c.method;
}

int am_EvalSubMethods(int goal, int slot, const void* arg, uint8_t* block1, uint8_t* block2) {
  if (am_IsMethodOnStack(goal)) return 0;
  PlayerRecord* p = person_at(slot);
  if (!p || !block1 || !block2) return 0;
  // A class byte of 0 counts as the ordinary class; it is not written here,
  // since the person record is shared by all machines and this runs on one.
  float best_s = kNoScore, best_l = kNoScore;
  Choice cs, cl;
  // The scores carry over: a method without evaluator is judged by the
  // scores of the one before it.
  float s = 0.0f, l = 0.0f;
  int current = ai_MethodToRun(p);
  for (int i = 1; i <= AM_LAST_METHOD; ++i) {
    AiMethod& m = am_Methods[i];
    if (m.id == 0 || m.id == current || am_IsMethodOnStack(m.id)) continue;
    am_PushMethod(m.id);
    AiMethodParams b1, b2;
    memcpy(b1, block1, sizeof b1);
    memcpy(b2, block2, sizeof b2);
    if (m.eval) m.eval(&s, &l, i, p, arg, b1, b2);
    if ((s >= best_s || l >= best_l) && m.plan) {
      int run = m.plan(goal, p, arg, b1, b2);
      if (run) {
        if (s >= best_s) {
          best_s = s;
          cs.method = run;
          memcpy(cs.b1, b1, sizeof b1);
          memcpy(cs.b2, b2, sizeof b2);
        }
        if (l >= best_l) {
          best_l = l;
          cl.method = run;
          memcpy(cl.b1, b1, sizeof b1);
          memcpy(cl.b2, b2, sizeof b2);
        }
      }
    }
    am_PopMethod();
  }
  const Choice& c = (best_s != 0.0f && best_s >= best_l) ? cs : cl;
  memcpy(block1, c.b1, sizeof c.b1);
  memcpy(block2, c.b2, sizeof c.b2);
  return c.method;
}

int am_ExecuteMethod(int slot) {
  PlayerRecord* p = person_at(slot);
  if (!p) return 0;
  // The choice this machine made and has not yet seen in the record, else
  // the record's.
  OwnChoice& own = s_own[p->Slot];
  uint8_t* work = p->AiWork + (AI_OFS_GOAL - 304);
  uint8_t* chosen = own.held ? own.bytes : work;
  int run = chosen[1], goal = chosen[0];
  AiMethod* m = run >= 1 && run <= AM_LAST_METHOD && am_Methods[run].id ? &am_Methods[run] : nullptr;
  const int32_t posted_before = cm_RequCount;
  uint8_t sent[sizeof own.bytes];
  memcpy(sent, chosen, sizeof sent);
  const bool done = m && m->exec && m->exec(p, chosen + 2, chosen + 2 + AI_PARAMS);
  // What the method noted in its blocks goes to every machine, too, and
  // after the choice's own patch, which would otherwise undo it.
  if (memcmp(sent, chosen, sizeof sent) != 0) send_choice(p, chosen);
  own.held = false;
  if (!done) {
    if (m) ++am_Histogram.failed[run];
    advance_feud(p, 3);
    return 0;
  }
  ++am_Histogram.executed[run];
  if (cm_RequCount == posted_before) ++am_Histogram.silent[run];
  const uint8_t cls = p->v532 ? p->v532 : 1;
  if (goal >= 1 && goal <= AM_LAST_METHOD && !(am_Methods[goal].ClassMask & cls)) ++am_Histogram.outside[run];
  cm_BeginDesireDeltas(p);
  if (goal >= 1 && goal <= AM_LAST_METHOD)
    for (const AiEffect& fx : am_Methods[goal].shortFx)
      if (fx.desire < AI_DESIRES) cm_AddDesireDelta(fx.desire, fx.change * -0.5f);
  for (int i = 0; i < AM_EFFECTS; ++i)
    if (m->shortFx[i].desire < AI_DESIRES && m->workFx[i].desire < AI_DESIRES)
      cm_AddDesireDelta(m->workFx[i].desire, m->workFx[i].change * -0.5f);
  bool same = goal == run;
  cm_AddDesireDelta(AI_TRAEGHEIT, same ? 500.0f : 250.0f);
  advance_feud(p, same ? 2 : 1);
  cm_RequestAddFloats();
  memcpy(m->workFx, m->shortFx, sizeof m->workFx);
  return 1;
}
