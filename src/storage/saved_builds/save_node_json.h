#pragma once
// Text of a stored tree: written without whitespace, members in declared order, numbers in
// invariant notation; read back only when the whole text has the right shape and size.
#include <optional>
#include <string>
#include <string_view>

#include "storage/saved_builds/save_records.h"

namespace Database::savejson {

inline constexpr std::size_t kMaxBytes = 1024 * 1024;
// Levels of nodes below and including the root.
inline constexpr int kMaxDepth = 64;

// Non-finite numbers are written as 0.
std::string Write(const SaveNodeJson& root);

struct ReadResult {
  std::optional<SaveNodeJson> tree;
  std::string error;  // why the text was refused, when it was
};
// The tree, or the reason it is refused: empty, larger than kMaxBytes, nested deeper than
// kMaxDepth, not JSON, or of the wrong shape (a member of the wrong type, a number out of
// float range). Never throws on any input.
ReadResult Read(std::string_view text);

}  // namespace Database::savejson
