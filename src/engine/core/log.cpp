/*
 * Passes each message through an error counter, the active capture and then the print threshold.
 * The level, printer, counter and capture pointer are globals shared by all callers, without
 * locking.
 */
#include "engine/core/log.h"

#include <cstdio>

namespace kx {
namespace {
LogCapture* g_capture = nullptr;
LogLevel g_printLevel = LogLevel::Info;
std::size_t g_errors = 0;
Log::Printer g_printer = nullptr;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Silent: return "silent";
  }
  return "?";
}
}  // namespace

void Log::Write(LogLevel level, const std::string& message) {
  if (level == LogLevel::Error) ++g_errors;
  if (g_capture) g_capture->entries_.push_back({level, message});
  // Checked after counting and capturing, so a message too low to print is still recorded.
  if (level < g_printLevel) return;
  if (g_printer) g_printer(level, message);
  else std::fprintf(stderr, "[%s] %s\n", LevelName(level), message.c_str());
}

void Log::SetPrintLevel(LogLevel level) { g_printLevel = level; }

std::size_t Log::ErrorCount() { return g_errors; }
void Log::SetPrinter(Printer printer) { g_printer = printer; }

// Captures nest: the new one receives all messages until its destructor restores the previous one,
// so they must end in reverse order of creation.
LogCapture::LogCapture() : previous_(g_capture) { g_capture = this; }
LogCapture::~LogCapture() { g_capture = previous_; }

bool LogCapture::Contains(const std::string& fragment) const { return Count(fragment) > 0; }

size_t LogCapture::Count(const std::string& fragment) const {
  size_t n = 0;
  for (const auto& e : entries_)
    if (e.message.find(fragment) != std::string::npos) ++n;
  return n;
}

}  // namespace kx
