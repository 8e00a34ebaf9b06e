/*
 * Passes positive durations in milliseconds to navigator.vibrate, and does nothing where the
 * browser lacks it.
 */
#include "platform/web/web_haptics.h"

#include <emscripten.h>

EM_JS(void, kx_web_vibrate, (int ms), {
  if (navigator.vibrate) { try { navigator.vibrate(ms); } catch (e) {} }
});

namespace kx::web {

void WebHaptics::Vibrate(int milliseconds) {
  if (milliseconds > 0) kx_web_vibrate(milliseconds);
}

}  // namespace kx::web
