// Request builders of the creation, goods and item commands: each fills the
// body of its command and posts it. Id fields that the server fills stay
// zero here; the random seeds of the persons' draws are set here, so every
// machine draws from the same seed and no byte of the body is left unset.
#include <cstring>
#include <initializer_list>

#include "cm.h"
#include "cm_build.h"
#include "err.h"
#include "gm.h"
#include "tb.h"

// Turns call arguments into fixed-layout commands and hands them to cm_PostCommand; no game state
// changes here. A builder starts from a zeroed command carrying its number, writes values at fixed
// byte offsets and returns what the posting returns. Three helpers share the work: post_ids writes
// a run of 32-bit values, post_record copies a ready-made record, post_dummy adds a room and a
// dummy name. The offsets are a contract with the code that reads the command, so a field can't be
// moved on one side alone. Sales, item moves and table joins are tested first, and a refusal there
// returns -1 with nothing posted.
int cm_RequestCreateChr(int playermode, int32_t parent1, int32_t parent2, int age, int32_t home_geb,
                        int beruf, int klasse, int sex) {
  cm_Command c = cm_BlankCommand(11);
  cm_Put8(&c, 20, playermode);
  cm_SetI32(&c, 21, parent1);
  cm_SetI32(&c, 25, parent2);
  cm_Put16(&c, 29, age);
  cm_SetI32(&c, 31, home_geb);
  cm_Put8(&c, 35, beruf);
  cm_Put8(&c, 36, klasse);
  cm_Put8(&c, 37, sex);
  cm_SetI32(&c, 38, own_seed());
  return cm_PostCommand(&c);
}

// The layout is packed without gaps from 20 to 72: the names fill 37..52 and 53..68 and the seed
// follows directly at 69. Widening a name field would therefore overwrite its neighbour. A null
// name leaves its field all zero.
int cm_RequestCreatePlayerChr(int32_t parent1, int32_t parent2, int age, int beruf, int32_t wappen,
                              int sex, int faith, const char* first_name, const char* family_name) {
  cm_Command c = cm_BlankCommand(12);
  cm_SetI32(&c, 20, parent1);
  cm_SetI32(&c, 24, parent2);
  cm_Put16(&c, 28, age);
  cm_Put8(&c, 30, beruf);
  cm_SetI32(&c, 31, wappen);
  cm_Put8(&c, 35, sex);
  cm_Put8(&c, 36, faith);
  cm_PutName(&c, 37, 16, first_name);
  cm_PutName(&c, 53, 16, family_name);
  cm_SetI32(&c, 69, own_seed());
  return cm_PostCommand(&c);
}

int cm_RequestBecomeChr(int32_t old_id, int32_t new_id) {
  cm_Command c = cm_BlankCommand(13);
  cm_SetI32(&c, 16, old_id);
  cm_SetI32(&c, 20, new_id);
  return cm_PostCommand(&c);
}

int cm_RequestRemoveById(int32_t id) {
  cm_Command c = cm_BlankCommand(14);
  cm_SetI32(&c, 16, id);
  return cm_PostCommand(&c);
}

// The fields keep the command's own order, not that of the parameters: currency is one byte at 30,
// before the amount at 31 and the price at 35. Bytes 26..29 are not written and stay zero.
int cm_RequestSellObjekt(int32_t dest, int32_t src, int obj_prot, int32_t menge, int currency,
                         int32_t price) {
  // Goods and money move one way only, and a sale's price stays inside the
  // range of a purse (the executor refuses the same on every machine).
  if (menge <= 0 || price < 0 || static_cast<int64_t>(menge) * price > INT32_MAX) {
    err_Messagef("cm_RequestSellObjekt(): amount %i at price %i refused", menge, price);
    return -1;
  }
  cm_Command c = cm_BlankCommand(17);
  cm_SetI32(&c, 16, dest);
  cm_SetI32(&c, 20, src);
  cm_Put16(&c, 24, obj_prot);
  cm_Put8(&c, 30, currency);
  cm_SetI32(&c, 31, menge);
  cm_SetI32(&c, 35, price);
  return cm_PostCommand(&c);
}

int cm_RequestProduce(int32_t container, int obj_prot, int32_t batches) {
  cm_Command c = cm_BlankCommand(18);
  cm_SetI32(&c, 16, container);
  cm_Put16(&c, 20, obj_prot);
  cm_SetI32(&c, 22, batches);
  return cm_PostCommand(&c);
}

