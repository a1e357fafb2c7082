// Offices: applying the office commands and the office types.
#pragma once

#include <cstdint>

struct PlayerRecord;

// Apply an application (7 bytes), an office command (15 bytes), an office
// swap (10 bytes); non-zero on success.
int amt_ApplyApplication(const void* rec7);
int amt_ExecOfficeCommand(const void* rec15);
int amt_CheckSwapOffices(const void* rec10);
// The person leaves its office, keeping its title when asked; non-zero on
// success.
int amt_LeaveOffice(PlayerRecord* p, int keep_title);

// What the model reads of an office type.
struct amt_OfficeType {
  uint8_t id;
  uint8_t group;     // 1..7
  uint8_t level;     // 1..9
  uint8_t pay;
  float prestige;
};
// Copies the type of an office code; 0 for no office or when unknown.
int amt_GetOfficeTypeInfo(int code, amt_OfficeType* out);
// Whether the craft hall of a profession group stands finished.
bool amt_HasZunfthaus(int group);
