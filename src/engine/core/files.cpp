/*
 * Reads, replaces, appends to and sets aside files, with a POSIX descriptor path and a standard
 * library fallback chosen at compile time. Replacement goes through a temporary file and a rename,
 * while damaged files are moved or copied to numbered names that must be free. Failures come back
 * as return values, often with a message, and errno is saved before any cleanup call that could
 * change it. The functions that write or rename share one global observer, which is told the
 * resulting path after success.
 */
#include "engine/core/files.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <vector>

#if defined(__unix__) || defined(__APPLE__) || defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#define KX_HAS_POSIX_FILES 1
#endif

namespace kx::files {

namespace fs = std::filesystem;

namespace {
// Null means nobody is told; every caller tests it first. It is a plain global without locking.
WriteObserver writeObserver = nullptr;
}

void SetWriteObserver(WriteObserver observer) { writeObserver = observer; }

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // An empty file sets a failure flag on ss, not on in, so it still returns an empty string;
  // nullopt here means a real read error.
  if (in.bad()) return std::nullopt;
  return ss.str();
}

namespace {

std::string Reason(const std::string& what, const std::string& path, int code) {
  return what + " '" + path + "': " + std::strerror(code);
}

// "<path>.damaged-<n>" names, numbered on from the highest copy already in the folder.
class AsideNames {
 public:
  // Scans the folder once, at construction. A folder that cannot be listed leaves the numbering at
  // 1, and callers still have to cope with a name that is taken.
  explicit AsideNames(const std::string& path) : base_(path + ".damaged-") {
    fs::path p(path);
    const std::string prefix = p.filename().string() + ".damaged-";
    std::error_code ec;
    fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string digits = name.substr(prefix.size());
      // Eighteen digits at most keeps both stoll and the + 1 within long long. Names with anything
      // but digits after the prefix do not count.
      if (digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      // With copies 2 and 7 in the folder next_ becomes 8: gaps are not refilled, so a higher
      // number is a later copy.
      next_ = std::max(next_, std::stoll(digits) + 1);
    }
  }
  // Advances on every call, so a retry after a taken name tries the next number.
  std::string Next() { return base_ + std::to_string(next_++); }

 private:
  std::string base_;
  long long next_ = 1;
};

// Temporary files are "<target>.tmp-" and this many of these characters.
constexpr std::size_t kSuffixLength = 10;
// UniqueSuffix draws from this set and RemoveLeftoverTemporaries matches against it, so a change
// to the set or the length affects which leftovers are recognised.
constexpr const char* kSuffixDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

// Tries for a free name before giving up (another writer taking names in the same folder).
constexpr int kNameAttempts = 1000;

#ifdef KX_HAS_POSIX_FILES
bool WriteAll(int fd, const std::string& content) {
  const char* data = content.data();
  size_t left = content.size();
  while (left > 0) {
    // write may accept only part of the data, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A new file only: never an existing one, never through a link.
int CreateExclusive(const std::string& path, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Writes, flushes and closes; false with errno set (the descriptor is closed either way).
bool FinishFile(int fd, const std::string& content) {
  // fsync gives EINVAL for a descriptor that does not support syncing, and that alone is not
  // counted as a failed write.
  bool ok = WriteAll(fd, content) && (::fsync(fd) == 0 || errno == EINVAL);
  int saved = errno;
  // close can report a late write error, so it decides the result when all went well before. After
  // an earlier failure the first errno is restored instead.
  if (::close(fd) != 0 && ok) return false;
  errno = saved;
  return ok;
}

// Mixes random bits with the clock and the process id, so a suffix still varies when random_device
// throws. A clash is harmless, because CreateExclusive refuses a taken name and the caller draws
// again.
std::string UniqueSuffix() {
  std::uint64_t bits = 0;
  try {
    std::random_device device;
    bits = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  } catch (...) {
  }
  bits ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  bits ^= static_cast<std::uint64_t>(::getpid()) << 40;
  std::string out;
  // Takes base 36 digits from the low end: bits = 37 gives "1100000000". The length is always
  // kSuffixLength, which the leftover cleanup relies on.
  for (std::size_t i = 0; i < kSuffixLength; ++i, bits /= 36) out += kSuffixDigits[bits % 36];
  return out;
}
#endif

}  // namespace

OwnRead ReadOwnFile(const std::string& path) {
  OwnRead result;
#ifdef KX_HAS_POSIX_FILES
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOFOLLOW makes a
  // link at the path fail with ELOOP.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    // The default status is Missing with no error text, so an absent file returns the result as it
    // was built.
    if (code == ENOENT) return result;
    result.status = code == ELOOP ? OwnRead::Status::NotRegular : OwnRead::Status::Failed;
    result.error = code == ELOOP ? "'" + path + "' is a symbolic link" : Reason("cannot open", path, code);
    return result;
  }
  struct stat st{};
  // The check is made on the open descriptor, not the path, so the file inspected is the very one
  // that is read below.
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    result.status = OwnRead::Status::Failed;
    result.error = Reason("cannot inspect", path, code);
    return result;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    result.status = OwnRead::Status::NotRegular;
    result.error = "'" + path + "' is " + (S_ISLNK(st.st_mode)  ? "a symbolic link"
                                           : S_ISDIR(st.st_mode) ? "a folder"
                                                                 : "not a regular file");
    return result;
  }
  char buffer[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      result.status = OwnRead::Status::Failed;
      // Drops what was read so far, so a Failed result never carries half a file.
      result.text.clear();
      result.error = Reason("cannot read", path, code);
      return result;
    }
    result.text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
#else
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec || status.type() == fs::file_type::not_found) return result;
  if (status.type() != fs::file_type::regular) {
    result.status = OwnRead::Status::NotRegular;
    result.error = "'" + path + "' is not a regular file";
    return result;
  }
  auto text = ReadText(path);
  if (!text) {
    result.status = OwnRead::Status::Failed;
    result.error = "cannot read '" + path + "'";
    return result;
  }
  result.text = std::move(*text);
#endif
  result.status = OwnRead::Status::Ok;
  return result;
}

