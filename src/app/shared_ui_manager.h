#pragma once
// The shared screens that every scene uses: the loading panel and the consent dialog. A
// persistent singleton that sets the target frame rate of the game.
#include "core/singleton.h"
#include "engine/core/object.h"

class LoadingPanel;
class GDPRPopUp;

class SharedUIManager : public Singleton<SharedUIManager> {
  KX_COMPONENT(SharedUIManager)
 public:
  static constexpr int kTargetFrameRate = 45;

  kx::Ref<LoadingPanel> _loadingPanel;
  kx::Ref<GDPRPopUp> _gdprPanel;
  LoadingPanel* GetLoadingPanel() const { return _loadingPanel.Get(); }
  GDPRPopUp* GDPRDialog() const { return _gdprPanel.Get(); }
  // Activates the consent dialog and reports it ("Gdpr Dialog showed").
  void ShowGDPRDialog();

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnInit() override;
};
