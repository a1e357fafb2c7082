// The length rule of command records and the message assembler shared by
// the client transport and the server.
#include <cstring>

#include "nt.h"
#include "pnet.h"


// Works out the length of command records and cuts whole messages out of a byte stream.
// nt_AssembleStep reads one message straight from a socket, while the stream functions collect
// bytes in bulk and nt_StreamNext takes the messages out. Both rely on nt_FrameLength to refuse a
// length that does not fit a record, and both zero the record behind the message.
int nt_BodyLength(const uint8_t* rec) {
  switch (rec[NT_OFS_ID]) {
    case 22:
    case 23: {
      int n = rec[20];
      int len = 21;
      for (int i = 0; i < n; ++i) {
        // The 4 head bytes of a block must lie within the record before two of them are read as
        // its dimensions. With two blocks of 3 x 2 and 1 x 5 the length runs 21, 31, 40.
        if (len + 4 > NT_MAX_MESSAGE) return -1;
        len += 4 + rec[len] * rec[len + 1];
        if (len > NT_MAX_MESSAGE) return -1;
      }
      return len;
    }
    case 24: {
      // 24 entries give 141 and fit; 25 give 146 and are refused.
      int len = 21 + 5 * rec[20];
      return len > NT_MAX_MESSAGE ? -1 : len;
    }
    case 32:
      return rec[16] == NT_SYNC_SUBTYPE ? 17 : 141;
    default:
      return nt_FixedLengths[rec[NT_OFS_ID]];
  }
}

int nt_AssembleStep(int sock, nt_Assembler* a, uint32_t* bytes_read) {
  for (;;) {
    if (a->have == 0) memset(a->rec, 0, NT_RECORD);
    int want;
    if (a->have < 3) {
      // Asking for just the 3 head bytes first keeps the read inside this message: a length of 20
      // is read as 3 bytes, then 17.
      want = 3 - a->have;
    } else {
      int length = nt_FrameLength(a->rec);
      if (length < 0) return NT_ASM_MALFORMED;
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

// ------------------------------------------------------------ the stream

void nt_StreamReset(nt_Stream* st) { st->pos = st->len = 0; }

int nt_StreamPending(const nt_Stream* st) { return st->len - st->pos; }

// Moves the bytes not yet taken to the front, so that the free space is
// whole. What is left is less than one message, except after a put.
static void compact(nt_Stream* st) {
  if (st->pos == 0) return;
  int rest = st->len - st->pos;
  // The two ranges can overlap, hence memmove.
  if (rest > 0) memmove(st->buf, st->buf + st->pos, static_cast<size_t>(rest));
  st->pos = 0;
  st->len = rest;
}

int nt_StreamPut(nt_Stream* st, const void* data, int n) {
  if (n <= 0 || !data) return 0;
  compact(st);
  int room = NT_STREAM_BUFFER - st->len;
  if (n > room) n = room;
  memcpy(st->buf + st->len, data, static_cast<size_t>(n));
  st->len += n;
  return n;
}

int nt_StreamFill(nt_Stream* st, int sock) {
  compact(st);
  int room = NT_STREAM_BUFFER - st->len;
  // A full buffer must return before the receive, whose 0 is taken for a closed peer.
  if (room <= 0) return 0;
  int r = pnet_Recv(sock, st->buf + st->len, room);
  if (r == PNET_WOULDBLOCK) return 0;
  if (r == PNET_ERROR) return NT_FILL_ERROR;
  if (r == 0) return NT_FILL_CLOSED;
  st->len += r;
  return r;
}

int nt_StreamNext(nt_Stream* st, uint8_t* rec) {
  int have = st->len - st->pos;
  if (have < 3) return NT_ASM_PARTIAL;
  const uint8_t* p = st->buf + st->pos;
  int length = nt_FrameLength(p);
  // The position stays at the bad head, so the caller can still read it.
  if (length < 0) return NT_ASM_MALFORMED;
  if (have < length) return NT_ASM_PARTIAL;
  memcpy(rec, p, static_cast<size_t>(length));
  memset(rec + length, 0, static_cast<size_t>(NT_RECORD - length));
  st->pos += length;
  // An emptied buffer starts at the front again, which spares compact a move.
  if (st->pos == st->len) st->pos = st->len = 0;
  return NT_ASM_COMPLETE;
}
