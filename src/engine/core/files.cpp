#include "engine/core/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__) || defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <unistd.h>
#define KX_HAS_POSIX_FILES 1
#endif

namespace kx::files {

namespace fs = std::filesystem;

namespace {
WriteObserver writeObserver = nullptr;
}

void SetWriteObserver(WriteObserver observer) { writeObserver = observer; }

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

bool WriteTextAtomic(const std::string& path, const std::string& content, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " '" + path + "': " + std::strerror(errno);
    return false;
  };
  fs::path target(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
  }
  std::string tmp = path + ".tmp";
#ifdef KX_HAS_POSIX_FILES
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return fail("cannot create");
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("cannot write");
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("cannot flush");
  }
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return fail("cannot close");
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return fail("cannot replace");
  }
  // The rename itself lasts once the folder is flushed too.
  std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
#else
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create");
    out << content;
    out.flush();
    if (!out) return fail("cannot write");
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return fail("cannot replace");
#endif
  if (writeObserver) writeObserver(path);
  return true;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool EnsureDirectory(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

std::string KeepAside(const std::string& path) {
  for (int n = 1; n < 1000; ++n) {
    std::string aside = path + ".damaged-" + std::to_string(n);
    if (Exists(aside)) continue;
    std::error_code ec;
    fs::rename(path, aside, ec);
    return ec ? std::string() : aside;
  }
  return {};
}

std::string Join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

std::string PlayerDataFolder(const std::string& override_) {
  if (!override_.empty()) return override_;
  if (const char* env = std::getenv("KALVEX_DATA_DIR"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return Join(xdg, "kalvex");
  if (const char* home = std::getenv("HOME"); home && *home) return Join(Join(Join(home, ".local"), "share"), "kalvex");
  return "kalvex-data";
}

}  // namespace kx::files
