// Blocks of the text unit. In the game they come from the tagged allocator;
// the text tool and the tests also build and load texts with no allocator
// open, and then the blocks are plain heap blocks. Texts are closed before
// the allocator at shutdown, so a block is freed the way it was made.
#pragma once

#include <cstddef>

#include "mem.h"

void* txt_Alloc(size_t size, m_Tag tag);  // zero-filled, or null
void txt_Free(void* p);
