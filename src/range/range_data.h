#pragma once
// The shooting range's authored data, read from content/range/:
//   catalogue.json  {"_defaultLevelgroup": id, "_levelgroups": ["<group file>", ...]}
//   groups/<name>.json  {"_id", "_groupName", "_isEnableDefault", "_isProOperation",
//                        "_minStarsToUnlockGroup", "_levels": ["<level file>", ...]}
//   levels/<name>.json  {"_environmentSetup", "_levelDetails", "_tragetSettings",
//                        "_touchSettings", "_gamePlaySettings", "_gameManagerSettings"}
//   weapons/<name>.json {"_gunId", "_gunPref", "_sniperSettings", "_bulletSettings"}
//   layouts/<name>.json {"simpleSpawnPoints": [{"tragetPref", "position"}],
//                        "moveSpawnPoints": [{"tragetPref", "waitTime", "start", "end"}]}
// Files are named without ".json"; a level's "_tragetManagerPref" names its layout file.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

namespace range {

struct GunShooting {
  struct Effects {
    bool isSimulateTimeDelayForShot = false;
    bool isSimulateDroppinBullet = false;
  };
  struct GunProperties {
    float shootDistance = 500.0f;
    float bulletSpeed = 1000.0f;
    int bulletPerRound = 10;
    int totalBullets = 30;
    float zoomSize = -1.5f;
    glm::vec3 gunScale{0.0f};
  };
  struct ReloadSettings {
    glm::vec2 reloadVec{1.0f, -14.0f};
    float lerbRateForReload = 50.0f;
    float waitingforReload = 1.0f;
  };
  struct SniperSettings {
    Effects effects;
    GunProperties gunProperites;
    ReloadSettings reloadSettings;
  };
  struct BulletSettings {
    int maxCount = 30;
    float totalWidth = 160.0f;
  };

  std::string file;     // the weapon's file name, for messages
  std::string gunPref;  // template name of the weapon with its scope
  std::string name;     // shown on the weapon switch
  bool continuous = false;
  float timeBetweenFire = 0.12f;
  SniperSettings sniperSettings;
  BulletSettings bulletSettings;
  int gunId = 0;

  bool operator==(const GunShooting& o) const { return gunId == o.gunId; }
};

struct SpawnPoint {
  std::string tragetPref;  // target template name
  glm::vec3 position{0.0f};
};

struct MoveSpawnPoint {
  std::string tragetPref;
  float waitTime = 0.5f;
  glm::vec3 start{0.0f};
  glm::vec3 end{0.0f};
};

struct TargetLayout {
  std::string file;
  std::vector<SpawnPoint> simpleSpawnPoints;
  std::vector<MoveSpawnPoint> moveSpawnPoints;
  bool Empty() const { return simpleSpawnPoints.empty() && moveSpawnPoints.empty(); }
};

struct Level {
  struct EnvironmentSetup {
    std::string cityBackgroundPref;  // scenery template name
    std::string tragetManagerPref;   // layout file name
    glm::vec3 mainCameraPos{0.0f};
    float cameraOrtSize = 0.0f;  // loaded, not used
    float zez = 0.0f;            // loaded, not used
    bool enableCamPreview = false;
  };
  struct LevelDetails {
    int levelNo = 0;
    float pointsNeededToCompleteLevel = 0.0f;
    float minPointsForStar1 = 0.0f;
    float minPointsForStar2 = 0.0f;
    float minPointsForStar3 = 0.0f;
  };
  struct RandomTragetSetting {
    int maxTragetsAtATime = 2;
    float timeOutForTraget = 0.0f;
    float speedOfTheTraget = 1.0f;
    float targetHp = 40.0f;
    float scaleOfTheTraget = 1.0f;
  };
  struct Probalities {
    float selectableProForMove = 0.0f;
  };
  struct TragetSettings {
    RandomTragetSetting randomTragetSetting;
    Probalities probalities;
  };
  struct TouchSettings {
    float touchSensvity = 1.0f;
    float animatorSpeed = 1.0f;
  };
  struct GamePlaySettings {
    float gamePlayTime = 60.0f;
    bool noTime = false;
    int Reward = 0;  // loaded, not used
  };

  std::string file;
  EnvironmentSetup environmentSetup;
  LevelDetails levelDetails;
  TragetSettings tragetSettings;
  TouchSettings touchSettings;
  GamePlaySettings gamePlaySettings;
  std::vector<GunShooting> guns;  // switching order; the first is equipped at start
  TargetLayout layout;            // resolved from environmentSetup.tragetManagerPref

  // Levels are the same when they are the same number of the same group; the group compares
  // them within itself.
  bool operator==(const Level& o) const { return levelDetails.levelNo == o.levelDetails.levelNo; }
};

struct LevelGroup {
  std::string file;
  std::vector<Level> levels;  // authored order
  std::string groupName;
  std::string art;  // sprite of the group tile's scenery art
  int id = 0;
  bool isEnableDefault = false;
  int minStarsToUnlockGroup = 0;  // loaded, not used
  bool isProOperation = false;

  // The first level with that number, or null.
  const Level* GetLevel(int levelNo) const;
  bool ContainsLevel(int levelNo) const { return GetLevel(levelNo) != nullptr; }
  // 1 for an empty group, else the highest level number + 1.
  int GetNextLevelNeedToAdd() const;
  bool operator==(const LevelGroup& o) const { return id == o.id; }
};

struct LevelManagerScriptable {
  static constexpr const char* kDefaultPath = "range/catalogue";

  int defaultLevelGroupId = 0;
  std::vector<LevelGroup> levelgroups;  // authored order

  // The first group with that id, or null.
  const LevelGroup* GetGroup(int id) const;
};

// Reads a content JSON file by its name under content/ without ".json"; empty with *error set
// when it cannot be read.
using JsonReader = std::function<std::optional<nlohmann::json>(const std::string& name, std::string* error)>;

// Loads the catalogue and every file it names. Problems are appended to *errors (each starting
// with the file it is about) and logged; what can be read is kept, with defaults for bad fields.
LevelManagerScriptable LoadRangeCatalogue(const JsonReader& read, std::vector<std::string>* errors,
                                          const std::string& catalogue = LevelManagerScriptable::kDefaultPath);

// The authoring rules the game relies on, one message per broken rule.
std::vector<std::string> ValidateRange(const LevelManagerScriptable& catalogue);

// One weapon's ammunition while the level runs.
struct WeponSet {
  const GunShooting* gun = nullptr;
  int currentBulletsCount = 0;         // magazine
  int avaliableBulletWithoutLoad = 0;  // reserve
  bool Empty() const { return currentBulletsCount <= 0 && avaliableBulletWithoutLoad <= 0; }
};
// Magazine = min(per round, total), reserve = max(total - magazine, 0).
WeponSet MakeWeponSet(const GunShooting& gun);

// Initialisation records of the target manager and the scope weapon.
struct TragetInitObj {
  int maxTragetAtTime = 0;
  float timeOutForTraget = 0.0f;
  float speedOfTheTraget = 0.0f;
  float targetHP = 0.0f;
  float scaleOfTraget = 1.0f;
  float selectProbalitiesForMove = 0.0f;
};
struct SniperInitObj {
  GunShooting::Effects effect;
  struct {
    float shootingDistance, bulletSpeed;
    int bulletPerRound, totalBullets;
    float zoomSize;
  } gunProperties{};
  GunShooting::ReloadSettings reloadSettings;
};
TragetInitObj ToInit(const Level::TragetSettings& settings);
SniperInitObj ToInit(const GunShooting::SniperSettings& settings);

}  // namespace range