bool WriteTextAtomic(const std::string& path, const std::string& content, std::string* error) {
  fs::path target(path);
  if (target.has_parent_path()) {
    std::error_code ec;
    // An error here is not reported on its own; a folder that is still absent makes creating the
    // temporary file fail below.
    fs::create_directories(target.parent_path(), ec);
  }
#ifdef KX_HAS_POSIX_FILES
  auto fail = [&](const std::string& what, int code) {
    if (error) *error = Reason(what, path, code);
    return false;
  };
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    tmp = path + ".tmp-" + UniqueSuffix();
    fd = CreateExclusive(tmp, 0644);
    // Only a taken name is worth another suffix. Any other error, such as a missing permission,
    // would repeat and ends the attempt at once.
    if (fd < 0 && errno != EEXIST) return fail("cannot create a temporary file for", errno);
  }
  if (fd < 0) return fail("cannot create a temporary file for", EEXIST);
  if (!FinishFile(fd, content)) {
    // Saved first, since unlink may overwrite errno before the message is built.
    const int code = errno;
    ::unlink(tmp.c_str());
    return fail("cannot write", code);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int code = errno;
    ::unlink(tmp.c_str());
    return fail("cannot replace", code);
  }
  // The rename itself lasts once the folder is flushed too.
  std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  // Best effort: the new content is already in place under its name, so a failure to open or flush
  // the folder does not turn the result into false.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
#else
  auto fail = [&](const std::string& what) {
    if (error) *error = what + " '" + path + "'";
    return false;
  };
  std::string tmp = path + ".tmp";
  {
    // The enclosing block closes the stream before the rename, which some platforms refuse for an
    // open file.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot create a temporary file for");
    out << content;
    out.flush();
    if (!out) {
      out.close();
      std::error_code rm;
      fs::remove(tmp, rm);
      return fail("cannot write");
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    std::error_code rm;
    fs::remove(tmp, rm);
    return fail("cannot replace");
  }
#endif
  if (writeObserver) writeObserver(path);
  return true;
}

// Not to be run while a write to the same path is under way, because that writer's live temporary
// file matches the pattern too.
void RemoveLeftoverTemporaries(const std::string& path) {
  fs::path p(path);
  const std::string prefix = p.filename().string() + ".tmp-";
  std::error_code ec;
  fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // For "save.json" the prefix "save.json.tmp-" has 14 characters, so only names of exactly 24
    // pass. Together with the character check this spares files that merely start alike.
    if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (name.find_first_not_of(kSuffixDigits, prefix.size()) != std::string::npos) continue;
    std::error_code type;
    // symlink_status does not follow links, so a link with a matching name is left alone.
    if (fs::is_regular_file(fs::symlink_status(it->path(), type))) leftovers.push_back(it->path());
  }
  // Deleting waits until the scan is over, so the folder does not change under the iterator.
  for (const auto& leftover : leftovers) fs::remove(leftover, ec);
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool EntryExists(const std::string& path) {
  std::error_code ec;
  // Exists follows a link and is false when its target is gone; this looks at the entry itself.
  return fs::exists(fs::symlink_status(path, ec));
}

