#pragma once
// Plain file access for the player data folder: whole-file reads and atomic replacement.
#include <optional>
#include <string>

namespace kx::files {

std::optional<std::string> ReadText(const std::string& path);

// A read of a file the game owns: only a regular file is opened, never through a symbolic link,
// and a FIFO or device never blocks the caller.
struct OwnRead {
  enum class Status {
    Ok,
    Missing,     // nothing at the path
    NotRegular,  // a symbolic link, folder, FIFO or device: refused, left as it is
    Failed,      // it exists but could not be read (permission, I/O error)
  };
  Status status = Status::Missing;
  std::string text;
  std::string error;  // the reason, for every status but Ok and Missing
};
OwnRead ReadOwnFile(const std::string& path);

// Writes a new temporary file (created exclusively under a unique name in the same folder, links
// never followed), flushes it to disk and renames it over the target, so the target holds either
// its old or its new content; a symbolic link at the target is replaced, never followed. The
// temporary file is removed on failure. False with a message on failure.
bool WriteTextAtomic(const std::string& path, const std::string& content, std::string* error = nullptr);
// Removes temporary files of WriteTextAtomic for this path that a crash left behind.
void RemoveLeftoverTemporaries(const std::string& path);
// Called after every successful WriteTextAtomic, KeepAside and CopyAside with the path written,
// e.g. by a host whose storage must be flushed explicitly (browser storage). One observer; null
// removes it.
using WriteObserver = void (*)(const std::string& path);
void SetWriteObserver(WriteObserver observer);
// Appends to a file the game owns (created when missing; a symbolic link is never followed).
// False with a message on failure.
bool AppendText(const std::string& path, const std::string& text, std::string* error = nullptr);
// The size of a regular file, or -1.
long long FileSize(const std::string& path);
// Renames a file over another (atomic on one file system). False with a message on failure.
bool RenameOver(const std::string& from, const std::string& to, std::string* error = nullptr);
bool Exists(const std::string& path);
// Whether anything (a dangling symbolic link too) is at the path.
bool EntryExists(const std::string& path);
bool EnsureDirectory(const std::string& path);
// Moves a damaged file aside as "<path>.damaged-<n>" with a number no copy has yet; an existing
// copy is never replaced. Returns the new name, or empty with *error set (the file stays).
std::string KeepAside(const std::string& path, std::string* error = nullptr);
// Writes a copy of the file's content under a new "<path>.damaged-<n>" name, leaving the file
// itself in place. Returns the copy's name, or empty with *error set.
std::string CopyAside(const std::string& path, const std::string& content, std::string* error = nullptr);
std::string Join(const std::string& folder, const std::string& name);
// The path made absolute against the current folder and normalised; unchanged when empty.
std::string Absolute(const std::string& path);

// The player data folder as an absolute path: the override when given, else $KALVEX_DATA_DIR,
// else $XDG_DATA_HOME/kalvex, else ~/.local/share/kalvex.
std::string PlayerDataFolder(const std::string& override_ = "");

}  // namespace kx::files
