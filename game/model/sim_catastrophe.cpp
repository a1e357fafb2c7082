// The catastrophe scheduler: once a round the driving machine adds a random
// amount to an accumulator and starts a plague, a great fire or a whirlwind
// when it passes the threshold. Its settings are shared through command 86.
#include <cstring>

#include "cm.h"
#include "err.h"
#include "gm.h"
#include "gm_sim_later.h"
#include "he.h"
#include "sim.h"
#include "tb.h"

namespace {
// Decides round by round whether a plague, fire or whirlwind starts. The decision works on a copy
// of the shared settings and sends the result as a command; sim_Catastrophes itself changes only
// when sim_ApplyCatastropheCommand receives it. While a catastrophe runs, nothing accumulates.
enum { HE_GROSS_BRAND = 78, HE_WIRBELSTURM = 80, HE_PEST = 89 };
enum { CAT_PLAGUE = 1, CAT_FIRE = 2, CAT_WIND = 3 };

int action_type(int cat) { return cat == CAT_PLAGUE ? HE_PEST : cat == CAT_FIRE ? HE_GROSS_BRAND : HE_WIRBELSTURM; }

// Without an installed service this is false, so a running catastrophe then counts as over.
bool action_lives(int type) {
  he_ActionView v;
  return gm_Svc.first_action && gm_Svc.first_action(type, &v);
}

int send(const CatastropheSettings& s, uint32_t code) {
  CatastropheCommand c;
  memset(&c, 0, sizeof c);
  c.s = s;
  c.code = code;
  return cm_RequestCatastrophe(&c);
}
}  // namespace

void sim_GetCatastropheSettings(CatastropheSettings* out) {
  if (out) *out = sim_Catastrophes;
}

int sim_SendCatastropheInit(int32_t enabled, float addend, float factor, float threshold) {
  // The zeroed last_type makes the first catastrophe a whirlwind.
  CatastropheSettings s{};
  s.enabled = enabled;
  s.last_round = gm_Now.round;
  s.addend = addend;
  s.factor = factor;
  s.threshold = threshold;
  return send(s, SIM_CAT_INIT);
}

int sim_ApplyCatastropheCommand(const void* cmd40) {
  if (!cmd40) return 0;
  CatastropheCommand c;
  memcpy(&c, cmd40, sizeof c);
  // Enable and disable touch only the flag and keep the accumulator; the other two codes replace
  // all settings.
  switch (c.code) {
    case SIM_CAT_DISABLE: sim_Catastrophes.enabled = 0; return 1;
    case SIM_CAT_ENABLE: sim_Catastrophes.enabled = 1; return 1;
    case SIM_CAT_INIT:
    case SIM_CAT_SET: sim_Catastrophes = c.s; return 1;
    default:
      err_Messagef("sim_ApplyCatastropheCommand(): unknown code 0x%08X", static_cast<unsigned>(c.code));
      return 0;
  }
}

void sim_UpdateCatastrophes() {
  CatastropheSettings s = sim_Catastrophes;
  if (s.enabled != 1) return;
  if (s.running > 0) {
    // The range test comes first because action_type turns any other number into the whirlwind.
    if (s.running <= 3 && action_lives(action_type(s.running))) return;
    s.running = 0;
    s.accumulator = 0;
    send(s, SIM_CAT_SET);
    // The round that notices the end only resets; accumulating resumes with a later call.
    return;
  }
  s.accumulator += sim_DriverFloat() * s.factor + s.addend;
  if (s.accumulator > s.threshold) {
    s.started += 1;
    s.last_round = gm_Now.round;
    int type;
    if (s.last_type <= 0 || s.last_type >= 4) {
      if (s.last_type >= 4) s.last_type = 0;
      type = CAT_WIND;
    } else {
      // The last type has two entries of the sixteen, each other type seven.
      int table[16], n = 0;
      // 2 + 7 + 7 fills the sixteen entries exactly. After a fire, entries 0 to 6 are plague, 7
      // and 8 fire, 9 to 15 whirlwind.
      for (int t = 1; t <= 3; ++t)
        for (int k = 0; k < (t == s.last_type ? 2 : 7); ++k) table[n++] = t;
      type = table[sim_DriverRandom(16)];
    }
    s.running = type;
    HandlungRequest req;
    memset(&req, 0, sizeof req);
    req.Typ = static_cast<uint8_t>(action_type(type));
    req.Owner = gm_StadtHerr;
    req.Target = -1;
    req.Start = gm_Now;
    req.Start.minute = 0;
    req.Start.second = 0;
    int hour = gm_Now.hour, add_h, add_m;
    if (type == CAT_PLAGUE) {
      req.Flags = 2;
      gm_SetI32(req.Daten, 0, sim_DriverRandom(3) * 3);
      bool day = hour >= 7 && hour <= 22;
      // At 23 the seven or more added hours carry the start into the next round's morning, 06:00
      // at the earliest.
      add_h = day ? sim_DriverRandom(4) : 7 + sim_DriverRandom(4);
    } else {
      req.Flags = type == CAT_FIRE ? 1 : 2;
      gm_SetI32(req.Daten, 0, -1);
      gm_SetI32(req.Daten, 17 * 4, 1000);
      add_h = hour >= 23 ? 7 + sim_DriverRandom(4) : sim_DriverRandom(4);
    }
    add_m = sim_DriverRandom(2) * 30;
    gm_AddTime(&req.Start, add_h, add_m, 0);
    for (int32_t& t : req.Teilnehmer) t = -1;
    if (cm_RequestCreateHE(&req) < 0) err_Message("sim_UpdateCatastrophes(): the catastrophe could not be requested");
    s.last_type = s.running;
  }
  // Sent even when nothing started, since the grown accumulator would otherwise be lost with the
  // local copy.
  send(s, SIM_CAT_SET);
}

void sim_RoundCatastrophes(int difficulty) {
  // The first call only sends the settings. The threshold grows with difficulty: 2 gives 10 - 2 *
  // 2.5 = 5, and 4 gives 10.
  if (sim_Catastrophes.enabled == -1)
    sim_SendCatastropheInit(1, 1.0f, 0.5f, 10.0f - (4 - difficulty) * 2.5f);
  else
    sim_UpdateCatastrophes();
}
