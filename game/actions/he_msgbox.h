// Message boxes to a human player during play: actions of type 17 that
// command 28 creates where their addressee plays, shown as a button of the
// event bar with a box form.
#pragma once

#include <cstdint>

struct Handlung;

// Offsets in the type data of a message box.
enum {
  HE_MB_ICON = 0, HE_MB_GEB = 4, HE_MB_ROOM = 8, HE_MB_CUTSCENE = 12, HE_MB_CONTACT = 16,
  HE_MB_CONTACT_SIZE = 48, HE_MB_VOICE = 64, HE_MB_FLAGS = 68,
};
// Box flags (EventMessageboxFlags).
enum : uint8_t {
  HE_MB_BIG = 1, HE_MB_QUICKJUMP = 2, HE_MB_CUT = 4, HE_MB_SELECT = 8, HE_MB_SECOND_TEXT = 0x10,
  HE_MB_HISTORY = 0x20, HE_MB_HELP = 0x40,
};
// Controls of the box forms.
enum { HE_MB_TEXT_BUTTON = 1210, HE_MB_CANCEL_BUTTON = 1155 };

// The first shape of "_EVENTBUTTONS" in the interface bank, the icon most
// message boxes use; the shell sets it when the program starts.
extern int he_MessageIcon;
// The program-wide buffer news texts are formatted into before posting.
enum { HE_MSG_BUFFER = 1024 };
extern char he_MsgBuffer[HE_MSG_BUFFER];

int he_MessageBox(int32_t person_id, int32_t target, const char* text, int box_flags, int icon,
                  const char* voice);
int he_MessageBoxQuickjump(int32_t person_id, int32_t target, const char* text, int box_flags, int icon,
                           int32_t geb_id, int32_t room_id, const char* contact, const char* voice);
void he_AllocMessagebox(Handlung* h);
void he_RunMessagebox(Handlung* h);
// The form a box opens with, by its flags.
const char* he_MessageboxForm(int box_flags);

// What a box asks of the rest of the game: the current building and room
// shown (GebID, room id; -1 none), entering a building for a quick jump (0
// when it could not), the click of this frame on a box form (control id, -1
// none; by default the interface's click of this frame) and the
// notification sound, and a modal box for this machine's player (text and
// the interface's box flags, the button pressed) that the game's own
// messages to the acting player open at once. The others are null until
// the locations and the interface set them.
struct he_BoxServices {
  int32_t (*shown_building)();
  int32_t (*shown_room)();
  int (*enter_building)(int32_t geb_id, int32_t room_id, const char* contact);
  int (*clicked_control)(int form);
  void (*new_message_sound)();
  int (*modal_box)(const char* text, int flags);
};
extern he_BoxServices he_BoxSvc;

// The cutscene side of boxes that belong to a cutscene entry (box flag 4):
// the entry by id (null: none), whether it runs, setting its run flag and
// letting the current player leave it. Null hooks: the cutscene queue
// cannot answer, the box reports that and ends.
struct CutsceneEntry;
struct he_CutServices {
  CutsceneEntry* (*find)(int32_t id);
  void (*leave)(CutsceneEntry* entry, int32_t player_id);
};
extern he_CutServices he_CutSvc;