int cm_RequestMoveItem(int32_t dest, int32_t src, int32_t obj_id) {
  // Only a real id is compared with itself: destination 500 with object 500 is refused, while -1
  // and the placeholders -2 to -4 go on to be posted even when both arguments are equal, as they
  // name no existing object yet.
  if (dest == obj_id && dest != -1 && !(dest <= -2 && dest >= -4)) {
    err_Messagef("cm_RequestMoveItem(): object %i cannot go into itself", obj_id);
    return -1;
  }
  cm_Command c = cm_BlankCommand(19);
  cm_SetI32(&c, 16, dest);
  cm_SetI32(&c, 20, src);
  cm_SetI32(&c, 24, obj_id);
  return cm_PostCommand(&c);
}

// The prototype is stored in 16 bits, so only its low half travels.
int cm_RequestRemoveItemType(int32_t container, int obj_prot) {
  cm_Command c = cm_BlankCommand(20);
  cm_SetI32(&c, 16, container);
  cm_Put16(&c, 20, obj_prot);
  return cm_PostCommand(&c);
}

int cm_RequestRemoveListEntry(int32_t holder, int32_t inner_obj, int32_t obj_id) {
  cm_Command c = cm_BlankCommand(43);
  cm_SetI32(&c, 16, holder);
  cm_SetI32(&c, 20, inner_obj);
  cm_SetI32(&c, 24, obj_id);
  return cm_PostCommand(&c);
}

// Splits packed_b over two fields: 0x00051234 puts 0x1234 at 28 and 5 at 30. Bits 24..31 are
// dropped. The body begins at 20, and 16..19 stay zero.
int cm_RequestCreateGottesdienstObjekt(int32_t geb_id, int32_t value_a, int32_t packed_b) {
  cm_Command c = cm_BlankCommand(45);
  cm_SetI32(&c, 20, geb_id);
  cm_SetI32(&c, 24, value_a);
  cm_Put16(&c, 28, packed_b & 0xFFFF);
  cm_Put8(&c, 30, (packed_b >> 16) & 0xFF);
  return cm_PostCommand(&c);
}

int cm_RequestRemoveItem(int32_t obj_id) {
  cm_Command c = cm_BlankCommand(74);
  cm_SetI32(&c, 16, obj_id);
  return cm_PostCommand(&c);
}

int cm_RequestRemoveChrObjekt(int32_t player_id) {
  cm_Command c = cm_BlankCommand(87);
  cm_SetI32(&c, 16, player_id);
  return cm_PostCommand(&c);
}

// The report must hold at least 28 readable bytes, which land at 24..51. With a null pointer the
// command is still posted, with those bytes zero.
int cm_RequestSetSpionageInfo(int32_t geb_id, const uint8_t* report28) {
  cm_Command c = cm_BlankCommand(94);
  cm_SetI32(&c, 20, geb_id);
  if (report28) memcpy(cm_Bytes(&c) + 24, report28, 28);
  return cm_PostCommand(&c);
}

// ------------------------------------------------ persons, crimes, offices

namespace {
// The order of the list is the layout: the first value lands at 16, the next at 20 and so on, so
// {player_id, cause} puts the cause at 20. Swapping two arguments in a caller compiles but changes
// the message. The count is not checked; the callers here pass at most four values, ending at byte
// 31.
int post_ids(int id, std::initializer_list<int32_t> values) {
  cm_Command c = cm_BlankCommand(id);
  int at = 16;
  for (int32_t v : values) cm_SetI32(&c, at, v), at += 4;
  return cm_PostCommand(&c);
}
// Copies n bytes as they lie in memory, so the caller's record must already have the command's
// packed layout and be at least n bytes long; the void pointer lets the compiler check neither. A
// null record is not refused: the command goes out with a zero body.
int post_record(int id, const void* rec, int n) {
  cm_Command c = cm_BlankCommand(id);
  if (rec) memcpy(cm_Bytes(&c) + 16, rec, static_cast<size_t>(n));
  return cm_PostCommand(&c);
}
}  // namespace

