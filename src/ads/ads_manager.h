#pragma once
// The advertising manager. This first form shows no banner.
#include "core/singleton.h"
#include "engine/core/event.h"

class AdsManager : public Singleton<AdsManager> {
  KX_COMPONENT(AdsManager)
 public:
  static inline kx::Event<> OnBannerShowUpdate;
  bool IsBannerShowing() const { return isBannerShowing_; }

 private:
  bool isBannerShowing_ = false;
};
