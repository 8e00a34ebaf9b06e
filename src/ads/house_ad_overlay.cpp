/*
 * Draws full-screen and banner advertisements and reports what the player does with them.
 * HouseAdOverlay gets its creative and callbacks through Present; OnFrame then advances the clock,
 * grants the reward and calls Refresh, which derives the whole display from the elapsed time.
 * Close and CallToAction both finish through End, which reports once. HouseBanner has no clock and
 * just passes on its taps.
 */
#include "ads/house_ad_overlay.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

KX_REGISTER_COMPONENT(HouseAdOverlay);
KX_REGISTER_COMPONENT(HouseBanner);

namespace {

// Rounds up, so a countdown shows 3 for 2.1 s left and reaches 0 only when the time is over.
std::string Seconds(float s) { return std::to_string(static_cast<int>(std::ceil(std::max(s, 0.0f)))); }

void Show(kx::Component* c, bool on) {
  if (c) c->Owner().SetActive(on);
}

}  // namespace

void HouseAdOverlay::VisitFields(kx::FieldVisitor& v) {
  v("_headline", _headline);
  v("_countdown", _countdown);
  v("_kind", _kind);
  v("_art", _art);
  v("_closeButton", _closeButton);
  v("_ctaButton", _ctaButton);
  v("_ctaText", _ctaText);
  v("_ring", _ring);
  v("ringDots", ringDots);
  v("ringRadius", ringRadius);
  v("turnDegreesPerSecond", turnDegreesPerSecond);
}

void HouseAdOverlay::DumpState(nlohmann::json& state) const {
  state["format"] = AdFormatName(creative_.format);
  state["headline"] = creative_.headline;
  state["elapsed"] = elapsed_;
  state["earned"] = earned_;
  state["closeShown"] = CloseShown();
}

// Meant for a freshly instantiated overlay: the clock is reset, but earned_, ended_ and the dots
// already collected are not.
void HouseAdOverlay::Present(const HouseCreative& creative, Callbacks callbacks) {
  creative_ = creative;
  callbacks_ = std::move(callbacks);
  presented_ = true;
  elapsed_ = 0.0f;
  if (kx::ui::Text* t = _headline.Get()) t->SetText(creative.headline);
  if (kx::ui::Text* t = _ctaText.Get()) t->SetText(creative.cta.empty() ? "Open" : creative.cta);
  if (kx::ui::Text* t = _kind.Get()) t->SetText("Ad");
  if (kx::ui::Image* art = _art.Get()) {
    // A gun's icon takes priority over the creative's art; with neither, the image is made fully
    // transparent.
    art->sprite = !creative.gun.empty() ? "icons/guns/" + creative.gun : creative.art;
    art->color = art->sprite.empty() ? kx::Color(0.0f) : kx::Color(1.0f);
  }
  // The ring: copies of its first dot around a circle, lit as the video plays.
  kx::ui::RectTransform* ring = _ring.Get();
  bool ringed = ring && creative.format == kx::ads::AdFormat::Rewarded && !ring->Owner().Children().empty();
  if (ring) ring->Owner().SetActive(ringed);
  if (ringed) {
    kx::SceneObject* first = ring->Owner().Children().front();
    for (int i = 0; i < ringDots; ++i) {
      kx::SceneObject* dot = i == 0 ? first : GetWorld().Instantiate(*first, &ring->Owner());
      if (!dot) continue;
      // Starts at 90 degrees and goes down by equal steps: with 24 dots and a radius of 150, dot 0
      // sits at (0, 150) and dot 6 at (150, 0).
      float a = 3.14159265f * 0.5f - 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(ringDots);
      if (auto* rt = kx::ui::FindRect(*dot)) rt->SetAnchoredPosition({ringRadius * std::cos(a), ringRadius * std::sin(a)});
      dots_.emplace_back(dot->GetComponent<kx::ui::Image>());
    }
  }
  if (kx::ui::Button* b = _closeButton.Get()) {
    b->onClick.RemoveAll();
    b->onClick.Add(this, [this] { Close(); });
  }
  if (kx::ui::Button* b = _ctaButton.Get()) {
    b->onClick.RemoveAll();
    b->onClick.Add(this, [this] { CallToAction(); });
  }
  Refresh();
}

void HouseAdOverlay::CallToAction() {
  using kx::ads::AdFormat;
  if (creative_.format == AdFormat::AppOpen) {
    // On an app-open ad the button only continues to the game, so it counts as completed and not
    // as a click.
    if (elapsed_ >= creative_.skipAfter) End(kx::ads::Completion::Completed, false);
    return;
  }
  if (creative_.format == AdFormat::Rewarded && !earned_) return;
  // Only rewarded ads set earned_, so an interstitial reports Skipped even when its link is
  // followed. Without a link the press is no click.
  End(earned_ ? kx::ads::Completion::Completed : kx::ads::Completion::Skipped, !creative_.link.empty());
}

