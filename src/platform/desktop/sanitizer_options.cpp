// Leak reports from the system's graphics and sound libraries (driver caches kept until the
// process ends) are not ours; the leak checker of sanitizer builds skips them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libGLX_mesa\n"
         "leak:libGL.so\n"
         "leak:libGLdispatch\n"
         "leak:swrast_dri\n"
         "leak:libgallium\n"
         "leak:libLLVM\n"
         "leak:libX11\n"
         "leak:libxcb\n"
         "leak:libglfw\n"
         "leak:libdrm\n"
         "leak:libEGL\n"
         "leak:libopenal\n"
         "leak:libpulse\n"
         "leak:libasound\n"
         "leak:libdbus\n";
}
