// Offices: the 37 seats of the town, the 35 office types, the queries over
// them, the applications and the three office commands through which every
// seat change is made on all machines.
#pragma once

#include <cstddef>
#include <cstdint>

struct PlayerRecord;

// Apply an application (7 bytes), an office command (15 bytes), an office
// swap (10 bytes); non-zero on success.
int amt_ApplyApplication(const void* rec7);
int amt_ExecOfficeCommand(const void* rec15);
int amt_CheckSwapOffices(const void* rec10);
// The person leaves its offices when lose_office is set; its application
// and its motions lapse in any case. Non-zero on success.
int amt_LeaveOffice(PlayerRecord* p, int lose_office);

// One office type.
struct amt_OfficeType {
  uint8_t id;
  uint8_t group;     // 1..7
  uint8_t level;     // 1..9
  uint8_t pay;
  int32_t twin;      // 1 for the entry offices with two seats
  float prestige;    // standing weight in the sympathy between persons
};
enum { AMT_TYPES = 35, AMT_SEATS = 37, AMT_COUNCIL = 30, AMT_MAX_APPLICANTS = 4, AMT_NO_SEAT = 255 };
// Copies the type of an office code; 0 for no office or when unknown (row
// 0 is copied then).
int amt_GetOfficeTypeInfo(int code, amt_OfficeType* out);
int amt_GetOfficeGroup(int type);
int amt_GetOfficeLevel(int type);

#pragma pack(push, 1)
struct OfficeSlot {
  uint8_t index;       // 0..36
  int32_t holder;      // person id, -1 vacant
  uint8_t type;
  int32_t applicants;  // 0..4
  uint8_t state;       // 0 unset, 1 held, 2 deposition moved, 3 open, 4 vacant not yet open
  int32_t accuser;     // -1 none
};
// Command bodies behind the 16-byte command head.
struct amt_ApplyBody {
  int32_t applicant;
  uint8_t seat1, seat2, type;
};
struct amt_SetBody {
  uint8_t seat;
  int32_t holder;
  uint8_t state;
  uint8_t test;  // 255 no test
  int32_t accuser;
};
struct amt_SwapBody {
  int32_t payer;
  uint8_t seatA, seatB;
  int32_t price;
};
#pragma pack(pop)
static_assert(sizeof(OfficeSlot) == 15);
static_assert(offsetof(OfficeSlot, holder) == 1);
static_assert(offsetof(OfficeSlot, type) == 5);
static_assert(offsetof(OfficeSlot, applicants) == 6);
static_assert(offsetof(OfficeSlot, state) == 10);
static_assert(offsetof(OfficeSlot, accuser) == 11);
static_assert(sizeof(amt_ApplyBody) == 7);
static_assert(sizeof(amt_SetBody) == 11);
static_assert(offsetof(amt_SetBody, accuser) == 7);
static_assert(sizeof(amt_SwapBody) == 10);
static_assert(offsetof(amt_SwapBody, price) == 6);

enum { AMT_FREE = 0, AMT_HELD = 1, AMT_MOVED = 2, AMT_OPEN = 3, AMT_CLOSED = 4 };

extern OfficeSlot amt_Slots[AMT_SEATS];
extern const float amt_CareerMatrix[7][7];

// A new game: every seat empty, the types fixed.
void amt_InitAemter();
// The office type of seat k (fixed for the whole game); 0 for no seat.
int amt_SeatType(int k);

int amt_GetSlot(int index, OfficeSlot* out);
int amt_GetSlotByType(int type, OfficeSlot* out);
PlayerRecord* amt_GetHolderOfType(int type);
int amt_GetOfficeOf(const PlayerRecord* p, amt_OfficeType* type_out, OfficeSlot* seat_out);
int amt_GetRankFactor(const PlayerRecord* p, int type, float* out);
int amt_MayActOn(const PlayerRecord* p, int type);
int amt_ListSlotsByGroup(int group, int max, OfficeSlot* out);
int amt_ListHeldSlotsByGroup(int group, int max, OfficeSlot* out);
int amt_ListOrvekSlots(int include_vacant, int max, OfficeSlot* out);
int amt_HasOrvekMasters();
int amt_ListActableColleagues(int type, int max, PlayerRecord** out);
int amt_ListLowerOffices(const PlayerRecord* p, int max, uint8_t* out);
struct amt_OpenOffice {
  uint8_t type;
  float factor;
  uint8_t level;
};
int amt_ListOpenOffices(const PlayerRecord* p, int max, amt_OpenOffice* out);
int amt_ListOpenOfficesCount(const PlayerRecord* p, int max, amt_OpenOffice* out, int* full);

int amt_Amtsbewerbung(PlayerRecord* p, int type);
int amt_RequestAmt(int seat, const PlayerRecord* holder, const PlayerRecord* accuser, int state, int test);
int amt_RequestVacate(int seat);
int amt_RequestVacateByType(int type);
int amt_RequestOfficeChange(int seat, const PlayerRecord* p, int test);
int amt_RequestResign(const PlayerRecord* accused, const PlayerRecord* accuser);
int amt_RequestSwapOffices(const PlayerRecord* payer, const PlayerRecord* a, const PlayerRecord* b);

// A person dies or leaves the game; 1 when a seat's holder or applicants
// changed.
int amt_RemoveFromOffices(PlayerRecord* p);

// The sender stamp of the round master's commands in a network game (the
// machine the server made the driver); -1 while it is not known. Command 69
// skips its checks only for commands of that sender, or in a local game.
extern int amt_DriverSender;
// Whether the craft hall of a profession group stands finished.
bool amt_HasZunfthaus(int group);