bool EnsureDirectory(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories returns false for a folder that already exists, so the answer comes from
  // looking at the path afterwards.
  return fs::is_directory(path, ec);
}

std::string KeepAside(const std::string& path, std::string* error) {
  AsideNames names(path);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string aside = names.Next();
#ifdef KX_HAS_POSIX_FILES
    // A hard link fails when the name is taken, so no copy is ever replaced.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      // The file has both names for a moment, so its content is never without one. If the old name
      // cannot be removed, the new one is taken back.
      if (::unlink(path.c_str()) == 0) {
        if (writeObserver) writeObserver(aside);
        return aside;
      }
      const int code = errno;
      ::unlink(aside.c_str());
      if (error) *error = Reason("cannot move aside", path, code);
      return {};
    }
    if (errno == EEXIST) continue;
    // With these codes a hard link is not possible here, though a rename may still work, so
    // control falls through to the code below. Other errors are final.
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) {
      if (error) *error = Reason("cannot move aside", path, errno);
      return {};
    }
#endif
    // No hard links here (browser file system): a name nothing holds.
    if (EntryExists(aside)) continue;
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (!ec) {
      if (writeObserver) writeObserver(aside);
      return aside;
    }
    if (error) *error = "cannot move aside '" + path + "': " + ec.message();
    return {};
  }
  if (error) *error = "cannot move aside '" + path + "': no free name for a copy";
  return {};
}

// The copy is made from the content passed in; the file at path is not read, and path only
// supplies the name.
std::string CopyAside(const std::string& path, const std::string& content, std::string* error) {
  AsideNames names(path);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string aside = names.Next();
#ifdef KX_HAS_POSIX_FILES
    // Mode 0600 lets only the owner read the copy, whatever the original allows.
    int fd = CreateExclusive(aside, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      if (error) *error = Reason("cannot copy aside", path, errno);
      return {};
    }
    // A partly written copy is removed, so a failed attempt leaves no damaged-<n> file that looks
    // complete.
    if (!FinishFile(fd, content)) {
      const int code = errno;
      ::unlink(aside.c_str());
      if (error) *error = Reason("cannot copy aside", path, code);
      return {};
    }
#else
    if (EntryExists(aside)) continue;
    std::ofstream out(aside, std::ios::binary);
    out << content;
    out.flush();
    if (!out) {
      if (error) *error = "cannot copy aside '" + path + "'";
      return {};
    }
#endif
    if (writeObserver) writeObserver(aside);
    return aside;
  }
  if (error) *error = "cannot copy aside '" + path + "': no free name for a copy";
  return {};
}

std::string Join(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path;
  // Normalising works on the text alone, without asking the disk about links. It keeps a trailing
  // slash, so "/a/b/../c/" becomes "/a/c/" and the loop makes it "/a/c"; the root "/" stays.
  std::string out = absolute.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

namespace {
// A variable that is set but empty counts as unset. The last fallback is relative to the current
// folder until PlayerDataFolder makes it absolute.
std::string ChosenDataFolder(const std::string& override_) {
  if (!override_.empty()) return override_;
  if (const char* env = std::getenv("KALVEX_DATA_DIR"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return Join(xdg, "kalvex");
  if (const char* home = std::getenv("HOME"); home && *home) return Join(Join(Join(home, ".local"), "share"), "kalvex");
  return "kalvex-data";
}
}  // namespace

// Absolute once here, so paths stored under it stay valid whatever the current folder later is.
std::string PlayerDataFolder(const std::string& override_) { return Absolute(ChosenDataFolder(override_)); }

bool AppendText(const std::string& path, const std::string& text, std::string* error) {
#ifdef KX_HAS_POSIX_FILES
  // O_APPEND puts each write at the current end of the file, even if another process has added to
  // it meanwhile.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error) *error = "not a regular file";
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted call is retried from the same offset. On any other failure the bytes already
    // appended stay in the file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
#else
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << text;
  if (!out) {
    if (error) *error = "could not append";
    return false;
  }
#endif
  if (writeObserver) writeObserver(path);
  return true;
}

long long FileSize(const std::string& path) {
  std::error_code ec;
  // A link, a folder and a missing path all give -1, because the type is taken without following
  // links.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec))) return -1;
  auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<long long>(size);
}

bool RenameOver(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) {
    if (error) *error = ec.message();
    return false;
  }
  // The observer hears only of the destination, not that the old name is gone.
  if (writeObserver) writeObserver(to);
  return true;
}

}  // namespace kx::files
