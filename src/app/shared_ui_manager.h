#pragma once
// The shared screens that every scene uses: for now the loading panel. A persistent singleton
// that sets the target frame rate of the game.
#include "core/singleton.h"
#include "engine/core/object.h"

class LoadingPanel;

class SharedUIManager : public Singleton<SharedUIManager> {
  KX_COMPONENT(SharedUIManager)
 public:
  static constexpr int kTargetFrameRate = 45;

  kx::Ref<LoadingPanel> _loadingPanel;
  LoadingPanel* GetLoadingPanel() const { return _loadingPanel.Get(); }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnInit() override;
};
