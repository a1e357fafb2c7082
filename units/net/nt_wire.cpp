// The length rule of command records and the message assembler shared by
// the client transport and the server.
#include <cstring>
#include <initializer_list>

#include "nt.h"
#include "pnet.h"

namespace {
struct LengthTable {
  uint8_t len[256];
  constexpr LengthTable() : len() {
    for (auto& l : len) l = NT_MAX_MESSAGE;
    auto set = [this](std::initializer_list<int> ids, int v) {
      for (int id : ids) len[id] = static_cast<uint8_t>(v);
    };
    set({3, 8, 28, 40, 49, 59, 66, 67, 74, 77, 87, 88}, 20);
    set({4}, 17);
    set({10}, 80);
    set({11}, 42);
    set({12}, 73);
    set({13, 33, 35, 36, 38, 39, 41, 42, 51, 57, 58, 90}, 24);
    set({15, 44}, 33);
    set({17, 61}, 39);
    set({18, 30}, 30);
    set({19, 26, 37, 43, 52, 54, 56, 71, 82, 84, 91, 93}, 28);
    set({20}, 22);
    set({21}, 57);
    set({25, 83}, 36);
    set({27}, 40);
    set({29}, 95);
    set({34}, 61);
    set({45, 69}, 31);
    set({46, 60}, 32);
    set({47, 48}, 60);
    set({50}, 48);
    set({53}, 93);
    set({55}, 69);
    set({62, 79, 94}, 52);
    set({64}, 47);
    set({65}, 74);
    set({68}, 23);
    set({70}, 25);
    set({72}, 21);
    set({73}, 55);
    set({75}, 144);
    set({76}, 53);
    set({78}, 64);
    set({80, 81}, 68);
    set({85}, 97);
    set({86}, 56);
    set({92}, 26);
  }
};
constexpr LengthTable kLengths;
}  // namespace

int nt_CommandLength(const uint8_t* rec) {
  uint8_t id = rec[NT_OFS_ID];
  switch (id) {
    case 22:
    case 23: {
      int n = rec[20];
      int len = 21;
      for (int i = 0; i < n; ++i) {
        if (len + 4 > NT_MAX_MESSAGE) return -1;
        len += 4 + rec[len] * rec[len + 1];
        if (len > NT_MAX_MESSAGE) return -1;
      }
      return len;
    }
    case 24: {
      int len = 21 + 5 * rec[20];
      return len > NT_MAX_MESSAGE ? -1 : len;
    }
    case 32:
      return rec[16] == NT_SYNC_SUBTYPE ? 17 : 141;
    default:
      return kLengths.len[id];
  }
}

int nt_AssembleStep(int sock, nt_Assembler* a, uint32_t* bytes_read) {
  for (;;) {
    if (a->have == 0) memset(a->rec, 0, NT_RECORD);
    int want;
    if (a->have < 3) {
      want = 3 - a->have;
    } else {
      int length = nt_GetU16(a->rec + NT_OFS_LENGTH);
      if (length < NT_HEAD || length > NT_MAX_MESSAGE) return NT_ASM_MALFORMED;
      if (a->have >= length) return NT_ASM_COMPLETE;
      want = length - a->have;
    }
    int r = pnet_Recv(sock, a->rec + a->have, want);
    if (r == PNET_WOULDBLOCK) return NT_ASM_PARTIAL;
    if (r == PNET_ERROR) return NT_ASM_ERROR;
    if (r == 0) return NT_ASM_CLOSED;
    a->have = static_cast<uint16_t>(a->have + r);
    if (bytes_read) *bytes_read += static_cast<uint32_t>(r);
  }
}
