// bin_pack: packs a folder into a data archive (a zip file with one of the
// extensions ".BIN5" .. ".BIN"), members named by their path below the
// folder. Every member gets the same fixed date so that builds are
// reproducible; a later date can be given to make one archive win a clash.
//
//   bin_pack <archive> <folder> [YYYY-MM-DD]
#include <minizip/zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: bin_pack <archive> <folder> [YYYY-MM-DD]\n");
    return 2;
  }
  int year = 2002, month = 1, day = 1;
  if (argc > 3 && sscanf(argv[3], "%d-%d-%d", &year, &month, &day) != 3) {
    fprintf(stderr, "bin_pack: bad date %s\n", argv[3]);
    return 2;
  }
  fs::path root = argv[2];
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  if (ec) {
    fprintf(stderr, "bin_pack: cannot read %s\n", argv[2]);
    return 1;
  }
  std::sort(files.begin(), files.end());
  std::string tmp = std::string(argv[1]) + ".tmp";
  zipFile z = zipOpen(tmp.c_str(), APPEND_STATUS_CREATE);
  if (!z) {
    fprintf(stderr, "bin_pack: cannot create %s\n", argv[1]);
    return 1;
  }
  bool ok = true;
  for (const fs::path& f : files) {
    std::string name = fs::relative(f, root).generic_string();
    std::ifstream in(f, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zip_fileinfo info{};
    info.tmz_date.tm_year = (unsigned)year;
    info.tmz_date.tm_mon = (unsigned)(month - 1);
    info.tmz_date.tm_mday = (unsigned)day;
    info.tmz_date.tm_hour = 12;
    ok = ok && zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(z, data.data(), (unsigned)data.size()) == ZIP_OK;
    ok = ok && zipCloseFileInZip(z) == ZIP_OK;
  }
  ok = (zipClose(z, nullptr) == ZIP_OK) && ok;
  if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::remove(tmp.c_str());
    fprintf(stderr, "bin_pack: writing %s failed\n", argv[1]);
    return 1;
  }
  return 0;
}
