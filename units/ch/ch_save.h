// The action queue's block of a savegame: CH_QUEUE_SIZE entries of 242
// bytes (type byte, int32 phase, int32 figure slot, bytes 48..111 and
// 240..399 of the entry as they are, the stop byte, int32 previous and next
// entry index, -1 none). Unused entries and those of figures that stand
// for no game record are written as type 0 with every field 0.
#pragma once

struct t_vfs_file;

int ch_SaveQueue(t_vfs_file* file);
// Reads count entries into staging and checks them whole; 0 (with a
// message, nothing staged) for a damaged block.
int ch_LoadQueue(t_vfs_file* file, int count);
// Replaces the queue by the staged one, once the savegame's figures exist
// in their slots; entries of missing figures are dropped with a message.
void ch_CommitQueue();
void ch_DropStagedQueue();
