// Fuzzes the saved-build reader: any text is either refused with a reason or read as a tree
// that writes back to a text reading as the same tree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/saved_builds/save_node_json.h"

namespace {
void Check(bool ok) {
  if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sj = Database::savejson;
  sj::ReadResult read = sj::Read(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(read.tree.has_value() != !read.error.empty());
  if (!read.tree) return 0;
  std::string written = sj::Write(*read.tree);
  if (written.size() > sj::kMaxBytes) return 0;
  sj::ReadResult again = sj::Read(written);
  Check(again.tree && *again.tree == *read.tree);
  Check(sj::Write(*again.tree) == written);
  return 0;
}
