#include "storage/storage_context.h"

#include "engine/core/log.h"

namespace {
StorageContext* bound = nullptr;
}

StorageContext::StorageContext(kx::World& world) : world_(world) { bound = this; }

StorageContext::~StorageContext() {
  if (bound == this) bound = nullptr;
}

StorageContext& StorageContext::Of(kx::World& world) {
  StorageContext& context = world.System<StorageContext>();
  bound = &context;
  return context;
}

StorageContext* StorageContext::Current() { return bound; }

storage::KeyValueStore& StorageContext::Data() {
  if (!data_) {
    if (world_.DataDir().empty()) kx::Log::Info("Data store: no data folder; records are kept in memory only");
    data_ = std::make_unique<storage::KeyValueStore>(world_.DataDir(), world_.Prefs());
  }
  return *data_;
}

bool StorageContext::FlushPrefs() {
  if (!world_.Prefs().Dirty()) return true;
  if (world_.Prefs().Save()) return true;
  kx::Log::Error("Preferences: cannot save " + world_.Prefs().FilePath());
  return false;
}
