// Per-user key store: string and integer values under key paths, kept in a
// settings file in the user's configuration folder ($ORVEK_CONFIG_DIR, else
// $XDG_CONFIG_HOME/orvek, else ~/.config/orvek). One section per key path.
#pragma once

#include <cstdint>

// The settings file in use (created folder on first write).
const char* reg_GetFile();

// 1 when the value exists and was copied (bounded, terminated), else 0 and out
// holds the empty string.
int reg_GetString(const char* key, const char* name, char* out, uint32_t size);
// 1 when stored.
int reg_SetString(const char* key, const char* name, const char* value);
// The value read as a decimal integer, or def when missing or not a number.
int reg_GetInt(const char* key, const char* name, int def);
int reg_SetInt(const char* key, const char* name, int value);

// Handle style used by the device code: keys below the program's key.
enum { REG_READ = 1, REG_WRITE = 2 };
// Opens "Software\Brelk Entertainment\" + subkey for reading (REG_READ) or
// writing (REG_WRITE; the section is created by the first value). A missing
// value shows as a failed read. A key handle, or -1 for another mode or when
// every handle is in use.
int reg_OpenKey(const char* subkey, int mode);
void reg_CloseKey(int key);
// Reads at most 128 bytes of the value into out (out holds 128). 1 or 0.
int reg_ReadString(int key, const char* name, char* out);
// 1 when written.
int reg_WriteString(int key, const char* name, const char* value);
