// Text resources: the text definition, its compiled tables and the builder.
#pragma once

#include <cstdint>

// Loads the compiled texts named by a text definition; 1 on success.
int txt_LoadDefinition(const char* def_path);
// Compiles the text sources of a definition (flags 0) and loads them; 1 on success.
int txt_OpenText(const char* def_path, int flags);
// Frees the loaded texts.
void txt_CloseText();
// The text of a number ("" when none).
const char* txt_Get(int text_id);
