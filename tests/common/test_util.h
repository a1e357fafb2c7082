// Small helpers shared by the test suites.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh folder below /tmp, removed with everything in it at scope end.
struct TempDir {
  std::string path;
  // When no folder can be made (a full disk) the path names one that does
  // not exist, so the test fails on its first file, and nothing is removed
  // afterwards: never the shared /tmp with other runs' folders in it.
  TempDir() {
    char buf[] = "/tmp/orvek_test_XXXXXX";
    if (mkdtemp(buf)) {
      path = buf;
      made_ = true;
    } else {
      path = "/tmp/orvek_test_not_made";
    }
  }
  ~TempDir() {
    if (!made_) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& rel) const { return path + "/" + rel; }

 private:
  bool made_ = false;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream f(path, std::ios::binary);
  f << data;
}
