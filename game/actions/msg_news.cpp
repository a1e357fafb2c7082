// News messages. The random choices draw RandomInt on the machine that runs
// the event; the boxes reach the addressee's machine as command 28.
#include "msg.h"

#include <cstdio>

#include "gm.h"
#include "gs.h"
#include "he_msgbox.h"
#include "he_pool.h"
#include "io.h"
#include "tb.h"

// Turns game events into message boxes for human players. A msg_ function clears msg_LastPosted,
// checks that there is a human to tell, formats a numbered text into the shared he_MsgBuffer with
// fill, and hands it over with send, which counts the boxes that were accepted. Because the buffer
// is shared, a text has to be sent before the next fill. Returned is the box number from
// he_MessageBox, or -1 when nobody was to be told.
int msg_LastPosted;

namespace {

enum { KIND_LOCAL_HUMAN = 6, KIND_REMOTE_HUMAN = 7, LAST_OLD_ROUND = 116 };

bool human(const PlayerRecord* p) { return p && (p->Kind == KIND_LOCAL_HUMAN || p->Kind == KIND_REMOTE_HUMAN); }

// Posts the shared buffer to one person when that person is a human player.
int send(const PlayerRecord* to, int flags = 0, int icon_add = 0, const char* voice = nullptr) {
  // Null and computer-run persons end here with -1 and leave the count alone, so callers may pass
  // a person they have not tested.
  if (!human(to)) return -1;
  int s = he_MessageBox(to->PlayerID, -1, he_MsgBuffer, flags, he_MessageIcon + icon_add, voice);
  if (s >= 0) ++msg_LastPosted;
  return s;
}

// A text that is missing leaves the buffer empty, never the last message.
template <class... A>
void fill(int text, A... a) {
  he_MsgBuffer[0] = 0;
  io_TextToBuffer(he_MsgBuffer, text, a...);
}

// A missing person becomes -2, so a text can be formatted without a null check at each call.
int slot_of(const PlayerRecord* p) { return p ? p->Slot : -2; }

// The three phrasings per sex: base + r, three lower for a man (sex 0).
int by_sex(int female_base, int r, const PlayerRecord* p) { return female_base + r - (p && p->Sex == 0 ? 3 : 0); }

// The name comes through a callback in io_Game; while none is set, the text gets an empty name.
const char* town_name() { return io_Game.town_name ? io_Game.town_name() : ""; }

}  // namespace

// The text's last argument is itself a text number: 7322 for Faith 0 in any round, otherwise 7323
// up to round 116 and 7324 from 117 on. Note that b is passed before a.
int msg_AblassNachricht(const PlayerRecord* person, const PlayerRecord* addressee, const char* item, int32_t a,
                        int32_t b) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  int variant = addressee->Faith == 0 ? 7322 : gm_Now.round <= LAST_OLD_ROUND ? 7323 : 7324;
  fill(7321, slot_of(person), item ? item : "", b, a, variant);
  return send(addressee);
}

int msg_BeichteNachricht(const PlayerRecord* person, const PlayerRecord* addressee, const char* item) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  fill(7325, slot_of(person), item ? item : "");
  return send(addressee);
}

int msg_Text7327(int slot, const PlayerRecord* addressee, const char* text, int32_t a) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  fill(7327, slot, text ? text : "", a);
  return send(addressee);
}

int msg_Text7326(int slot, const PlayerRecord* addressee) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  fill(7326, slot);
  return send(addressee);
}

int msg_Text7328(const PlayerRecord* addressee) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  fill(7328);
  return send(addressee);
}

int msg_Text7329(const PlayerRecord* addressee) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  fill(7329);
  return send(addressee);
}

// Up to two boxes go out, the target's first. The author's result replaces the target's when the
// author is human, so msg_LastPosted is the way to learn how many were posted.
int msg_PamphletAbgewehrtNachricht(const PlayerRecord* target, const PlayerRecord* author) {
  msg_LastPosted = 0;
  int s = -1;
  if (human(target)) {
    fill(7330);
    s = send(target);
  }
  if (human(author)) {
    fill(7331, slot_of(target));
    s = send(author);
  }
  return s;
}

int msg_Text7332(const PlayerRecord* a, const PlayerRecord* b, const char* item) {
  msg_LastPosted = 0;
  if (!a || !b) return -1;
  int s = -1;
  if (human(b)) {
    fill(7332, slot_of(a), item ? item : "");
    s = send(b);
  }
  // Bystanders: human players other than a and b get the third-person text 7333, with 7334 or 7335
  // chosen by a's sex. The return value is that of the last attempt.
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || !human(&p) || &p == a || &p == b) continue;
    fill(7333, item ? item : "", slot_of(a), a->Sex == 0 ? 7334 : 7335, slot_of(b));
    s = send(&p);
  }
  return s;
}

