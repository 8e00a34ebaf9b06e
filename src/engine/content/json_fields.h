#pragma once
// Field visitors that read declared fields from JSON and write them to JSON.
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "engine/content/fields.h"

namespace kx {

using Json = nlohmann::json;

// A JSON number as a float: empty when it is not a number, not finite, or beyond float range.
std::optional<float> FiniteFloat(const Json& j);

// Turns a reference into its JSON form, and back.
class RefEncoder {
 public:
  virtual ~RefEncoder() = default;
  virtual Json Encode(Object* target) = 0;
};

class RefResolver {
 public:
  virtual ~RefResolver() = default;
  // Returns false with a message when the reference cannot be resolved.
  virtual bool Resolve(const Json& spec, RefSlot& slot, std::string& error) = 0;
};

class JsonFieldWriter final : public FieldVisitor {
 public:
  JsonFieldWriter(Json& out, RefEncoder* encoder) : target_(&out), encoder_(encoder) {}

  void Bool(const char* name, bool& value) override { Slot(name) = value; }
  void Int(const char* name, int& value) override { Slot(name) = value; }
  void Enum(const char* name, int& value, EnumRange) override { Slot(name) = value; }
  void Float(const char* name, float& value) override;
  void String(const char* name, std::string& value) override { Slot(name) = value; }
  void Floats(const char* name, float* values, int count) override;
  void Reference(const char* name, RefSlot& slot) override;
  void List(const char* name, ListSlot& list) override;
  void Record(const char* name, RecordSlot& record) override;

 private:
  Json& Slot(const char* name) { return name ? (*target_)[name] : *target_; }
  Json* target_;
  RefEncoder* encoder_;
};

class JsonFieldReader final : public FieldVisitor {
 public:
  // Errors go to the report, prefixed with the context (file, object, component).
  JsonFieldReader(const Json& in, RefResolver* resolver, ValidationReport& report)
      : source_(&in), resolver_(resolver), report_(report) {}

  void Bool(const char* name, bool& value) override;
  void Int(const char* name, int& value) override;
  void Enum(const char* name, int& value, EnumRange range) override;
  void Float(const char* name, float& value) override;
  void String(const char* name, std::string& value) override;
  void Floats(const char* name, float* values, int count) override;
  void Reference(const char* name, RefSlot& slot) override;
  void List(const char* name, ListSlot& list) override;
  void Record(const char* name, RecordSlot& record) override;

  // Reports every key of the object that no field consumed.
  void ReportUnknown(const std::set<std::string>& reserved = {});

 private:
  const Json* Source(const char* name);
  void Fail(const char* name, const std::string& message);
  std::string FieldPath(const char* name) const;

  const Json* source_;
  RefResolver* resolver_;
  ValidationReport& report_;
  std::set<std::string> consumed_;
  std::string prefix_;
};

}  // namespace kx
