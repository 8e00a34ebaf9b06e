/*
 * Fills the authored widgets from a ViewModel and turns one tap into one callback. The ShowAs
 * methods build the model, apply it with SetMViewModel() and then call Show(), so a model that is
 * rejected never appears. Taps and the back key both consult Answerable(), which goes false when
 * the hide starts. The back handler lives from OnEnable() to OnDisable().
 */
#include "core/pop_up_panel.h"

#include <stdexcept>

#include "engine/content/component_registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

KX_REGISTER_COMPONENT(PopUpPanel);

void PopUpPanel::VisitFields(kx::FieldVisitor& v) {
  ShowHidable::VisitFields(v);
  v("_titleTxt", _titleTxt);
  v("_messageTxt", _messageTxt);
  v("_buttons", _buttons);
}

void PopUpPanel::Validate(kx::ValidationReport& report) {
  ShowHidable::Validate(report);
  if (!_titleTxt) report.Error("_titleTxt is missing");
  if (!_messageTxt) report.Error("_messageTxt is missing");
  // ShowAsConfirmation() and ShowForRateOnStore() each need two buttons, and SetMViewModel() would
  // throw with fewer.
  if (_buttons.size() < 2) report.Error("a pop-up needs at least two buttons");
  for (const auto& b : _buttons)
    if (b && !b->Owner().GetComponentInChildren<kx::ui::Text>(true)) report.Error("a pop-up button has no text");
}

void PopUpPanel::SetMViewModel(ViewModel v) {
  // Checked before any widget is touched, so a throw leaves the previous content whole.
  if (v.Buttons.size() > _buttons.size()) throw std::length_error("Too Many Buttons");
  if (kx::ui::Text* t = _titleTxt.Get()) t->SetText(v.Title);
  if (kx::ui::Text* t = _messageTxt.Get()) t->SetText(v.Message);
  for (std::size_t i = 0; i < _buttons.size(); ++i) {
    kx::ui::Button* button = _buttons[i].Get();
    if (!button) continue;
    bool used = i < v.Buttons.size();
    // With three authored buttons and two in the model, the third is switched off.
    button->Owner().SetActive(used);
    if (!used) continue;
    // Without this, callbacks from earlier showings would run along with the new one.
    button->onClick.RemoveAll();
    std::function<void()> callback = v.Buttons[i].Callback;
    button->onClick.Add(this, [this, callback] { OnClickButton(callback); });
    if (auto* label = button->Owner().GetComponentInChildren<kx::ui::Text>(true)) label->SetText(v.Buttons[i].Title);
  }
  _mViewModel = std::move(v);
}

bool PopUpPanel::Answerable() const {
  ShowState s = CurrentShowState();
  return s == ShowState::ShowAnimation || s == ShowState::Show;
}

void PopUpPanel::OnClickButton(const std::function<void()>& action) {
  // One answer per showing: once the hide has started every further tap is ignored.
  if (!Answerable()) return;
  // Hiding comes before the action: in the other order, a Show() made by the callback would be
  // followed at once by this Hide().
  Hide(true, {});
  if (action) action();
}

void PopUpPanel::ShowAsConfirmation(const std::string& title, const std::string& message, std::function<void(bool)> callback) {
  ViewModel v;
  v.Title = title;
  v.Message = message;
  // Model order is authored order: "No" goes to the first button in _buttons and "Yes" to the
  // second.
  v.Buttons.push_back({"No", [callback] {
                         if (callback) callback(false);
                       }});
  v.Buttons.push_back({"Yes", [callback] {
                         if (callback) callback(true);
                       }});
  SetMViewModel(std::move(v));
  Show(true, {});
}

void PopUpPanel::ShowAsInfo(const std::string& title, const std::string& message, std::function<void()> onClose) {
  ViewModel v;
  v.Title = title;
  v.Message = message;
  v.Buttons.push_back({"Ok", std::move(onClose)});
  SetMViewModel(std::move(v));
  Show(true, {});
}

void PopUpPanel::ShowForRateOnStore(std::function<void(bool)> callback) {
  ViewModel v;
  v.Title = "Rate us on store?";
  v.Message = "If you enjoy using our game, please take a moment to rate it? <color=#008000ff>Thank you for your support!</color>";
  v.Buttons.push_back({"No, Thank you", [callback] {
                         if (callback) callback(false);
                       }});
  v.Buttons.push_back({"Yes", [callback] {
                         if (callback) callback(true);
                       }});
  SetMViewModel(std::move(v));
  Show(true, {});
}

void PopUpPanel::OnEnable() {
  ShowHidable::OnEnable();
  // The back key hides an open pop-up; nothing below it sees that press.
  backHandler_ = GetWorld().System<kx::ui::UiSystem>().AddBackHandler(this, kx::ui::back_priority::kPopUp, [this] {
    // A closed panel declines the press, leaving it to other handlers.
    if (!Showing()) return false;
    if (Answerable()) Hide(true, {});
    return true;  // during the hide the press is consumed and does nothing more
  });
}

void PopUpPanel::OnDisable() {
  // FindSystem may give null, so a panel disabled when the UI system is absent skips the removal.
  if (auto* s = GetWorld().FindSystem<kx::ui::UiSystem>()) s->RemoveBackHandler(backHandler_);
  backHandler_ = 0;
  ShowHidable::OnDisable();
}
