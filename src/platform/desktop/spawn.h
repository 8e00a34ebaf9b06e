#pragma once
// Starting a helper program without a shell: the arguments reach it exactly as given, so no
// text can become a command. Its output goes nowhere; finished children are reaped.
#include <string>
#include <sys/types.h>
#include <vector>

namespace kx::platform {

class Spawner {
 public:
  ~Spawner() { Reap(); }
  // argv[0] is looked up in PATH. False with the reason when it cannot start.
  bool Start(const std::vector<std::string>& argv, std::string* error = nullptr);
  // Waits (at most `timeoutMs`) for every started child; true when all have ended.
  bool WaitAll(int timeoutMs);
  // Collects children that have ended, without waiting.
  void Reap();

 private:
  std::vector<pid_t> children_;
};

}  // namespace kx::platform
