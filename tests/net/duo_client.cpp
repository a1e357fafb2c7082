// A game client of the two-client runs: runs one scenario (see duo.h).
//   duo_client <scenario> <port, 0 alone> <players> <index>
#include <cstdio>
#include <cstdlib>

#include "duo.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: duo_client <scenario> <port> <players> <index>\n");
    return 2;
  }
  return duo_RunClient(argv[1], atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
}
