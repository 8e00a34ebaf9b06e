#pragma once
// Facts about the host the engine was built for.
namespace kx::host {

// A browser page cannot close its own tab; every other host can quit.
#ifdef __EMSCRIPTEN__
inline constexpr bool kCanQuit = false;
#else
inline constexpr bool kCanQuit = true;
#endif

}  // namespace kx::host
