/*
 * Moves values between C++ fields and JSON through one visitor interface, with a writer that fills
 * a target value and a reader that checks before it assigns. The reader looks each field up
 * through Source, which also records the key, so that ReportUnknown can later list the keys no
 * field asked for. A missing key leaves the field untouched, and a value of the wrong kind is
 * reported without stopping the visit. Lists and records recurse through an inner visitor built on
 * the nested value.
 */
#include "engine/content/json_fields.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kx {

namespace {
// An integer JSON value, with unsigned ones beyond the signed range saturated.
std::int64_t WholeNumber(const Json& j) {
  // The library keeps negative integers in the signed form, which fits the result type as it is;
  // only the unsigned form needs the check below.
  if (!j.is_number_unsigned()) return j.get<std::int64_t>();
  const std::uint64_t u = j.get<std::uint64_t>();
  // A plain cast would turn 18446744073709551615 into -1, which could then pass a caller's range
  // check. Saturated, it stays above the int range.
  return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                                  : static_cast<std::int64_t>(u);
}
}  // namespace

std::optional<float> FiniteFloat(const Json& j) {
  if (!j.is_number()) return std::nullopt;
  const double d = j.get<double>();
  // 1e39 is finite as a double but above the float maximum of about 3.4e38, and converting it
  // would be undefined behaviour, so the range is checked first.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(d);
}

void JsonFieldWriter::Float(const char* name, float& value) { Slot(name) = value; }

void JsonFieldWriter::Floats(const char* name, float* values, int count) {
  Json arr = Json::array();
  for (int i = 0; i < count; ++i) arr.push_back(values[i]);
  Slot(name) = std::move(arr);
}

void JsonFieldWriter::Reference(const char* name, RefSlot& slot) {
  Object* target = slot.Get();
  // A null target and a missing encoder both give JSON null, which JsonFieldReader::Reference
  // takes as an order to clear the slot.
  Slot(name) = (target && encoder_) ? encoder_->Encode(target) : Json(nullptr);
}

void JsonFieldWriter::List(const char* name, ListSlot& list) {
  Json arr = Json::array();
  for (std::size_t i = 0; i < list.Size(); ++i) {
    Json element;
    // The inner writer targets the element itself: a visit with a null name replaces it whole,
    // while a named one adds a key to it.
    JsonFieldWriter inner(element, encoder_);
    list.VisitElement(i, inner);
    arr.push_back(std::move(element));
  }
  Slot(name) = std::move(arr);
}

void JsonFieldWriter::Record(const char* name, RecordSlot& record) {
  // Starting from an object keeps a record with no fields as {}, which the reader accepts; a
  // default Json would be null and be rejected.
  Json obj = Json::object();
  JsonFieldWriter inner(obj, encoder_);
  record.Visit(inner);
  Slot(name) = std::move(obj);
}

// A null name means the source value itself, as for a list element. A named lookup in something
// that is not an object counts as missing, so no error is raised here.
const Json* JsonFieldReader::Source(const char* name) {
  if (!name) return source_;
  if (!source_->is_object()) return nullptr;
  auto it = source_->find(name);
  if (it == source_->end()) return nullptr;
  // Marked before any type check, so a field with a bad value gets its own error and not a second
  // one as unknown.
  consumed_.insert(name);
  return &*it;
}

std::string JsonFieldReader::FieldPath(const char* name) const {
  if (!name) return prefix_.empty() ? "[]" : prefix_;
  return prefix_ + name;
}

void JsonFieldReader::Fail(const char* name, const std::string& message) {
  report_.Error("field '" + FieldPath(name) + "': " + message);
}

void JsonFieldReader::Bool(const char* name, bool& value) {
  const Json* j = Source(name);
  if (!j) return;
  if (!j->is_boolean()) return Fail(name, "expected true or false");
  value = j->get<bool>();
}

