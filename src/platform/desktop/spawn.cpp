/*
 * Starts programs with posix_spawnp and remembers their process ids until they are collected.
 * Start first calls Reap, so ended children do not pile up as zombies, and WaitAll polls Reap
 * every 5 ms until the list is empty or time is up.
 */
#include "platform/desktop/spawn.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kx::platform {

bool Spawner::Start(const std::vector<std::string>& argv, std::string* error) {
  Reap();
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program";
    return false;
  }
  std::vector<char*> args;
  // The pointers borrow argv's strings, which outlive the spawn call; exec wants the list closed
  // by a null.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // posix_spawnp returns its error code instead of setting errno.
    if (error) *error = argv[0] + ": " + std::strerror(rc);
    return false;
  }
  children_.push_back(pid);
  return true;
}

void Spawner::Reap() {
  for (auto it = children_.begin(); it != children_.end();) {
    int status = 0;
    pid_t r = waitpid(*it, &status, WNOHANG);
    // ECHILD means the child was already collected elsewhere, so waiting for it longer would never
    // end.
    if (r == *it || (r < 0 && errno == ECHILD)) it = children_.erase(it);
    else ++it;
  }
}

bool Spawner::WaitAll(int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Reap();
    if (children_.empty()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kx::platform
