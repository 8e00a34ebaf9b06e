/*
 * Checks a name in one pass, testing each part when its slash arrives and the last one after the
 * loop.
 */
#include "engine/content/content_names.h"

namespace kx {

bool IsSafeContentName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
  // ".." fails for want of a character other than a dot, while "a..b" passes.
  auto partOk = [](const std::string& p) { return !p.empty() && p.find_first_not_of('.') != std::string::npos; };
  std::string part;
  for (char c : name) {
    if (c == '/') {
      if (!partOk(part)) return false;
      part.clear();
      continue;
    }
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ' ';
    if (!ok) return false;
    part += c;
  }
  return partOk(part);
}

}  // namespace kx