void JsonFieldReader::Int(const char* name, int& value) {
  const Json* j = Source(name);
  if (!j) return;
  if (!j->is_number_integer()) return Fail(name, "expected a whole number");
  const std::int64_t v = WholeNumber(*j);
  // The comparison is in 64 bits, so 3000000000 is refused here instead of being narrowed. The
  // message dumps the original JSON, not the saturated number.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return Fail(name, j->dump() + " is out of range for a whole number");
  value = static_cast<int>(v);
}

void JsonFieldReader::Enum(const char* name, int& value, EnumRange range) {
  const Json* j = Source(name);
  if (!j) return;
  const std::string allowed = std::to_string(range.first) + " to " + std::to_string(range.last);
  if (!j->is_number_integer()) return Fail(name, "expected a whole number from " + allowed);
  const std::int64_t v = WholeNumber(*j);
  if (v < range.first || v > range.last) return Fail(name, j->dump() + " is out of range (" + allowed + ")");
  value = static_cast<int>(v);
}

void JsonFieldReader::Float(const char* name, float& value) {
  const Json* j = Source(name);
  if (!j) return;
  if (!j->is_number()) return Fail(name, "expected a number");
  auto f = FiniteFloat(*j);
  if (!f) return Fail(name, "number out of float range");
  value = *f;
}

void JsonFieldReader::String(const char* name, std::string& value) {
  const Json* j = Source(name);
  if (!j) return;
  if (!j->is_string()) return Fail(name, "expected a string");
  value = j->get<std::string>();
}

void JsonFieldReader::Floats(const char* name, float* values, int count) {
  const Json* j = Source(name);
  if (!j) return;
  if (!j->is_array() || static_cast<int>(j->size()) != count)
    return Fail(name, "expected a list of " + std::to_string(count) + " numbers");
  // Values are gathered here first, so a bad entry at index 2 of 3 leaves the caller's array
  // wholly unchanged.
  std::vector<float> read(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const Json& n = (*j)[static_cast<size_t>(i)];
    if (!n.is_number()) return Fail(name, "expected numbers");
    auto f = FiniteFloat(n);
    if (!f) return Fail(name, "number out of float range");
    read[static_cast<size_t>(i)] = *f;
  }
  for (int i = 0; i < count; ++i) values[i] = read[static_cast<size_t>(i)];
}

void JsonFieldReader::Reference(const char* name, RefSlot& slot) {
  const Json* j = Source(name);
  if (!j) return;
  if (j->is_null()) {
    slot.Set(nullptr);
    return;
  }
  if (!resolver_) return Fail(name, "references cannot be read here");
  std::string error;
  if (!resolver_->Resolve(*j, slot, error)) Fail(name, error);
}

void JsonFieldReader::List(const char* name, ListSlot& list) {
  const Json* j = Source(name);
  if (!j) return;
  if (!j->is_array()) return Fail(name, "expected a list");
  list.Resize(j->size());
  for (std::size_t i = 0; i < j->size(); ++i) {
    JsonFieldReader inner((*j)[i], resolver_, report_);
    // With name "items" and i = 2 this gives "items[2]"; a record in that element adds a dot, so
    // its field reads as "items[2].hp".
    inner.prefix_ = FieldPath(name) + "[" + std::to_string(i) + "]";
    list.VisitElement(i, inner);
  }
}

void JsonFieldReader::Record(const char* name, RecordSlot& record) {
  const Json* j = Source(name);
  if (!j) return;
  if (!j->is_object()) return Fail(name, "expected an object");
  JsonFieldReader inner(*j, resolver_, report_);
  inner.prefix_ = FieldPath(name) + ".";
  record.Visit(inner);
  // Each record has its own reader and consumed set, so its stray keys must be reported before
  // inner is gone.
  inner.ReportUnknown();
}

// Call it after the fields were visited, since a key counts as known only once Source has found
// it. Keys in reserved are passed over silently.
void JsonFieldReader::ReportUnknown(const std::set<std::string>& reserved) {
  if (!source_->is_object()) return;
  for (auto it = source_->begin(); it != source_->end(); ++it) {
    if (consumed_.count(it.key()) || reserved.count(it.key())) continue;
    report_.Error("unknown field '" + prefix_ + it.key() + "'");
  }
}

}  // namespace kx
