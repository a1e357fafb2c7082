// Sending a world file to every machine of a network game through the
// command layer (a bulk buffer announced by command 8, filled by blocks of
// command 9), and loading it from memory where it arrives.
#include <cstring>

#include "cm.h"
#include "err.h"
#include "ls_internal.h"
#include "mem.h"
#include "os.h"

enum { LS_SEND_MS = 120000 };

static void free_received() {
  if (cm_LoadBuf) m_free(cm_LoadBuf);
  cm_LoadBuf = nullptr;
  cm_LoadBufSize = cm_LoadBufPos = 0;
}

int ls_SendGame(const char* path) {
  if (!path || !vfs_root) return 0;
  // The stored bytes as they are: the receiver decodes the gzip stream.
  t_vfs_file* f = vfs_Tfopen(path, "rbn", vfs_root);
  if (!f) {
    err_Messagef("ls_SendGame(): cannot open \"%s\"", path);
    return 0;
  }
  long len = -1;
  if (vfs_fseek(f, 0, SEEK_END) == 0) len = vfs_ftell(f);
  if (len <= 0 || len > LS_MAX_TRANSFER || vfs_fseek(f, 0, SEEK_SET) != 0) {
    err_Messagef("ls_SendGame(): \"%s\" holds %li bytes, outside 1..%i", path, len,
                 (int)LS_MAX_TRANSFER);
    vfs_fclose(f);
    return 0;
  }
  // Always a whole block more than the file: the last block ends in zeros.
  const int32_t size = static_cast<int32_t>((len / CM_CHUNK + 1) * CM_CHUNK);
  uint8_t* buf = static_cast<uint8_t*>(m_alloc_debug(static_cast<size_t>(size), "ls_SendGame"));
  if (!buf || vfs_fread(buf, 1, static_cast<int>(len), f) != len) {
    err_Messagef("ls_SendGame(): cannot read \"%s\"", path);
    if (buf) m_free(buf);
    vfs_fclose(f);
    return 0;
  }
  vfs_fclose(f);

  int ok = 1;
  uint32_t t0 = os_TimeMs();
  while (cm_RequestLoadBuf(size) < 0) {
    ls_Step();
    if (os_TimeMs() - t0 > LS_SEND_MS) ok = 0;
    if (!ok) break;
  }
  if (ok) os_Sleep(40);
  const int blocks = size / CM_CHUNK;
  for (int b = 0; ok && b < blocks;) {
    if (cm_RequestLoadBufData(buf + b * CM_CHUNK) >= 0) {
      if (b % 16 == 0) os_Sleep(15);
      b++;
    }
    ls_Step();
    if (os_TimeMs() - t0 > LS_SEND_MS) ok = 0;
  }
  while (ok && cm_OutgoingCount() > 0) {
    ls_Step();
    if (os_TimeMs() - t0 > LS_SEND_MS) ok = 0;
  }
  if (!ok) err_Messagef("ls_SendGame(): \"%s\" was not sent within %i ms", path, (int)LS_SEND_MS);
  m_free(buf);
  return ok;
}

int ls_ReceiveGame(uint32_t timeout_ms) {
  uint32_t t0 = os_TimeMs();
  while (!(cm_LoadBuf && cm_LoadBufSize > 0 && cm_LoadBufPos >= cm_LoadBufSize)) {
    if (os_TimeMs() - t0 > timeout_ms) {
      err_Messagef("ls_ReceiveGame(): the world did not arrive within %u ms (%i of %i bytes)",
                   timeout_ms, (int)cm_LoadBufPos, (int)cm_LoadBufSize);
      free_received();
      return 0;
    }
    ls_Step();
    os_Sleep(1);
  }
  if (cm_LoadBufSize > LS_MAX_TRANSFER) {
    err_Messagef("ls_ReceiveGame(): a world of %i bytes is larger than %i", (int)cm_LoadBufSize,
                 (int)LS_MAX_TRANSFER);
    free_received();
    return 0;
  }
  t_vfs_file* f = vfs_OpenMemory(cm_LoadBuf, static_cast<uint32_t>(cm_LoadBufSize), "rb");
  int ok = 0;
  if (!f) {
    err_Message("ls_ReceiveGame(): the received world cannot be opened");
  } else {
    ok = ls_ReadGame(f, 1);
    vfs_fclose(f);
  }
  free_received();
  return ok;
}
