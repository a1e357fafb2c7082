// The test side of the two-client runs: starts the server on loopback and
// two duo_client processes on one scenario, or one client alone.
#pragma once

#include <array>
#include <string>
#include <vector>
#include <algorithm>

struct DuoRun {
  int rc = -1;                     // exit code of the client
  std::vector<std::string> out;    // its "out" lines, in order
  std::vector<std::string> notes;  // its "note" lines
  std::string hash;                // the model hash at the end
  std::string raw;                 // everything it printed
};

// Both clients through a server on 127.0.0.1 (index 0 and 1). slow_ms > 0:
// client 1 waits that long before each receive, as a loaded machine does,
// so that what client 0 posts arrives there in batches.
std::array<DuoRun, 2> RunDuoPair(const char* scenario, int slow_ms = 0);
// One client alone, its commands looped back.
DuoRun RunDuoAlone(const char* scenario);

// The standard expectations of a pair: both ended well, printed the same
// lines and ended with the same model.
#define EXPECT_DUO_AGREE(r)                                  \
  do {                                                       \
    EXPECT_EQ((r)[0].rc, 0) << (r)[0].raw;                   \
    EXPECT_EQ((r)[1].rc, 0) << (r)[1].raw;                   \
    EXPECT_FALSE((r)[0].hash.empty()) << (r)[0].raw;         \
    EXPECT_EQ((r)[0].hash, (r)[1].hash);                     \
    EXPECT_EQ((r)[0].out, (r)[1].out);                       \
  } while (0)

// Whether a client printed exactly this line.
inline bool Has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}
