// Blocks of the text unit. In the game they come from the tagged allocator;
// the text tool and the tests also build and load texts with no allocator
// open, and then the blocks are plain heap blocks. Texts are closed before
// the allocator at shutdown, so a block is freed the way it was made.
#pragma once

#include <cstddef>

#include "mem.h"

void* txt_Alloc(size_t size, m_Tag tag);  // zero-filled, or null
void txt_Free(void* p);

// Every text block ends in this many NULs behind its last text, so that a
// form lookup of a text with fewer forms steps over empty forms inside the
// block instead of past its end.
enum { TXT_FORM_PAD = 16 };
