#include "app/shared_ui_manager.h"

#include "app/loading_panel.h"
#include "engine/content/component_registry.h"
#include "engine/scene/world.h"

KX_REGISTER_COMPONENT(SharedUIManager);

void SharedUIManager::VisitFields(kx::FieldVisitor& v) { v("_loadingPanel", _loadingPanel); }

void SharedUIManager::Validate(kx::ValidationReport& report) {
  if (!_loadingPanel) report.Error("_loadingPanel is not set");
}

void SharedUIManager::OnInit() {
  Singleton<SharedUIManager>::OnInit();
  GetWorld().GetTime().SetTargetFrameRate(kTargetFrameRate);
}
