#pragma once
// The shared message box: a title, a message and up to as many buttons as the panel has
// authored; each button hides the panel (animated) and then calls its callback. The back key
// hides an open pop-up without calling any callback. Once the hide has started neither a tap
// nor the back key does anything more: one answer per showing.
//
// Title and message are shown as rich text: callers must not pass outside text unescaped.
#include <functional>
#include <string>
#include <vector>

#include "core/show_hidable.h"
#include "engine/core/event.h"

namespace kx::ui {
class Text;
class Button;
}  // namespace kx::ui

class PopUpPanel : public ShowHidable {
  KX_COMPONENT(PopUpPanel)

 public:
  struct ViewModel {
    struct Button {
      std::string Title;
      std::function<void()> Callback;  // may be empty
    };
    std::string Title;
    std::string Message;
    std::vector<Button> Buttons;
  };

  kx::Ref<kx::ui::Text> _titleTxt;
  kx::Ref<kx::ui::Text> _messageTxt;
  std::vector<kx::Ref<kx::ui::Button>> _buttons;

  const ViewModel& MViewModel() const { return _mViewModel; }
  // Raises std::length_error("Too Many Buttons") when v has more buttons than are authored.
  void SetMViewModel(ViewModel v);

  void ShowAsConfirmation(const std::string& title, const std::string& message, std::function<void(bool)> callback);
  void ShowAsInfo(const std::string& title, const std::string& message, std::function<void()> onClose);
  void ShowForRateOnStore(std::function<void(bool)> callback);
  // Ignored once the hide has started (a second tap during the hide animation).
  void OnClickButton(const std::function<void()>& action);
  // Whether a button tap would still answer: showing and not yet hiding.
  bool Answerable() const;
  // Active, its hide animation included: the pop-up covers what is below it.
  bool Blocking() const { return Showing(); }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  ViewModel _mViewModel;
  kx::ListenerId backHandler_ = 0;
};
