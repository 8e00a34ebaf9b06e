#pragma once
// Field declarations. A component lists its fields once in VisitFields:
//   void VisitFields(FieldVisitor& v) override { v("speed", speed); v("target", target); }
// and the same declaration serves loading from JSON, copying on instantiate and dumping.
// Supported: bool, int, float, std::string, enums (as int, within the range declared with
// KX_ENUM_RANGE), Vec2/3/4 (and Color), Quat, Ref<SceneObject>, Ref<T> for component types,
// std::vector of any supported type, and records (types with a VisitFields(FieldVisitor&)
// member).
#include <concepts>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/object.h"

namespace kx {

class SceneObject;
class Component;
class FieldVisitor;

// The valid values of an enum field, first to last.
struct EnumRange {
  int first;
  int last;
};

// Declares the values an enum field may take, once, at namespace scope in the namespace of the
// enum (after its class when the enum is nested):
//   enum class GunShootType { None = 0, Single = 1, Continues = 2 };
//   KX_ENUM_RANGE(GunShootType, None, Continues);
#define KX_ENUM_RANGE(Type, First, Last)                                                     \
  [[maybe_unused]] constexpr ::kx::EnumRange KxEnumRange(Type) {                             \
    return {static_cast<int>(Type::First), static_cast<int>(Type::Last)};                    \
  }                                                                                          \
  static_assert(static_cast<int>(Type::First) <= static_cast<int>(Type::Last), "empty range")

template <class E>
concept DeclaredEnumRange = std::is_enum_v<E> && requires(E e) {
  { KxEnumRange(e) } -> std::same_as<EnumRange>;
};

// Type-erased access to a reference field.
class RefSlot {
 public:
  virtual ~RefSlot() = default;
  virtual bool TargetsObject() const = 0;  // a scene object rather than a component
  virtual Object* Get() const = 0;
  // False when the target's type does not fit the field.
  virtual bool Set(Object* target) = 0;
  virtual const char* ExpectedType() const = 0;
};

class ListSlot {
 public:
  virtual ~ListSlot() = default;
  virtual std::size_t Size() const = 0;
  virtual void Resize(std::size_t size) = 0;
  virtual void VisitElement(std::size_t index, FieldVisitor& visitor) = 0;
};

class RecordSlot {
 public:
  virtual ~RecordSlot() = default;
  virtual void Visit(FieldVisitor& visitor) = 0;
};

template <class T>
concept FieldRecord = requires(T& t, FieldVisitor& v) { t.VisitFields(v); };

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;

  virtual void Bool(const char* name, bool& value) = 0;
  virtual void Int(const char* name, int& value) = 0;
  // An enum as its whole number; readers refuse values outside the range.
  virtual void Enum(const char* name, int& value, EnumRange range) = 0;
  virtual void Float(const char* name, float& value) = 0;
  virtual void String(const char* name, std::string& value) = 0;
  virtual void Floats(const char* name, float* values, int count) = 0;
  virtual void Reference(const char* name, RefSlot& slot) = 0;
  virtual void List(const char* name, ListSlot& list) = 0;
  virtual void Record(const char* name, RecordSlot& record) = 0;

  template <class T>
  void operator()(const char* name, T& value);
};

template <class T>
class TypedRefSlot final : public RefSlot {
 public:
  explicit TypedRefSlot(Ref<T>& ref) : ref_(ref) {}
  bool TargetsObject() const override { return std::is_same_v<T, SceneObject>; }
  Object* Get() const override { return const_cast<std::remove_const_t<T>*>(ref_.Get()); }
  bool Set(Object* target) override {
    if (!target) {
      ref_.Reset();
      return true;
    }
    auto* typed = dynamic_cast<T*>(target);
    if (!typed) return false;
    ref_.Reset(typed);
    return true;
  }
  const char* ExpectedType() const override {
    if constexpr (requires { T::kTypeName; }) {
      return T::kTypeName;
    } else if constexpr (std::is_same_v<T, SceneObject>) {
      return "SceneObject";
    } else {
      return "Component";
    }
  }

 private:
  Ref<T>& ref_;
};

template <class T>
class TypedListSlot final : public ListSlot {
 public:
  explicit TypedListSlot(std::vector<T>& list) : list_(list) {}
  std::size_t Size() const override { return list_.size(); }
  void Resize(std::size_t size) override { list_.resize(size); }
  void VisitElement(std::size_t index, FieldVisitor& visitor) override;

 private:
  std::vector<T>& list_;
};

template <class T>
class TypedRecordSlot final : public RecordSlot {
 public:
  explicit TypedRecordSlot(T& record) : record_(record) {}
  void Visit(FieldVisitor& visitor) override { record_.VisitFields(visitor); }

 private:
  T& record_;
};

template <class T>
void FieldVisitor::operator()(const char* name, T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    Bool(name, value);
  } else if constexpr (std::is_same_v<T, int>) {
    Int(name, value);
  } else if constexpr (std::is_same_v<T, float>) {
    Float(name, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    String(name, value);
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(DeclaredEnumRange<T>, "an enum field needs its range: KX_ENUM_RANGE(Type, First, Last)");
    int v = static_cast<int>(value);
    Enum(name, v, KxEnumRange(value));
    value = static_cast<T>(v);
  } else if constexpr (std::is_same_v<T, Vec2>) {
    Floats(name, &value.x, 2);
  } else if constexpr (std::is_same_v<T, Vec3>) {
    Floats(name, &value.x, 3);
  } else if constexpr (std::is_same_v<T, Vec4>) {
    Floats(name, &value.x, 4);
  } else if constexpr (std::is_same_v<T, Quat>) {
    float q[4] = {value.x, value.y, value.z, value.w};
    Floats(name, q, 4);
    value = Quat(q[3], q[0], q[1], q[2]);
  } else if constexpr (IsRef<T>::value) {
    TypedRefSlot<typename IsRef<T>::Target> slot(value);
    Reference(name, slot);
  } else if constexpr (IsVector<T>::value) {
    TypedListSlot<typename T::value_type> slot(value);
    List(name, slot);
  } else if constexpr (FieldRecord<T>) {
    TypedRecordSlot<T> slot(value);
    Record(name, slot);
  } else {
    static_assert(sizeof(T) == 0, "unsupported field type");
  }
}

template <class T>
void TypedListSlot<T>::VisitElement(std::size_t index, FieldVisitor& visitor) {
  if constexpr (std::is_same_v<T, bool>) {
    bool b = list_[index];
    visitor(nullptr, b);
    list_[index] = b;
  } else {
    visitor(nullptr, list_[index]);
  }
}

// Authoring problems found while loading or validating content.
class ValidationReport {
 public:
  void Error(const std::string& message) { errors_.push_back(context_ + message); }
  void SetContext(std::string context) { context_ = std::move(context); }
  const std::vector<std::string>& Errors() const { return errors_; }
  bool Ok() const { return errors_.empty(); }

 private:
  std::string context_;
  std::vector<std::string> errors_;
};

}  // namespace kx
