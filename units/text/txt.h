// Text resources: the global text, label and flag tables, the text definition
// and its compiled resource files, and the builder that compiles text sources.
#pragma once

#include <cstdint>

enum {
  TXT_MAX_TEXTS = 18432,
  TXT_LABEL_SIZE = 80,
  TXT_MAX_FILES = 128,
  TXT_NAME_SIZE = 96,
  TXT_FLAG_NONE = 255,
};
// Grammatical gender of a noun text (its flag).
enum TextGender { TXT_MASCULINE = 0, TXT_FEMININE = 1, TXT_NEUTER = 2 };
// Forms asked of txt_GetVariant.
enum { TXT_SINGULAR = 4, TXT_PLURAL = 8 };

struct txt_TextFile {
  char name[TXT_NAME_SIZE];  // without extension; empty: free slot
  int32_t first;
  int32_t last;
  char* block;  // owned by the slot
};

extern const char* txt_Texts[TXT_MAX_TEXTS];
extern char txt_Labels[TXT_MAX_TEXTS][TXT_LABEL_SIZE];
extern uint32_t txt_Flags[TXT_MAX_TEXTS];
extern txt_TextFile txt_Files[TXT_MAX_FILES];
extern int txt_TextCount;
extern int txt_IsOpen;
extern char txt_BasePath[260];
// Language name as written in the settings; names the "textbin_" folders.
extern char txt_LanguageName[64];
// When not empty, the builder writes its resource files here (like "#outputpath").
extern char txt_BuildOutputPath[260];

// Loads the compiled texts named by a text definition; 1 on success.
int txt_LoadDefinition(const char* def_path);
// Loads "textbin_<language>\<name>.res" from the data root into a free slot.
int txt_loadTextFile(const char* name);
int txt_ReloadTextFile(const char* name);
void txt_FreeTextFile(const char* name);
int txt_FindTextFile(const char* name);
// Frees the blocks of every slot that holds one.
void txt_CloseText();
// The text index of a label (case ignored), or -1. Where two slots hold the
// same label, the lower one.
int txt_GetLabelIndex(const char* label);
// Tells the label lookup that txt_Labels was written; its index is built
// again at the next lookup. Everything that writes the table calls it.
void txt_LabelsChanged();
// One form of a text, counted from 1 (mode TXT_SINGULAR, TXT_PLURAL or other).
const char* txt_GetVariant(const char* text, int n, int mode);
// The text of a number ("" when none).
const char* txt_Get(int text_id);

// Compiles the text sources of a definition into resource files and the
// tables; write_header also writes the "#headerfile". 1 on success.
int txt_OpenText(const char* def_path, int write_header);
int txt_OpenTextHelper(const char* line, int label_index);
void txt_ParseRandomText(const char* text);
char* txt_TrimLeft(char* token);
void txt_TrimRight(char* token);