bool HouseAdOverlay::CloseShown() const {
  if (creative_.format == kx::ads::AdFormat::AppOpen) return false;
  // A rewarded video can be closed before its reward: with skipAfter 5 and duration 10, closing at
  // 7 s reports Skipped and at 11 s Completed.
  return earned_ || elapsed_ >= creative_.skipAfter;
}

void HouseAdOverlay::Close() {
  if (CloseShown()) End(earned_ ? kx::ads::Completion::Completed : kx::ads::Completion::Skipped, false);
}

void HouseAdOverlay::OnFrame() {
  if (!presented_ || ended_ || paused_) return;
  elapsed_ += GetWorld().GetTime().UnscaledDeltaTime();
  if (creative_.format == kx::ads::AdFormat::Rewarded && !earned_ && elapsed_ >= creative_.duration) {
    earned_ = true;
    Refresh();
    if (callbacks_.earned) callbacks_.earned();
    // The callback may have destroyed the ad, so nothing of the overlay is used after it; Refresh
    // has therefore run before.
    return;
  }
  Refresh();
}

void HouseAdOverlay::Refresh() {
  using kx::ads::AdFormat;
  bool rewarded = creative_.format == AdFormat::Rewarded;
  bool appOpen = creative_.format == AdFormat::AppOpen;
  if (kx::ui::Text* t = _countdown.Get()) {
    if (rewarded) t->SetText(earned_ ? "Reward earned" : "Reward in " + Seconds(creative_.duration - elapsed_) + " s");
    else if (!appOpen && elapsed_ < creative_.skipAfter) t->SetText("Skip in " + Seconds(creative_.skipAfter - elapsed_) + " s");
    else t->SetText("");
  }
  Show(_closeButton.Get(), CloseShown());
  // The call to action waits for the reward on a rewarded video, and for the skip time on an
  // app-open advertisement ("Continue to game").
  Show(_ctaButton.Get(), rewarded ? earned_ : (!appOpen || elapsed_ >= creative_.skipAfter));
  if (kx::ui::Image* art = _art.Get()) {
    if (auto* rt = art->Rect()) {
      // A slow swing on the turntable: the gun turns a little away and back.
      float turn = std::cos(elapsed_ * turnDegreesPerSecond * 3.14159265f / 180.0f);
      // The width scale swings between 1.0 and 0.6. At 90 degrees per second it is 1.0 at 0 s, 0.8
      // at 1 s and 0.6 at 2 s.
      rt->SetScale({0.8f + 0.2f * turn, 1.0f});
    }
  }
  // The division relies on a duration above 0, which ParseHouseCreatives demands.
  float progress = rewarded ? std::min(elapsed_ / creative_.duration, 1.0f) : 0.0f;
  // Half of the duration lights 12 of 24 dots. The small addition keeps a product such as 11.99999
  // from being cut down to 11.
  int lit = static_cast<int>(progress * static_cast<float>(dots_.size()) + 0.0001f);
  for (std::size_t i = 0; i < dots_.size(); ++i)
    if (kx::ui::Image* d = dots_[i].Get()) d->color.a = static_cast<int>(i) < lit ? 1.0f : 0.18f;
}

void HouseAdOverlay::End(kx::ads::Completion completion, bool clicked) {
  if (ended_) return;
  ended_ = true;
  // Moved to a local because the callback may destroy this overlay or reset its callbacks while it
  // is still running. The ended_ flag makes a second End do nothing.
  auto ended = std::move(callbacks_.ended);
  callbacks_ = {};
  if (ended) ended(completion, clicked);
}

void HouseBanner::VisitFields(kx::FieldVisitor& v) {
  v("_headline", _headline);
  v("_ctaText", _ctaText);
  v("_art", _art);
  v("_button", _button);
}

// Can be called again with another creative: the old click handlers are removed first, so one tap
// gives one call. Unlike the overlay's end, tapped may be called many times.
void HouseBanner::Present(const HouseCreative& creative, std::function<void()> tapped) {
  tapped_ = std::move(tapped);
  if (kx::ui::Text* t = _headline.Get()) t->SetText(creative.headline);
  if (kx::ui::Text* t = _ctaText.Get()) t->SetText(creative.cta.empty() ? "Open" : creative.cta);
  if (kx::ui::Image* art = _art.Get()) {
    art->sprite = !creative.gun.empty() ? "icons/guns/" + creative.gun : creative.art;
    art->color = art->sprite.empty() ? kx::Color(0.0f) : kx::Color(1.0f);
  }
  if (kx::ui::Button* b = _button.Get()) {
    b->onClick.RemoveAll();
    b->onClick.Add(this, [this] {
      if (tapped_) tapped_();
    });
  }
}
