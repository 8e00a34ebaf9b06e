#pragma once
// Levelled log with a capturable sink; the game writes its fixed texts through it.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kx {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Silent = 4 };

struct LogEntry {
  LogLevel level;
  std::string message;
};

class Log {
 public:
  static void Write(LogLevel level, const std::string& message);
  static void Debug(const std::string& m) { Write(LogLevel::Debug, m); }
  static void Info(const std::string& m) { Write(LogLevel::Info, m); }
  static void Warning(const std::string& m) { Write(LogLevel::Warning, m); }
  static void Error(const std::string& m) { Write(LogLevel::Error, m); }

  // Messages below this level are not printed (they are still captured).
  static void SetPrintLevel(LogLevel level);
  // Errors written so far, printed or not; a caller compares two readings to learn whether
  // an operation logged any.
  static std::size_t ErrorCount();
  // Where printed messages go (a platform's console); null prints them to stderr.
  using Printer = void (*)(LogLevel level, const std::string& message);
  static void SetPrinter(Printer printer);
};

// Collects every message written while it lives; tests use it to read the log.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogEntry>& Entries() const { return entries_; }
  bool Contains(const std::string& fragment) const;
  size_t Count(const std::string& fragment) const;
  void Clear() { entries_.clear(); }

 private:
  friend class Log;
  std::vector<LogEntry> entries_;
  LogCapture* previous_;
};

}  // namespace kx
