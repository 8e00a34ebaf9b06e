# Window, OpenGL and audio adapters of the desktop build (included by src/CMakeLists.txt when
# KALVEX_WINDOW is on). The OpenGL backend in platform/gl is shared with the web build.
find_package(glfw3 3.3 REQUIRED)
find_package(OpenGL REQUIRED)
find_package(OpenAL REQUIRED)

file(GLOB KALVEX_PLATFORM_GL CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../gl/*.cpp)
target_sources(kalvex_platform PRIVATE ${KALVEX_PLATFORM_GL})
target_include_directories(kalvex_platform PRIVATE ${OPENAL_INCLUDE_DIR}/..)
target_link_libraries(kalvex_platform PRIVATE glfw OpenGL::GL ${OPENAL_LIBRARY} ${CMAKE_DL_LIBS})

# Reminders through the session bus, when libdbus is installed (libdbus-1-dev).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(KALVEX_DBUS QUIET IMPORTED_TARGET dbus-1)
endif()
if(KALVEX_DBUS_FOUND)
  target_link_libraries(kalvex_platform PUBLIC PkgConfig::KALVEX_DBUS)
  target_compile_definitions(kalvex_platform PUBLIC KALVEX_HAS_DBUS=1)
else()
  message(STATUS "libdbus-1 not found: desktop reminders are recorded only")
endif()
