// form_tool <source> <out.form>: writes a window layout file from its
// readable source (see formw.h and data/demo/forms).
#include <cstdio>
#include <fstream>
#include <sstream>

#include "formw.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: form_tool <source> <out.form>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    fprintf(stderr, "form_tool: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  formw_Form form;
  std::string err;
  if (!formw_ParseSource(ss.str(), &form, &err) || !formw_Write(argv[2], form, &err)) {
    fprintf(stderr, "form_tool: %s: %s\n", argv[1], err.c_str());
    return 1;
  }
  return 0;
}
