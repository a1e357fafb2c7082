// Helpers the menu dialogs share: their answers, choice buttons and texts.
#pragma once

#include <cstdint>

// The answer of a dialog pass: 1 OK (control 1210) or Enter, -1 cancel
// (1155), a right click or Escape, 0 none. A click on one of the dialog's
// own choice buttons (which report 1210 too) is no answer.
int main_DialogAnswer(const int* choices, int count);
// The choice button clicked in this frame, -1 none.
int main_ClickedChoice(const int* choices, int count);
// The text of a text id, or the literal.
const char* main_Text(intptr_t text);
// Part n of a text whose parts are separated by '|' (the whole text for a
// text without them), copied bounded into out.
void main_TextPart(int text_id, int n, char* out, int size);
// Loads a dialog form, centred; 0 when it could not be loaded.
int main_OpenDialogForm(const char* name);
// A text button of a choice at x, y of the window.
int main_AddChoiceButton(int x, int y, const char* text, int window);
// The text of a text input field; "" when the field could not be made
// (its value is then -1, not a text).
const char* main_FieldText(int field);
// The settings values of the "Game" section the new-game dialogs preselect
// with and write back.
int main_GetGameOption(const char* key, int fallback);
void main_SetGameOption(const char* key, int value);
// Places the universe's camera at the stored view of the selected scene
// (the scene's own first camera) and looks through it.
void main_ViewThroughSceneCamera();
