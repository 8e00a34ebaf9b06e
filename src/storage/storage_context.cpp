#include "storage/storage_context.h"

#include "engine/core/log.h"

#include <algorithm>
#include <vector>

namespace {
StorageContext* bound = nullptr;
// Live contexts, the most recently bound last: when the bound one goes, the one bound before it
// takes over, so a world that outlives a later one keeps its storage.
std::vector<StorageContext*>& Live() {
  static std::vector<StorageContext*> live;
  return live;
}
void Bind(StorageContext* context) {
  auto& live = Live();
  std::erase(live, context);
  live.push_back(context);
  bound = context;
}
}  // namespace

StorageContext::StorageContext(kx::World& world) : world_(world) { Bind(this); }

StorageContext::~StorageContext() {
  auto& live = Live();
  std::erase(live, this);
  if (bound == this) bound = live.empty() ? nullptr : live.back();
}

StorageContext& StorageContext::Of(kx::World& world) {
  StorageContext& context = world.System<StorageContext>();
  Bind(&context);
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
  // A failure is logged (once) by the preference store.
  return !world_.Prefs().Dirty() || world_.Prefs().Save();
}

std::string StorageContext::UnsavedData(kx::World& world) {
  std::string report;
  if (world.Prefs().SaveFailing()) report = "preferences (" + world.Prefs().SaveError() + ")";
  auto* context = world.FindSystem<StorageContext>();
  if (context && context->data_ && context->data_->FailedWrites() > 0) {
    if (!report.empty()) report += "; ";
    report += std::to_string(context->data_->FailedWrites()) + " data-file write(s) (last: " + context->data_->LastWriteError() + ")";
  }
  return report;
}
