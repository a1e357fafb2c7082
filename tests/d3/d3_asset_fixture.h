// A data tree of its own in a temporary folder: tests write their files
// with the asset writers, then mount the tree and open the texture table.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asw.h"
#include "d3_anim.h"
#include "d3_fixture.h"
#include "d3_stock.h"
#include "d3ts.h"
#include "vfs.h"

class D3Assets : public D3Test {
 protected:
  std::string root;
  void SetUp() override {
    D3Test::SetUp();
    char tmpl[] = "/tmp/orvek_d3assets_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = std::string(tmpl) + "/";
    for (const char* d : {"textures", "objects", "animations"}) std::filesystem::create_directories(root + d);
    d3_SetStockPath("objects/");
    d3ts_SetTexturePath("textures/");
    d3_SetAnimPath("animations/");
    d3_GeometryDetail = 2;
  }
  void TearDown() override {
    d3_FreeAllStockObjects();
    d3_FreeAllAnimStreams();
    d3ts_Shutdown();
    vfs_Close(0);
    std::filesystem::remove_all(root);
    d3_AnimBudget = 0x400000;
    D3Test::TearDown();
  }
  void Write(const std::string& rel, const asw_Bytes& b) {
    std::filesystem::create_directories(std::filesystem::path(root + rel).parent_path());
    ASSERT_EQ(asw_WriteFile(root + rel, b), 1) << rel;
  }
  std::vector<uint8_t> Read(const std::string& rel) {
    std::ifstream in(root + rel, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void Mount(int textures = 64) {
    ASSERT_EQ(vfs_init(root.c_str(), 0), 1);
    ASSERT_EQ(InitTextures(textures, 1), 1);
  }
  // A square picture of one colour.
  static asw_Bytes Square(int size, uint8_t r = 200, uint8_t g = 100, uint8_t b = 50) {
    std::vector<uint8_t> px((size_t)size * size * 3);
    for (size_t i = 0; i < px.size(); i += 3) px[i] = r, px[i + 1] = g, px[i + 2] = b;
    return asw_BMP24(size, size, px);
  }
};

// A model of one mesh with the given materials (texture names) and a
// textured box per material.
inline asw_Model BoxModel(const std::vector<std::string>& textures, bool animated = false) {
  asw_Model m;
  m.animated = animated;
  asw_Mesh mesh;
  float x = 0;
  for (size_t i = 0; i < textures.size(); i++, x += 2) {
    asw_Material mat;
    mat.base = textures[i] + ".bmp";
    m.materials.push_back(mat);
    asw_AddBox(mesh, {x, 0, 0}, {x + 1, 1, 1}, (int)i);
  }
  m.meshes.push_back(mesh);
  return m;
}