int msg_Text3962(const PlayerRecord* a, const PlayerRecord* addressee) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  // Drawn after the human check, so a refused call uses up no random numbers. With r = 1 a woman
  // gets 3967 and a man 3964; s picks 3969 to 3971.
  int r = RandomInt(3), s = RandomInt(3);
  fill(3962, slot_of(a), by_sex(3966, r, addressee), slot_of(addressee), 3969 + s,
                  town_name());
  return send(addressee, HE_MB_BIG);
}

// Formats in two steps: one of three phrases from local_base is built first and then inserted as a
// string into the main text. The phrase needs its own buffer because fill empties the shared one
// before formatting.
static int courtly(const PlayerRecord* a, const PlayerRecord* addressee, int local_base, int text, int female) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  char local[256];
  io_TextToBuffer(local, local_base + RandomInt(3), slot_of(a));
  int r = RandomInt(3);
  fill(text, slot_of(a), by_sex(female, r, addressee), slot_of(addressee), local);
  return send(addressee, HE_MB_BIG);
}

int msg_Text3972(const PlayerRecord* a, const PlayerRecord* addressee) { return courtly(a, addressee, 3979, 3972, 3976); }
int msg_Text3982(const PlayerRecord* a, const PlayerRecord* addressee) { return courtly(a, addressee, 3989, 3982, 3986); }

int msg_Text7336(int slot, const char* text) {
  msg_LastPosted = 0;
  const PlayerRecord* me = he_CurrentPlayer();
  // The local player gets no news about their own slot.
  if (!me || slot == me->Slot) return -1;
  fill(7336, slot, text ? text : "");
  return send(me);
}

int msg_StraftatNachricht(int32_t addressee_id, int32_t st_id) {
  msg_LastPosted = 0;
  const PlayerRecord* to = gm_GetPlayerById(addressee_id);
  const Straftat* s = gs_FindStraftat(st_id);
  if (!human(to) || !s) return -1;
  // If the offender can no longer be found, the box is still sent, with slot -2 in the text.
  fill(7337, slot_of(gm_GetPlayerById(s->offender)));
  return send(to, 0, 0, "_NACHRICHTEN_HS_46");
}

int msg_PestAusbruch() {
  msg_LastPosted = 0;
  // One draw serves all recipients and ties voice to text: v = 2 gives the voice ending in 02 and
  // text 7340.
  int v = RandomInt(3);
  char voice[40];
  snprintf(voice, sizeof voice, "_KATASTROPHE_PEST_HS_0%i", v);
  int s = -1;
  for (const PlayerRecord& p : gm_Players) {
    if (p.Slot == GM_NO_SLOT || !human(&p)) continue;
    fill(7338 + v);
    int r = send(&p, 0, 1, voice);
    // Keeps the last successful box, so a later failure does not hide an earlier success.
    if (r >= 0) s = r;
  }
  return s;
}

int msg_PestNachricht(const PlayerRecord* addressee, int) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  int v = RandomInt(2);
  char voice[40];
  // Continues the outbreak's voice numbering: v = 1 gives the ending 04 and text 7342.
  snprintf(voice, sizeof voice, "_KATASTROPHE_PEST_HS_0%i", v + 3);
  fill(7341 + v);
  return send(addressee, 0, 1, voice);
}

int msg_PestEnde() {
  msg_LastPosted = 0;
  int v = RandomInt(2);
  char voice[40];
  snprintf(voice, sizeof voice, "_KATASTROPHE_PEST_HS_%i", v + 18);
  int s = -1;
  for (const PlayerRecord& p : gm_Players) {
    // Unlike the outbreak, this goes to local humans alone; remote ones are passed over.
    if (p.Slot == GM_NO_SLOT || p.Kind != KIND_LOCAL_HUMAN) continue;
    fill(7344 + v);
    int r = send(&p, 0, 1, voice);
    if (r >= 0) s = r;
  }
  return s;
}

// Posts one box at most. A local y is told first, then a local z, each reading about x and the
// other one. If x alone is local nothing is posted, and with none of them local the current player
// gets the neutral text 6614 naming all three.
int msg_AmtTauschNachricht(const PlayerRecord* x, const PlayerRecord* y, const PlayerRecord* z) {
  msg_LastPosted = 0;
  if (y && y->Kind == KIND_LOCAL_HUMAN) {
    fill(6613, slot_of(x), slot_of(z));
    return send(y);
  }
  if (z && z->Kind == KIND_LOCAL_HUMAN) {
    fill(6613, slot_of(x), slot_of(y));
    return send(z);
  }
  if (x && x->Kind == KIND_LOCAL_HUMAN) return -1;
  fill(6614, slot_of(x), slot_of(y), slot_of(z));
  return send(he_CurrentPlayer());
}

int msg_BeweisVerfallenNachricht(const PlayerRecord* addressee, int slot) {
  msg_LastPosted = 0;
  if (!human(addressee)) return -1;
  fill(4963, slot);
  return send(addressee);
}
