/*
 * Counts named events and hands each one, stamped with the world clock's UTC ticks, to the file
 * sink that OnInit creates.
 */
#include "analytics/analytic_manager.h"

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/core/log.h"

KX_REGISTER_COMPONENT(AnalyticManager);

void AnalyticManager::OnInit() {
  Singleton<AnalyticManager>::OnInit();
  sink_ = std::make_unique<AnalyticsSink>(GetWorld().DataDir());
}

void AnalyticManager::CustomEvent(const std::string& eventName) {
  AnalyticManager* m = Instance();
  if (!m) {
    kx::Log::Info("Analytics (no manager): " + eventName);
    return;
  }
  // Counted before the write, so the total includes events that the sink then fails to store.
  ++m->sent_;
  m->last_ = eventName;
  if (m->sink_) m->sink_->Append(m->GetWorld().GetClock().UtcTicks(), eventName);
}

void AnalyticManager::CustomEvent(const std::string& eventName, const std::map<std::string, std::string>&) {
  CustomEvent(eventName);
}

void AnalyticManager::DumpState(nlohmann::json& state) const {
  state["sent"] = sent_;
  state["last"] = last_;
}
