/*
 * Wires the gallery's widgets to the shared pop-up and to a status line. Listeners are added on
 * enable and removed on disable; button clicks lead to Open, whose pop-up callbacks report the
 * answer through SetStatus. Unset widget references are skipped.
 */
#include "core/ui_gallery.h"

#include <cstdio>

#include "core/pop_up_panel.h"
#include "engine/content/component_registry.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

KX_REGISTER_COMPONENT(UiGallery);

void UiGallery::VisitFields(kx::FieldVisitor& v) {
  v("popUp", popUp);
  v("infoButton", infoButton);
  v("confirmButton", confirmButton);
  v("rateButton", rateButton);
  v("toggle", toggle);
  v("slider", slider);
  v("status", status);
  v("openOnStart", openOnStart);
}

void UiGallery::SetStatus(const std::string& text) {
  if (kx::ui::Text* t = status.Get()) t->SetText(text);
}

void UiGallery::Open(const std::string& form) {
  PopUpPanel* panel = popUp.Get();
  if (!panel) {
    kx::Log::Warning("The gallery has no pop-up panel");
    return;
  }
  // A request made while the panel is still showing is ignored, not queued. A form name that
  // matches none of the cases below also does nothing.
  if (panel->Showing()) return;
  if (form == "info") {
    panel->ShowAsInfo("Information", "This is an info box with one button.", [this] { SetStatus("Info closed"); });
  } else if (form == "confirm") {
    panel->ShowAsConfirmation("Confirmation", "Do you want to unlock this part?",
                              [this](bool yes) { SetStatus(yes ? "Confirmed: Yes" : "Confirmed: No"); });
  } else if (form == "rate") {
    panel->ShowForRateOnStore([this](bool yes) { SetStatus(yes ? "Rate: Yes" : "Rate: No"); });
  }
}

void UiGallery::OnEnable() {
  // The gallery is passed as the listeners' owner so that OnDisable can remove them by owner;
  // without that, enabling again would add second copies.
  if (auto* b = infoButton.Get()) b->onClick.Add(this, [this] { Open("info"); });
  if (auto* b = confirmButton.Get()) b->onClick.Add(this, [this] { Open("confirm"); });
  if (auto* b = rateButton.Get()) b->onClick.Add(this, [this] { Open("rate"); });
  if (auto* t = toggle.Get()) t->onValueChanged.Add(this, [this](bool on) { SetStatus(on ? "Toggle: on" : "Toggle: off"); });
  if (auto* s = slider.Get())
    s->onValueChanged.Add(this, [this](float value) {
      char buffer[48];
      // A value of 0.5 gives "Slider: 0.50". Longer text is cut to 47 characters plus the
      // terminator.
      std::snprintf(buffer, sizeof buffer, "Slider: %.2f", static_cast<double>(value));
      SetStatus(buffer);
    });
}

void UiGallery::OnDisable() {
  if (auto* b = infoButton.Get()) b->onClick.RemoveOwner(this);
  if (auto* b = confirmButton.Get()) b->onClick.RemoveOwner(this);
  if (auto* b = rateButton.Get()) b->onClick.RemoveOwner(this);
  if (auto* t = toggle.Get()) t->onValueChanged.RemoveOwner(this);
  if (auto* s = slider.Get()) s->onValueChanged.RemoveOwner(this);
}

void UiGallery::OnFirstFrame() {
  if (!openOnStart.empty()) Open(openOnStart);
}
