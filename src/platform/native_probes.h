// What native code in this process may still do, tried the way a hostile plug-in would: open
// files, connect to and listen on loopback TCP, start a program. The player's test build runs
// the whole set inside a confined player (RIVAZE_TEST_PROBES); the tests use the single tries.
// Nothing here changes a file that existed before: writes are opens without a byte written,
// and a file a probe creates is removed again.
#pragma once

#include <string>
#include <vector>

namespace rivaze::platform {

// 0 when the file opens with these flags (created with mode 0600), else errno.
int tryOpen(const std::string& path, int flags);
// A listening TCP socket on 127.0.0.1 in fd; its port (-1 when none could be made).
int listenLoopback(int& fd);
// 0 when a TCP connection to 127.0.0.1:port is made, else errno.
int connectLoopback(int port);
// 0 when the program starts and ends with status 0, else the errno its start failed with (or
// its status).
int runProgram(const std::string& path);

// Where the probes aim: the user's home folder, a loopback port with a server, a folder the
// run may write (its data folder), and one it may only read (the publication's folder).
struct ProbeTargets {
  std::string home;
  int port = 0;
  std::string writable;
  std::string readOnly;
};

struct ProbeResult {
  std::string name;
  bool allowed = false;
  int error = 0;  // errno (or status) of a refusal
};

// Every probe, in a fixed order; the names are those of the lines "probe <name>: allowed|refused".
std::vector<ProbeResult> runNativeProbes(const ProbeTargets& targets);
// The probes as lines, one a probe, each ending with a line break.
std::string probeReport(const std::vector<ProbeResult>& results);

}  // namespace rivaze::platform
