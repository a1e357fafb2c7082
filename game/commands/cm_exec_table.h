// Inside the command layer: how its source files wire the executor table.
#pragma once

#include "cm_queue.h"
#include "gm.h"

// Fills the executors and checks of the field commands (22 to 26).
void cm_RegisterFieldCommands();
// Fills the executors and checks of the model commands built so far.
void cm_RegisterModelCommands();
// Fills the group checks of the office, tavern and cutscene commands.
void cm_RegisterGroupChecks();
// Fills the executors of the item commands (14, 19, 20, 21, 43, 45, 74).
void cm_RegisterGoodsCommands();
// Fills the executors of the person, trade, production, market and
// espionage commands (11, 12, 13, 17, 18, 63, 64, 87, 94).
void cm_RegisterTradeCommands();
// Fills the executors of the action, clock, end, chat and system message
// commands (28, 29, 30, 31, 32, 75).
void cm_RegisterClockCommands();
// The purse ledger of a group check: cleared when a group's checks begin;
// a payment passes when the purse, less what earlier members of the group
// take and plus what they give, still holds the amount, and is then booked.
void cm_GroupCheckBegin();
bool cm_PurseCheckTake(gm_List purse, int town, int64_t amount);
// A payment into a purse passes when the purse, with what earlier members
// give it, still holds the amount more inside a quantity's range; it is then booked.
bool cm_PurseCheckGive(gm_List purse, int town, int64_t amount);
// The list a holder id names (a building's contents, an object's children,
// a person's inventory); head null for an unknown id.
gm_List cm_HolderList(int32_t id);
// Whether the object of a prototype that a payment or delivery into the
// list would grow (its first one; a new one when there is none) can take
// amount more without passing the range of its quantity. extra: units a
// new object gets besides (a container's reserve unit).
bool cm_QuantityHasRoom(gm_List list, int prot, int64_t amount, int extra);
// The same for the coins of a town's currency in a holder's purse.
bool cm_PurseHasRoom(gm_List purse, int town, int64_t amount);
// Fills the executors of the person, opinion, crime and office commands.
void cm_RegisterPersonCommands();
// Fills the executors of the building and town commands.
void cm_RegisterBuildingCommands();
// Fills the executors of the cutscene and combat commands.
void cm_RegisterCutsceneCommands();
// Fills the executors of the figure commands.
void cm_RegisterFigureCommands();
void cm_InitExecTable();
// The candidate object groups of a building prototype's scene object, in the
// order they are tried ("gb_" and the name in upper case, then its variants
// A, B, C); their count, 0 for an unknown prototype.
int cm_GebaeudeGroupNames(int prot, char names[4][96]);
// Whether a pose sent by another machine lies more than 8 units from the
// local one, so that the local figure is brought to it.
bool cm_PoseDiffers(const float local[3], const float sent[3]);
// Lets the next network failure be reported to the session again.
void cm_ClearFailureReport();
// Cuts the pending payload into continuation records behind a command.
int cm_SplitAttachment(cm_Command* cmd);
// 1 when every continuation record of the command is queued, 0 when some
// are missing, -1 when the payload is malformed.
int cm_ChunksComplete(const cm_Command* cmd);
// Runs one command of the execution pass: its request state failed until the
// executor says otherwise, the counter checked; a malformed one (its payload
// did not join) goes no further.
void cm_ExecOne(cm_Command* cmd, int malformed);
// The same with the state it reports to (null: none).
void cm_ExecOneWith(cm_Command* cmd, int malformed, cm_RequestState* st);
// A replay learns of each record this machine queues to send (its slot).
void cm_ReplayNotePost(int slot);
// The command log's writer, called by the execution pass (nothing while no
// log is written): a pass of this depth begins, a command runs (its joined
// payload is cm_RecvBuffer), the pass ends.
void cm_LogPassBegin(int depth);
void cm_LogCommand(const cm_Command* cmd, int malformed);
void cm_LogPassEnd(int depth);

// Whether an id is one of the placeholders -2, -3, -4. A group check leaves
// them alone: the entity they name may be created by an earlier member of
// the same group, which the check cannot see yet; the executor resolves
// them when that member has run, and tests the entity then.
inline bool cm_IsPlaceholder(int32_t id) { return id <= -2 && id >= -4; }

// The record a target id names: its address, size and kind (GM_FOUND_*);
// null for an unknown id.
unsigned char* cm_TargetRecord(int32_t id, int* size, int* kind);
// Whether bytes [offset, offset + bytes) lie inside a record of this kind and
// touch none of its handle fields (table indices, links, scene handles).
bool cm_FieldWritable(int kind, int offset, int bytes);
