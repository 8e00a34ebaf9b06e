/*
 * Sets the target frame rate once the singleton base has initialised, and shows the consent dialog
 * on request, sending the analytics event only when there is a dialog to activate.
 */
#include "app/shared_ui_manager.h"

#include "ads/gdpr_pop_up.h"
#include "analytics/analytic_manager.h"
#include "app/loading_panel.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(SharedUIManager);

void SharedUIManager::VisitFields(kx::FieldVisitor& v) {
  v("_loadingPanel", _loadingPanel);
  v("_gdprPanel", _gdprPanel);
}

void SharedUIManager::Validate(kx::ValidationReport& report) {
  // Only the loading panel is required; a missing consent dialog is logged when ShowGDPRDialog is
  // called.
  if (!_loadingPanel) report.Error("_loadingPanel is not set");
}

void SharedUIManager::OnInit() {
  Singleton<SharedUIManager>::OnInit();
  GetWorld().GetTime().SetTargetFrameRate(kTargetFrameRate);
}

void SharedUIManager::ShowGDPRDialog() {
  GDPRPopUp* popUp = _gdprPanel.Get();
  if (!popUp) {
    kx::Log::Error("Something Wrong: no consent dialog");
    return;
  }
  popUp->Owner().SetActive(true);
  AnalyticManager::CustomEvent("Gdpr Dialog showed");
}
