#pragma once
// The game's scenes. Scenes are always loaded by name; the numbers are the intended build order.
enum class SceneNames { Spash = 0, MainMenu = 1, Build = 2, LevelChooser = 3, ShootingRange = 4 };

inline const char* SceneNameOf(SceneNames scene) {
  switch (scene) {
    case SceneNames::Spash: return "Splash";
    case SceneNames::MainMenu: return "MainMenu";
    case SceneNames::Build: return "Build";
    case SceneNames::LevelChooser: return "LevelChooser";
    case SceneNames::ShootingRange: return "ShootingRange";
  }
  return "";
}