int cm_RequestReleaseChr(int32_t player_id, int32_t cause) { return post_ids(33, {player_id, cause}); }
int cm_RequestCloseStraftat(int32_t st_id, int32_t force) { return post_ids(35, {st_id, force}); }
int cm_RequestAddBeweis(int32_t st_id, int32_t holder) { return post_ids(36, {st_id, holder}); }
int cm_RequestRemoveBeweis(int32_t st_id, int32_t holder, int32_t extra) {
  return post_ids(37, {st_id, holder, extra});
}
int cm_RequestSetStraftatState(int32_t a, int32_t b, int32_t c, int32_t d) { return post_ids(60, {a, b, c, d}); }
int cm_RequestAmtsbewerbung(const void* rec7) { return post_record(68, rec7, 7); }
int cm_RequestSetAmt(const void* rec15) { return post_record(69, rec15, 15); }
int cm_RequestSetGesetz(const void* rec9) { return post_record(70, rec9, 9); }
int cm_RequestSwapAemter(const void* rec10) { return post_record(92, rec10, 10); }
int cm_RequestChangePlayerHe(int32_t player_id, int32_t value, int32_t extra) {
  return post_ids(71, {player_id, value, extra});
}
// Written by hand because the value is a single byte at 20; post_ids would store four. Only the
// low 8 bits of beruf are kept.
int cm_RequestSetBeruf(int32_t player_id, int beruf) {
  cm_Command c = cm_BlankCommand(72);
  cm_SetI32(&c, 16, player_id);
  cm_Put8(&c, 20, beruf);
  return cm_PostCommand(&c);
}
// The fields are of mixed width and unaligned: bytes 21 and 22 stay zero before the building id at
// 23, and the name takes 39..54, at most 15 characters and its zero.
int cm_RequestCreateVisitor(int playermode, int32_t geb_id, int32_t room_obj, int beruf, int klasse,
                            int item_prot, const char* name) {
  cm_Command c = cm_BlankCommand(73);
  cm_Put8(&c, 20, playermode);
  cm_SetI32(&c, 23, geb_id);
  cm_SetI32(&c, 27, room_obj);
  cm_Put8(&c, 31, beruf);
  cm_Put8(&c, 32, klasse);
  cm_Put16(&c, 33, item_prot);
  // The seed every machine draws the visitor's traits from; drawn from this
  // machine's own generator, which the lockstep sequence never sees.
  cm_SetI32(&c, 35, own_seed());
  cm_PutName(&c, 39, 16, name);
  return cm_PostCommand(&c);
}
int cm_RequestAddActionPoints(int32_t player_id, int32_t delta) { return post_ids(90, {player_id, delta}); }
int cm_RequestAddJailTime(int32_t player_id, int32_t delta, int32_t keep_title) {
  return post_ids(91, {player_id, delta, keep_title});
}
int cm_RequestAddTalent(int32_t player_id, int32_t index, int32_t delta) {
  return post_ids(93, {player_id, index, delta});
}

// ----------------------------------------------------- buildings and town

int cm_RequestSetPlant(int32_t geb_id, int x, int y, int type, int keep_id, int32_t plant_id) {
  cm_Command c = cm_BlankCommand(44);
  cm_SetI32(&c, 20, geb_id);
  cm_Put8(&c, 24, x);
  cm_Put8(&c, 25, y);
  cm_Put16(&c, 26, type);
  cm_Put8(&c, 28, keep_id);
  cm_SetI32(&c, 29, plant_id);
  return cm_PostCommand(&c);
}
int cm_RequestSetGebUpgrade(int32_t geb_id) { return post_ids(58, {geb_id}); }
int cm_RequestSimState(const void* state58) { return post_record(65, state58, 58); }
int cm_RequestStartSmoke(int32_t geb_id) { return post_ids(66, {geb_id}); }
int cm_RequestUpdateTalentDeko(int32_t player_id) { return post_ids(67, {player_id}); }
int cm_RequestCreateGeb(int32_t owner_id, int prot, const float pos[3], const float rot[3]) {
  cm_Command c = cm_BlankCommand(76);
  cm_SetI32(&c, 16, owner_id);
  cm_Put8(&c, 24, prot);
  if (pos) memcpy(cm_Bytes(&c) + 25, pos, 12);
  if (rot) memcpy(cm_Bytes(&c) + 41, rot, 12);
  return cm_PostCommand(&c);
}
int cm_RequestDunkleEcke(const void* rec20) { return post_record(83, rec20, 20); }
// Unlike the other record builders this one refuses null, because it reads the first two fields,
// code and person, before posting. They are fetched with memcpy since the record comes as an
// untyped pointer that need not be aligned.
int cm_RequestJoinLeave(const void* rec12) {
  if (!rec12) return -1;
  int32_t code, who;
  memcpy(&code, rec12, 4);
  memcpy(&who, static_cast<const uint8_t*>(rec12) + 4, 4);
  // Only a join needs an existing person; other codes are posted without this test. Placeholders
  // pass because the person they stand for may be created earlier in the same group and can't be
  // looked up yet.
  if (code == 0x6A6F696E && !(who <= -2 && who >= -4) && !gm_GetPlayerById(who)) {  // 'join'
    err_Messagef("cm_RequestJoinLeave(): person %i does not exist", who);
    return -1;
  }
  return post_record(84, rec12, 12);
}
int cm_RequestCatastrophe(const void* cmd40) { return post_record(86, cmd40, 40); }

