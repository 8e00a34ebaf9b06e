#pragma once
// Performs gun actions for the player (on-screen buttons, shake) by putting scripted providers
// in place of the touch input, so the parts respond exactly as to a finger. Every action is
// bounded in time and gives the player's provider back however it ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "interaction/auto_interaction_provider.h"
#include "interaction/interaction_provider.h"

class Gun;
class MultiIntractableGunPart;

class GunAutoSimulator : public kx::Component {
  KX_COMPONENT(GunAutoSimulator)
 public:
  struct GunAction {
    std::function<void()> Action;
    std::string Name;
  };

  static constexpr float kTriggerSpeed = 2000.0f;   // pixels (or degrees) per second
  static constexpr float kLoadSpeed = 5000.0f;      // pixels per second
  static constexpr float kLockedPressSeconds = 0.5f;  // game time a locked trigger is held
  static constexpr float kActionTimeLimit = 3.0f;     // real seconds any wait may last
  static constexpr float kLoadedNormalized = 0.99f;

  // Raised when the Can… answers may have changed (an action began or ended, a part started
  // or stopped moving, the magazine came or went).
  kx::Event<> AvailabilityChanged;

  ~GunAutoSimulator() override;

  Gun* GetGun() const;
  IInteractionProvider* InteractionProvider() const;
  void SetInteractionProvider(IInteractionProvider* provider);

  // False while any of the simulator's actions runs or its trigger is held.
  virtual bool CanFire() const;
  virtual bool CanReload() const;
  virtual bool CanLoad() const;
  virtual bool CanSwitch() const;
  virtual bool HasLoad() const;
  virtual std::vector<GunAction> OtherActions() const { return {}; }

  // Press and hold the trigger (ignored while busy); TriggerEnd lets go of that press only.
  virtual void TriggerStart();
  virtual void TriggerEnd();
  // Throws std::logic_error("Override the method in child for other guns") for a gun without
  // a magazine holder.
  virtual void Reload();
  // Throws InvalidOperationError without a bolt carrier, std::logic_error for one without a
  // charging handle.
  virtual void Load();
  // Throws InvalidOperationError without a safety switch.
  virtual void Switch();
  void FireOnce();

  bool Busy() const { return actionRunning_ || triggerHeld_; }
  const std::vector<IUpdatable*>& Updatables() const { return updatables; }
  // Whether a scripted provider of this simulator is the gun's provider now.
  bool ScriptedProviderInPlace() const;

  void DumpState(nlohmann::json& state) const override;

 protected:
  // Marks the simulator busy while an action's routine lives and gives the player's provider
  // back however it ends; every action routine of a subclass holds one.
  struct ActionScope {
    kx::Ref<GunAutoSimulator> simulator;
    explicit ActionScope(GunAutoSimulator* s) : simulator(s) {}
    ~ActionScope() {
      if (GunAutoSimulator* s = simulator.Get()) {
        s->EndEveryProvider();
        s->SetBusyFlags(false, false);
      }
    }
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
  };

  void OnFrame() override;
  void OnDisable() override;

  // Ready for a new action: an initialised, interactive gun at rest and no action running.
  bool Ready() const;
  kx::Routine FireOnceRoutine();
  kx::Routine ReloadRoutine();
  kx::Routine LoadRoutine();
  // Runs an action's routine with the busy flag set; nothing when one already runs.
  bool RunAction(kx::Routine routine);
  // Holds the started provider until the condition holds or the time limit passes, then
  // stops it and gives the player's provider back.
  kx::Routine DriveUntil(IAutoInteractionProvider* provider, std::function<bool()> done);

  void PressTrigger();
  void ReleaseTrigger();

  // The simulator owns every provider it makes; a retired one is freed on the next frame.
  template <class P, class... A>
  P* MakeProvider(A&&... args) {
    auto p = std::make_unique<P>(std::forward<A>(args)...);
    P* raw = p.get();
    providers_.push_back(std::move(p));
    return raw;
  }
  void ApplyAutoInteractionProvider(IAutoInteractionProvider* provider);
  void RemoveAutoInteractionProvider();
  void ApplyMultiInteractionProvider(MultiIntractableGunPart* part, IAutoInteractionProvider* provider, int index);
  void RemoveMultiAutoInteractionProvider(MultiIntractableGunPart* part, IAutoInteractionProvider* provider, bool usePrimaryWhenPossible);
  // Stops a provider of this simulator and takes it out wherever it is installed (the gun,
  // or a part's other providers, which then go back to the primary).
  void EndProvider(IAutoInteractionProvider* provider);

  std::vector<IUpdatable*> updatables;

 private:
  void SetBusyFlags(bool actionRunning, bool triggerHeld);
  void EndEveryProvider();
  void Retire(IInteractionProvider* provider);
  bool Owns(const IInteractionProvider* provider) const;
  static bool IsScripted(const IInteractionProvider* provider);
  IInteractionProvider* PlayerProvider() const;
  unsigned Answers() const;

  struct MultiInstall {
    kx::Ref<MultiIntractableGunPart> part;
    IAutoInteractionProvider* provider;
  };
  std::vector<MultiInstall> multiInstalls_;
  ProviderRef lastInteractionProvider_;
  std::vector<std::unique_ptr<IAutoInteractionProvider>> providers_;
  std::vector<std::unique_ptr<IAutoInteractionProvider>> retired_;
  IAutoInteractionProvider* triggerProvider_ = nullptr;
  bool actionRunning_ = false;
  bool triggerHeld_ = false;
  unsigned lastAnswers_ = 0;
  kx::RoutineHandle action_;
};
