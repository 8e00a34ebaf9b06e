#pragma once
// Custom analytics events by name, written to the local sink of the player data folder.
// A networked sink added later must wait for an explicit consent answer.
#include <map>
#include <memory>
#include <string>

#include "analytics/analytics_sink.h"
#include "core/singleton.h"

class AnalyticManager : public Singleton<AnalyticManager> {
  KX_COMPONENT(AnalyticManager)
 public:
  static void CustomEvent(const std::string& eventName);
  // The data is not recorded: the local log keeps names only.
  static void CustomEvent(const std::string& eventName, const std::map<std::string, std::string>& eventData);
  // Events sent in this run, for state dumps.
  int SentCount() const { return sent_; }
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnInit() override;

 private:
  std::unique_ptr<AnalyticsSink> sink_;
  int sent_ = 0;
  std::string last_;
};