// ------------------------------------------- cutscenes, combat and figures

int cm_RequestSendCutInfo(int32_t player_id, int32_t cut_id) { return post_ids(38, {player_id, cut_id}); }
int cm_RequestLeaveCutscene(int32_t cut_id, int32_t player_id) { return post_ids(42, {cut_id, player_id}); }
int cm_RequestCombatDamage(int32_t unit, int32_t damage, int32_t state) {
  return post_ids(82, {unit, damage, state});
}
int cm_RequestEndCutscene(int32_t cut_id) { return post_ids(88, {cut_id}); }
int cm_RequestCutsceneReady(const void* rec68) { return post_record(89, rec68, 68); }
int cm_RequestSetCutMasterIds(int32_t cut_id, int32_t player_id) { return post_ids(95, {cut_id, player_id}); }
// The 128 bytes are copied as they stand; no terminating zero is added here, unlike the name
// fields written with cm_PutName.
int cm_RequestChatMessage(const void* rec128) { return post_record(75, rec128, 128); }

int cm_RequestChrWalk(int32_t player_id, int32_t a, int32_t b, int32_t c) {
  return post_ids(46, {player_id, a, b, c});
}

namespace {
// The dummy name fills 28..59, so 31 characters fit with the zero. A null name gives an empty
// field.
int post_dummy(int id, int32_t player_id, int32_t geb_id, int32_t room, const char* dummy) {
  cm_Command c = cm_BlankCommand(id);
  cm_SetI32(&c, 16, player_id);
  cm_SetI32(&c, 20, geb_id);
  cm_SetI32(&c, 24, room);
  cm_PutName(&c, 28, 32, dummy);
  return cm_PostCommand(&c);
}
}  // namespace

int cm_RequestChrWalkToDummy(int32_t player_id, int32_t geb_id, int32_t room, const char* dummy) {
  return post_dummy(47, player_id, geb_id, room, dummy);
}
int cm_RequestChrMoveToUniverse(int32_t player_id, int32_t geb_id, int32_t room, const char* dummy) {
  // A name that does not fit is replaced by an empty one rather than cut, since a shortened name
  // could denote a different dummy. With 40 characters command 48 carries no name, while command
  // 47 carries the first 31. The request is posted either way.
  if (dummy && strlen(dummy) > 31) {
    err_Message("cm_RequestChrMoveToUniverse(): dummyname is too long...");
    dummy = "";
  }
  return post_dummy(48, player_id, geb_id, room, dummy);
}
int cm_RequestChrStandUp(int32_t player_id) { return post_ids(49, {player_id}); }
int cm_RequestChrFade(int32_t player_id, int32_t show) { return post_ids(51, {player_id, show}); }
int cm_RequestChrWalkInto(int32_t player_id, int32_t geb_id, int32_t room) {
  return post_ids(52, {player_id, geb_id, room});
}
int cm_RequestChrUseGate(int32_t player_id, int32_t geb_id, int32_t room) {
  return post_ids(54, {player_id, geb_id, room});
}
// The motion name fills 20..67, at most 47 characters, and the loop count sits right behind it at
// 68. That count is one byte, so values outside 0..255 wrap.
int cm_RequestChrPlayAnim(int32_t player_id, const char* motion, int loops) {
  cm_Command c = cm_BlankCommand(55);
  cm_SetI32(&c, 16, player_id);
  cm_PutName(&c, 20, 48, motion);
  cm_Put8(&c, 68, loops);
  return cm_PostCommand(&c);
}
int cm_RequestChangeChrModel(int32_t player_id, const char* model) {
  cm_Command c = cm_BlankCommand(62);
  cm_SetI32(&c, 16, player_id);
  cm_PutName(&c, 20, 32, model);
  return cm_PostCommand(&c);
}
int cm_RequestStopChrScript(int32_t player_id) { return post_ids(77, {player_id}); }
// The figure is addressed by name instead of by PlayerID, so the body opens with text: 23
// characters fit at 16..39, and 15 fit for follow at 48..63. Longer names are cut, and a null
// follow leaves its field empty.
int cm_RequestChrWalkEx(const char* figure, int32_t a, int32_t b, const char* follow) {
  cm_Command c = cm_BlankCommand(78);
  cm_PutName(&c, 16, 24, figure);
  cm_SetI32(&c, 40, a);
  cm_SetI32(&c, 44, b);
  cm_PutName(&c, 48, 16, follow);
  return cm_PostCommand(&c);
}
