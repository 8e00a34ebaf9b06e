/*
 * Gives game code typed reads and writes over one text key-value store, through two component
 * classes that share the template below. Setters turn values into text and getters parse them
 * back, and both fetch the store from the current StorageContext for each call. The scene object
 * exists to give the facade a live instance; the data does not depend on it. DataManagerGS narrows
 * DeleteAll to its own keys, because both classes work on the same store.
 */
#include "storage/data_manager.h"

#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "storage/number_text.h"
#include "storage/storage_context.h"

namespace storage::detail {

template <class Self>
Self* DataStoreFacade<Self>::Instance() {
  // Reuses the live instance, or makes an object for one when a context exists. With no context
  // the result is null, so callers must check it.
  if (Self* live = instance_.Get()) return live;
  StorageContext* context = StorageContext::Current();
  if (!context) return nullptr;
  kx::SceneObject* object = context->GetWorld().CreateObject(Self::kObjectName);
  Self* made = object->template AddComponent<Self>();
  // OnCreate also registers the instance, so this fills the slot only if it is still empty.
  if (!instance_.Get()) instance_.Reset(made);
  object->MarkPersistent();
  return instance_.Get();
}

template <class Self>
void DataStoreFacade<Self>::OnCreate() {
  // The first component to arrive becomes the instance. A later one destroys the object it sits on
  // and leaves the first in place.
  Self* current = instance_.Get();
  if (!current) {
    instance_.Reset(static_cast<Self*>(this));
    Owner().MarkPersistent();
    StorageContext::Of(GetWorld()).Data();
  } else if (current != this) {
    GetWorld().Destroy(&Owner());
  }
}

template <class Self>
void DataStoreFacade<Self>::OnDestroy() {
  // A duplicate being destroyed must not clear the slot that belongs to the live instance.
  if (instance_.Stored() == this) instance_.Reset();
}

template <class Self>
KeyValueStore* DataStoreFacade<Self>::Store() {
  // The store belongs to the world, not to the scene object, so reads and writes work at any
  // moment (also while the world tears down) without making the object.
  StorageContext* context = StorageContext::Current();
  // The callers below turn this null into a result of their own: false for writes and checks, the
  // default for reads.
  if (!context) {
    kx::Log::Error(std::string(Self::kObjectName) + ": no world to store data in");
    return nullptr;
  }
  return &context->Data();
}

template <class Self>
bool DataStoreFacade<Self>::SetInt(const std::string& key, int value) {
  return SetString(key, FormatInt(value));
}

template <class Self>
bool DataStoreFacade<Self>::SetFloat(const std::string& key, float value) {
  return SetString(key, FormatFloat(value));
}

template <class Self>
bool DataStoreFacade<Self>::SetString(const std::string& key, const std::string& value) {
  KeyValueStore* store = Store();
  return store && store->Set(key, value);
}

template <class Self>
int DataStoreFacade<Self>::GetInt(const std::string& key, int defValue) {
  KeyValueStore* store = Store();
  const std::string* text = store ? store->Find(key) : nullptr;
  if (!text) return defValue;
  // The default covers a missing key, not bad text. With "abc" stored and a default of 5, the
  // result is 0.
  return ParseInt32(*text).value_or(0);
}

template <class Self>
float DataStoreFacade<Self>::GetFloat(const std::string& key, float defValue) {
  KeyValueStore* store = Store();
  const std::string* text = store ? store->Find(key) : nullptr;
  if (!text) return defValue;
  // Same rule as GetInt: text that does not parse gives 0, not the default.
  return ParseFloat(*text).value_or(0.0f);
}

template <class Self>
std::string DataStoreFacade<Self>::GetString(const std::string& key, const std::string& defValue) {
  KeyValueStore* store = Store();
  const std::string* text = store ? store->Find(key) : nullptr;
  return text ? *text : defValue;
}

template <class Self>
bool DataStoreFacade<Self>::HasKey(const std::string& key) {
  KeyValueStore* store = Store();
  return store && store->HasKey(key);
}

template <class Self>
bool DataStoreFacade<Self>::DeleteKey(const std::string& key) {
  KeyValueStore* store = Store();
  return store && store->Delete(key);
}

template <class Self>
bool DataStoreFacade<Self>::DeleteAll() {
  KeyValueStore* store = Store();
  return store && store->DeleteAll();
}

// The template bodies live in this source file, so other sources link against these two
// instantiations. A further facade class needs its own line here.
template class DataStoreFacade<DataManager>;
template class DataStoreFacade<DataManagerGS>;

}  // namespace storage::detail

bool DataManagerGS::IsOwnKey(const std::string& key) {
  // Finding the prefix at position 0 means the key starts with it, so "vsr1" matches. The names
  // below must match in full: "music" does, "music2" does not.
  for (const char* prefix : {"Gp", "TSc", "vsr"})
    if (key.rfind(prefix, 0) == 0) return true;
  return key == "vibration" || key == "music" || key == "auto reload";
}

bool DataManagerGS::DeleteAll() {
  storage::KeyValueStore* store = Store();
  if (!store) return false;
  bool ok = true;
  for (const std::string& key : store->Keys())
    if (IsOwnKey(key)) ok = store->Delete(key) && ok;
  return ok;
}

KX_REGISTER_COMPONENT(DataManager);
KX_REGISTER_COMPONENT(DataManagerGS);
