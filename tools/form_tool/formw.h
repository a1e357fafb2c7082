// Writer of ".form" layout files (versions 0 and 2) and the reader of their
// readable source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct formw_Object {
  int kind = 1;              // below 64 a bank graphic, 65 input, 67 text, 69 slider
  int x = 0, y = 0;
  std::string name;          // bank entry name, or a text label
  uint8_t style[4] = {};     // style byte, input width, input height, unused
  int slider_length = 0;     // version 2 only
};

struct formw_Window {
  int x = 0, y = 0, width = 0, height = 0;
  int flags = 0;
  int parent = 0;            // 0 top level, else the 1-based number of an earlier window
  std::string caption;
  int16_t margins[4] = {4, 4, 4, 4};
  // Version 2.
  std::string font, background, texture, border;
  float alpha = 0;
  // Version 0.
  int font_index = 0, background_index = 0;
  std::vector<formw_Object> objects;
};

struct formw_Form {
  int version = 2;
  std::vector<formw_Window> windows;
};

// The file's bytes; empty when a field does not fit its record.
std::vector<uint8_t> formw_Build(const formw_Form& form, std::string* error = nullptr);
int formw_Write(const char* path, const formw_Form& form, std::string* error = nullptr);
// Reads the readable source; 0 with a message naming the line on failure.
int formw_ParseSource(const std::string& text, formw_Form* form, std::string* error);
