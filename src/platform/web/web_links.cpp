#include "platform/web/web_links.h"

#include <emscripten.h>

// Popup blockers let a tab open within a moment of the player's tap, which is when the game
// asks. The url was checked by the link service.
EM_JS(int, kx_web_open_url, (const char* url), {
  try {
    var w = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return w === null ? 0 : 1;
  } catch (e) { return 0; }
});

EM_JS(int, kx_web_share, (const char* text, const char* url), {
  var t = UTF8ToString(text), u = UTF8ToString(url);
  try {
    if (navigator.share) {
      navigator.share({ text: t, url: u }).catch(function () {});
      return 1;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(t + " " + u).catch(function () {});
      return 1;
    }
  } catch (e) {}
  return 0;
});

namespace kx::web {

bool WebLinks::Open(const std::string& url) { return kx_web_open_url(url.c_str()) != 0; }

bool WebLinks::Share(const std::string& text, const std::string& url) { return kx_web_share(text.c_str(), url.c_str()) != 0; }

}  // namespace kx::web
