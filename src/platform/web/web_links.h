#pragma once
// Links in the browser: a page opens in a new tab (without a handle back to the game), and a
// share goes to the system share sheet where the browser has one, else to the clipboard.
#include "platform/links/link_service.h"

namespace kx::web {

class WebLinks : public platform::LinkBackend {
 public:
  bool Open(const std::string& url) override;
  bool Share(const std::string& text, const std::string& url) override;
  const char* Name() const override { return "browser"; }
};

}  // namespace kx::web
