#pragma once
// Plain file access for the player data folder: whole-file reads and atomic replacement.
#include <optional>
#include <string>

namespace kx::files {

std::optional<std::string> ReadText(const std::string& path);
// Writes a temporary file in the same folder, flushes it to disk and renames it over the
// target, so the target holds either its old or its new content. False with a message on failure.
bool WriteTextAtomic(const std::string& path, const std::string& content, std::string* error = nullptr);
// Called after every successful WriteTextAtomic with the written path, e.g. by a host whose
// storage must be flushed explicitly (browser storage). One observer; null removes it.
using WriteObserver = void (*)(const std::string& path);
void SetWriteObserver(WriteObserver observer);
bool Exists(const std::string& path);
bool EnsureDirectory(const std::string& path);
// Moves a damaged file aside as "<path>.damaged-<n>"; returns the new name or empty.
std::string KeepAside(const std::string& path);
std::string Join(const std::string& folder, const std::string& name);

// The player data folder: the override when given, else $KALVEX_DATA_DIR, else
// $XDG_DATA_HOME/kalvex, else ~/.local/share/kalvex.
std::string PlayerDataFolder(const std::string& override_ = "");

}  // namespace kx::files
