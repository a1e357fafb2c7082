// sbf_bank demo <folder>
//   writes the demo banks of the data tree into the folder.
// sbf_bank wav <out.wav> <ms> <rate> <channels> <hz>[+<hz>...]
//   writes a generated chord (one or more tones) as a WAVE file.
// sbf_bank pack <out.sbf> <bank name> <entry>=<file.wav>[,<file.wav>...] ...
//   one entry per argument; several files make an entry with variations.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sbf_write.h"

// Runs one of three commands chosen by the first argument: write the demo banks, generate a chord
// as a WAVE file, or pack existing sound files into a bank. Packing loads each listed file with
// read_file, which appends the bytes to an image, then groups the images into items and hands them
// to sbf_Write. The exit code is 0 on success, 1 when a command fails and 2 when the arguments
// match no command.
static bool read_file(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out->insert(out->end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "demo") == 0) {
    if (sbf_WriteDemoBanks(argv[2]) != 0) {
      fprintf(stderr, "sbf_bank: cannot write the demo banks into %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc == 7 && strcmp(argv[1], "wav") == 0) {
    int ms = atoi(argv[3]), rate = atoi(argv[4]), ch = atoi(argv[5]);
    std::vector<double> hz;
    // "440+550" gives two tones. The loop ends at the first piece that is no positive number, and
    // the end == p test also keeps it from standing still on text strtod cannot read.
    for (char* p = argv[6]; *p;) {
      char* end = nullptr;
      double f = strtod(p, &end);
      if (end == p || f <= 0) break;
      hz.push_back(f);
      p = *end == '+' ? end + 1 : end;
    }
    // atoi returns 0 for text that is no number, so these range checks catch that case too.
    if (ms <= 0 || rate < 8000 || (ch != 1 && ch != 2) || hz.empty()) {
      fprintf(stderr, "sbf_bank: bad wav arguments\n");
      return 1;
    }
    std::vector<uint8_t> w = sbf_Wav(sbf_Chord(hz, ms, rate, ch, 0.5), ch, rate);
    FILE* f = fopen(argv[2], "wb");
    bool ok = f && fwrite(w.data(), 1, w.size(), f) == w.size();
    // fclose stands first so that the file is closed even after a failed write.
    if (f) ok = fclose(f) == 0 && ok;
    if (!ok) {
      fprintf(stderr, "sbf_bank: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  if (argc >= 4 && strcmp(argv[1], "pack") == 0) {
    std::vector<sbf_Item> items;
    for (int i = 4; i < argc; ++i) {
      std::string arg = argv[i];
      size_t eq = arg.find('=');
      if (eq == std::string::npos || eq == 0) {
        fprintf(stderr, "sbf_bank: expected <entry>=<file>, got %s\n", argv[i]);
        return 1;
      }
      sbf_Item it;
      it.name = arg.substr(0, eq);
      std::string files = arg.substr(eq + 1);
      size_t at = 0;
      // The <= lets the loop run for the empty piece behind a trailing comma, so "a.wav," is
      // reported as unreadable instead of losing a piece silently.
      while (at <= files.size()) {
        size_t comma = files.find(',', at);
        std::string file = files.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        sbf_Image im;
        // Only the extension decides the format, in either letter case; other files keep the
        // default format of sbf_Image.
        if (file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".mp3") == 0) im.format = SBF_MP3;
        if (!read_file(file, &im.bytes)) {
          fprintf(stderr, "sbf_bank: cannot read %s\n", file.c_str());
          return 1;
        }
        it.images.push_back(std::move(im));
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
      // sbf_Build accepts kind 1 only with exactly one image, so several files need kind 2.
      it.kind = it.images.size() > 1 ? 2 : 1;
      items.push_back(std::move(it));
    }
    if (sbf_Write(argv[2], argv[3], items) != 0) {
      fprintf(stderr, "sbf_bank: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  fprintf(stderr,
          "usage: sbf_bank demo <folder>\n"
          "       sbf_bank wav <out.wav> <ms> <rate> <channels> <hz>[+<hz>...]\n"
          "       sbf_bank pack <out.sbf> <bank name> <entry>=<file>[,<file>...] ...\n");
  return 2;
}
