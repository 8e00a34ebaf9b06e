/*
 * Loads the shooting range's JSON into plain structs, checks it against the game's rules and
 * derives weapon and target start values. LoadRangeCatalogue drives a Loader from the catalogue
 * down through groups and levels to weapons and layouts; Fields reads each object's values and
 * leaves a default in place when one is missing or bad. Problems do not stop a load: they gather
 * in one shared error list, and entries whose file cannot be read are left out. ValidateRange is a
 * separate step over the finished catalogue, so it sees the result after defaults and dropped
 * files. Weapons and layouts are cached by name during one load, then copied into the levels that
 * use them.
 */
#include "range/range_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <type_traits>
#include <utility>

#include "engine/content/content_names.h"
#include "engine/core/log.h"

namespace range {

// The pointer leads into the levels vector, so it holds only until that vector is changed or
// destroyed. With duplicate numbers the earliest entry wins.
const Level* LevelGroup::GetLevel(int levelNo) const {
  for (const Level& l : levels)
    if (l.levelDetails.levelNo == levelNo) return &l;
  return nullptr;
}

// Gaps are not filled: levels 1, 2 and 5 give 6. Starting from 0 keeps the answer at 1 or more
// even if authored numbers are negative.
int LevelGroup::GetNextLevelNeedToAdd() const {
  int highest = 0;
  for (const Level& l : levels) highest = std::max(highest, l.levelDetails.levelNo);
  return highest + 1;
}

// Like GetLevel, this returns a pointer into the vector, and a later group with a repeated id
// cannot be reached through it. ValidateRange reports such repeats.
const LevelGroup* LevelManagerScriptable::GetGroup(int id) const {
  for (const LevelGroup& g : levelgroups)
    if (g.id == id) return &g;
  return nullptr;
}

namespace {

using Json = nlohmann::json;

// Reads the fields of one JSON object, reporting wrong types and keeping defaults.
struct Fields {
  // Borrowed: the parsed document must outlive this reader and the readers made from it by Sub.
  const Json& json;
  // Prefix for messages. Sub extends it, so a bad level number is reported under
  // "range/levels/<name>.json _levelDetails".
  std::string where;
  std::vector<std::string>& errors;

  void Fail(const char* name, const std::string& why) { errors.push_back(where + ": \"" + name + "\" " + why + "; its default is used"); }

  // A JSON null counts as a missing field, and so does any field of a value that is not an object.
  // Both give null here, so the Read overloads keep the default without a message.
  const Json* Find(const char* name) {
    if (!json.is_object()) return nullptr;
    auto it = json.find(name);
    return it == json.end() || it->is_null() ? nullptr : &*it;
  }

  void Read(const char* name, bool& out) {
    if (const Json* j = Find(name)) j->is_boolean() ? void(out = j->get<bool>()) : Fail(name, "is not true or false");
  }
  // A number written as 3.0 is refused, since the parser stores it as floating point. 3000000000
  // is refused because it does not fit in an int.
  void Read(const char* name, int& out) {
    const Json* j = Find(name);
    if (!j) return;
    if (j->is_number_integer() && std::in_range<int>(j->get<std::int64_t>())) out = j->get<int>();
    else Fail(name, "is not a whole number in range");
  }
  void Read(const char* name, float& out) {
    const Json* j = Find(name);
    if (!j) return;
    // NaN stands for "not a number at all", so the finite check below rejects wrong types and
    // unusable values in one place.
    double v = j->is_number() ? j->get<double>() : std::numeric_limits<double>::quiet_NaN();
    if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max()) out = static_cast<float>(v);
    else Fail(name, "is not a number in float range");
  }
  void Read(const char* name, std::string& out) {
    if (const Json* j = Find(name)) j->is_string() ? void(out = j->get<std::string>()) : Fail(name, "is not text");
  }
  // Reads a list into N consecutive floats. For N = 3 a list of two is accepted and z becomes 0,
  // so [4, 2] gives (4, 2, 0); for N = 2 the list must have exactly two entries.
  template <int N>
  void ReadVec(const char* name, float* out) {
    const Json* j = Find(name);
    if (!j) return;
    if (!j->is_array() || j->size() < 2 || j->size() > 3 || (N == 2 && j->size() != 2)) return Fail(name, "is not a list of " + std::to_string(N) + " numbers");
    float v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < j->size(); ++i) {
      if (!(*j)[i].is_number() || !std::isfinite((*j)[i].get<double>())) return Fail(name, "is not a list of numbers");
      v[i] = static_cast<float>((*j)[i].get<double>());
    }
    // Copied only after the whole list has passed, so a bad entry leaves the caller's default
    // vector untouched rather than half overwritten.
    std::copy(v, v + N, out);
  }
  void Read(const char* name, glm::vec2& out) { ReadVec<2>(name, &out.x); }
  void Read(const char* name, glm::vec3& out) { ReadVec<3>(name, &out.x); }
  // Opens a nested object. A missing one is silent and a wrong type is reported once; either way
  // the result reads from an empty object, so the caller's reads run unchanged and keep their
  // defaults.
  Fields Sub(const char* name) {
    // Static because the returned reader holds a reference to it after this call ends.
    static const Json kEmpty = Json::object();
    const Json* j = Find(name);
    if (j && !j->is_object()) {
      errors.push_back(where + ": \"" + name + "\" is not an object; defaults are used");
      j = nullptr;
    }
    return Fields{j ? *j : kEmpty, where + " " + name, errors};
  }
  // The names in a list of file names.
  std::vector<std::string> Names(const char* name) {
    std::vector<std::string> out;
    const Json* j = Find(name);
    if (!j) return out;
    if (!j->is_array()) {
      errors.push_back(where + ": \"" + name + "\" is not a list");
      return out;
    }
    for (const Json& e : *j) {
      if (e.is_string()) out.push_back(e.get<std::string>());
      else errors.push_back(where + ": \"" + name + "\" has an entry that is not text; skipped");
    }
    return out;
  }
};

// Holds the state of one load: the reader callback, the error list and the caches of weapons and
// layouts. Catalogue is the entry point and the other steps are reached from it.
class Loader {
 public:
  Loader(const JsonReader& read, std::vector<std::string>& errors) : read_(read), errors_(errors) {}

  // Fetches one file for all the steps below. The result is either a JSON object or empty with a
  // message already added, so callers just stop on empty. The from argument is the file that named
  // this one, so that a bad name is reported where it was written.
  std::optional<Json> Read(const std::string& folder, const std::string& name, const std::string& from) {
    // An empty folder means the name is already a full content path, as for the catalogue.
    // Otherwise "groups" and "city" give "range/groups/city".
    const std::string path = folder.empty() ? name : "range/" + folder + "/" + name;
    // Names come from authored files, so they are checked before the reader callback sees them.
    if (!kx::IsSafeContentName(path)) {
      errors_.push_back(from + ": the file name \"" + name + "\" is not allowed");
      return std::nullopt;
    }
    std::string error;
    auto json = read_(path, &error);
    if (!json) errors_.push_back(from + ": \"" + path + "\" cannot be read: " + error);
    else if (!json->is_object()) {
      errors_.push_back(path + ".json: not an object");
      return std::nullopt;
    }
    return json;
  }

  // An unreadable catalogue gives an empty one with default values. A group that fails to load is
  // dropped and the others keep their listed order.
  LevelManagerScriptable Catalogue(const std::string& path) {
    LevelManagerScriptable catalogue;
    auto json = Read("", path, path + ".json");
    if (!json) return catalogue;
    Fields f{*json, path + ".json", errors_};
    f.Read("_defaultLevelgroup", catalogue.defaultLevelGroupId);
    for (const std::string& name : f.Names("_levelgroups"))
      if (auto g = Group(name, path)) catalogue.levelgroups.push_back(std::move(*g));
    return catalogue;
  }

 private:
  // A level that cannot be read is left out and the later ones move up. If level 2 of 3 is lost,
  // level 3 sits at place 2, which ValidateRange then reports as a numbering error.
  std::optional<LevelGroup> Group(const std::string& name, const std::string& from) {
    auto json = Read("groups", name, from);
    if (!json) return std::nullopt;
    LevelGroup g;
    g.file = "range/groups/" + name + ".json";
    Fields f{*json, g.file, errors_};
    f.Read("_id", g.id);
    f.Read("_groupName", g.groupName);
    f.Read("_art", g.art);
    f.Read("_isEnableDefault", g.isEnableDefault);
    f.Read("_isProOperation", g.isProOperation);
    f.Read("_minStarsToUnlockGroup", g.minStarsToUnlockGroup);
    for (const std::string& level : f.Names("_levels"))
      if (auto l = LevelFile(level, g.file)) g.levels.push_back(std::move(*l));
    return g;
  }

  // Builds a complete level, including its own copies of the weapons and the layout. The quoted
  // keys are the file format and some differ from the member names, such as "_speedOfTraget" for
  // speedOfTheTraget, so renaming a member must leave its key alone.
  std::optional<Level> LevelFile(const std::string& name, const std::string& from) {
    auto json = Read("levels", name, from);
    if (!json) return std::nullopt;
    Level l;
    l.file = "range/levels/" + name + ".json";
    Fields f{*json, l.file, errors_};
    Fields env = f.Sub("_environmentSetup");
    env.Read("_cityBackgroundPref", l.environmentSetup.cityBackgroundPref);
    env.Read("_tragetManagerPref", l.environmentSetup.tragetManagerPref);
    env.Read("_mainCameraPos", l.environmentSetup.mainCameraPos);
    env.Read("_cameraOrtSize", l.environmentSetup.cameraOrtSize);
    env.Read("_zez", l.environmentSetup.zez);
    env.Read("_enableCamPreview", l.environmentSetup.enableCamPreview);
    Fields det = f.Sub("_levelDetails");
    det.Read("_levelNo", l.levelDetails.levelNo);
    det.Read("_pointsNeededToCompleteLevel", l.levelDetails.pointsNeededToCompleteLevel);
    det.Read("_minPointsForStar1", l.levelDetails.minPointsForStar1);
    det.Read("_minPointsForStar2", l.levelDetails.minPointsForStar2);
    det.Read("_minPointsForStar3", l.levelDetails.minPointsForStar3);
    Fields tra = f.Sub("_tragetSettings");
    Fields rnd = tra.Sub("_randomTragetSetting");
    auto& r = l.tragetSettings.randomTragetSetting;
    rnd.Read("_maxTragetsAtATime", r.maxTragetsAtATime);
    rnd.Read("_timeOutForTraget", r.timeOutForTraget);
    rnd.Read("_speedOfTraget", r.speedOfTheTraget);
    rnd.Read("_targetHp", r.targetHp);
    rnd.Read("_scaleOfTraget", r.scaleOfTheTraget);
    tra.Sub("_probalities").Read("_selectableProForMove", l.tragetSettings.probalities.selectableProForMove);
    Fields touch = f.Sub("_touchSettings");
    touch.Read("_touchSensvity", l.touchSettings.touchSensvity);
    touch.Read("_animatorSpeed", l.touchSettings.animatorSpeed);
    Fields play = f.Sub("_gamePlaySettings");
    play.Read("_gamePlayTime", l.gamePlaySettings.gamePlayTime);
    play.Read("_noTime", l.gamePlaySettings.noTime);
    play.Read("_reward", l.gamePlaySettings.Reward);
    // A weapon that fails to load is skipped, so the next readable one moves up in the switching
    // order and may become the starting weapon.
    for (const std::string& gun : f.Sub("_gameManagerSettings").Names("_gunArray"))
      if (const GunShooting* w = Weapon(gun, l.file)) l.guns.push_back(*w);
    // A level that names no layout keeps an empty one without a loader message; ValidateRange
    // reports it through the missing spawn points.
    if (!l.environmentSetup.tragetManagerPref.empty())
      if (const TargetLayout* layout = Layout(l.environmentSetup.tragetManagerPref, l.file)) l.layout = *layout;
    return l;
  }

  // Returns the cached weapon, or null if it could not be read. The pointer leads into weapons_
  // and lasts as long as the Loader, so LevelFile copies the weapon into the level.
  const GunShooting* Weapon(const std::string& name, const std::string& from) {
    if (auto it = weapons_.find(name); it != weapons_.end()) return it->second ? &*it->second : nullptr;
    // The empty slot is stored before the read, so a failure is remembered too: ten levels naming
    // one broken weapon cause one read and one message. References to map elements stay valid when
    // others are added.
    auto& slot = weapons_[name];
    auto json = Read("weapons", name, from);
    if (!json) return nullptr;
    GunShooting g;
    g.file = "range/weapons/" + name + ".json";
    Fields f{*json, g.file, errors_};
    f.Read("_gunId", g.gunId);
    f.Read("_gunPref", g.gunPref);
    f.Read("_name", g.name);
    f.Read("_continuous", g.continuous);
    f.Read("_timeBetweenFire", g.timeBetweenFire);
    Fields sn = f.Sub("_sniperSettings");
    Fields fx = sn.Sub("_effects");
    fx.Read("_isSimulateTimeDelayForShot", g.sniperSettings.effects.isSimulateTimeDelayForShot);
    fx.Read("_isSimulateDroppinBullet", g.sniperSettings.effects.isSimulateDroppinBullet);
    Fields gp = sn.Sub("_gunProperties");
    auto& p = g.sniperSettings.gunProperites;
    gp.Read("_shootDistance", p.shootDistance);
    gp.Read("_bulletSpeed", p.bulletSpeed);
    gp.Read("_bulletsPerRound", p.bulletPerRound);
    gp.Read("_totalBullets", p.totalBullets);
    gp.Read("_zoomSize", p.zoomSize);
    gp.Read("_gunScale", p.gunScale);
    Fields rl = sn.Sub("_reloadSettings");
    rl.Read("_reloadVec", g.sniperSettings.reloadSettings.reloadVec);
    rl.Read("_lerbRateForReload", g.sniperSettings.reloadSettings.lerbRateForReload);
    rl.Read("_waitForReload", g.sniperSettings.reloadSettings.waitingforReload);
    Fields bs = f.Sub("_bulletSettings");
    bs.Read("_maxCount", g.bulletSettings.maxCount);
    bs.Read("_totalWidth", g.bulletSettings.totalWidth);
    slot = std::move(g);
    return &*slot;
  }

  // Caches successes and failures in the same way as Weapon. The two lists may each be absent,
  // which leaves that kind of spawn point empty.
  const TargetLayout* Layout(const std::string& name, const std::string& from) {
    if (auto it = layouts_.find(name); it != layouts_.end()) return it->second ? &*it->second : nullptr;
    auto& slot = layouts_[name];
    auto json = Read("layouts", name, from);
    if (!json) return nullptr;
    TargetLayout layout;
    layout.file = "range/layouts/" + name + ".json";
    // Fetches a top-level list. A missing key is silent, but unlike Fields::Find a null is
    // reported as not being a list.
    auto list = [&](const char* key) -> const Json* {
      auto it = json->find(key);
      if (it == json->end()) return nullptr;
      if (it->is_array()) return &*it;
      errors_.push_back(layout.file + ": \"" + key + "\" is not a list");
      return nullptr;
    };
    if (const Json* points = list("simpleSpawnPoints"))
      for (std::size_t i = 0; i < points->size(); ++i) {
        SpawnPoint p;
        // The index goes into the message prefix, counting from 0, so the second entry is reported
        // as "simpleSpawnPoints 1".
        Fields f{(*points)[i], layout.file + " simpleSpawnPoints " + std::to_string(i), errors_};
        f.Read("tragetPref", p.tragetPref);
        f.Read("position", p.position);
        layout.simpleSpawnPoints.push_back(p);
      }
    if (const Json* rails = list("moveSpawnPoints"))
      for (std::size_t i = 0; i < rails->size(); ++i) {
        MoveSpawnPoint p;
        Fields f{(*rails)[i], layout.file + " moveSpawnPoints " + std::to_string(i), errors_};
        f.Read("tragetPref", p.tragetPref);
        f.Read("waitTime", p.waitTime);
        f.Read("start", p.start);
        f.Read("end", p.end);
        layout.moveSpawnPoints.push_back(p);
      }
    slot = std::move(layout);
    return &*slot;
  }

  // Both references belong to the caller of LoadRangeCatalogue, so a Loader must not be kept
  // beyond that call.
  const JsonReader& read_;
  std::vector<std::string>& errors_;
  std::map<std::string, std::optional<GunShooting>> weapons_;
  std::map<std::string, std::optional<TargetLayout>> layouts_;
};

// Shortens a number for messages: 0.5 goes from "0.500000" to "0.5", and 100 from "100.000000"
// through "100." to "100".
std::string Num(float v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// Adds a message for each broken weapon rule. The checks written as !(x > 0) also reject NaN,
// which x <= 0 would let through.
void CheckWeapon(const GunShooting& g, std::vector<std::string>& out) {
  const auto& p = g.sniperSettings.gunProperites;
  const std::string& w = g.file;
  if (p.totalBullets < 1) out.push_back(w + ": \"_totalBullets\" must be at least 1");
  if (p.bulletPerRound < 1) out.push_back(w + ": \"_bulletsPerRound\" must be at least 1");
  else if (p.bulletPerRound > p.totalBullets) out.push_back(w + ": \"_bulletsPerRound\" " + std::to_string(p.bulletPerRound) + " is more than \"_totalBullets\" " + std::to_string(p.totalBullets));
  // The bullet panel draws one icon per bullet and refuses a count above maxCount, so a round of
  // 40 with 30 icons would show none.
  if (p.bulletPerRound > g.bulletSettings.maxCount)
    out.push_back(w + ": \"_bulletsPerRound\" " + std::to_string(p.bulletPerRound) + " is more than the icon count \"_maxCount\" " + std::to_string(g.bulletSettings.maxCount));
  const auto& r = g.sniperSettings.reloadSettings;
  if (!(r.lerbRateForReload > 0)) out.push_back(w + ": \"_lerbRateForReload\" must be above 0");
  if (!(p.bulletSpeed > 0)) out.push_back(w + ": \"_bulletSpeed\" must be above 0");
  if (!(g.timeBetweenFire > 0)) out.push_back(w + ": \"_timeBetweenFire\" must be above 0");
  if (r.waitingforReload < 0) out.push_back(w + ": \"_waitForReload\" must not be negative");
  if (g.gunPref.empty()) out.push_back(w + ": no \"_gunPref\"");
}

}  // namespace

// Passing null for errors is allowed: messages then go to a local list and still reach the log.
LevelManagerScriptable LoadRangeCatalogue(const JsonReader& read, std::vector<std::string>* errors, const std::string& catalogue) {
  std::vector<std::string> local;
  std::vector<std::string>& out = errors ? *errors : local;
  // The caller's list may already hold messages, so only those added from this position on are
  // logged.
  const std::size_t before = out.size();
  Loader loader(read, out);
  LevelManagerScriptable result = loader.Catalogue(catalogue);
  for (std::size_t i = before; i < out.size(); ++i) kx::Log::Error(out[i]);
  return result;
}

// Reads the catalogue without changing it and carries on after a broken rule, so one run lists the
// problems together. An empty result means that no rule checked here is broken.
std::vector<std::string> ValidateRange(const LevelManagerScriptable& catalogue) {
  std::vector<std::string> out;
  const std::string catalogueFile = std::string(LevelManagerScriptable::kDefaultPath) + ".json";
  std::set<int> ids;
  // Files of weapons already checked. Levels hold copies, so without this set a weapon shared by
  // five levels would be reported five times.
  std::set<std::string> weapons;
  if (catalogue.levelgroups.empty()) out.push_back(catalogueFile + ": the catalogue has no level groups");
  for (const LevelGroup& g : catalogue.levelgroups) {
    if (!ids.insert(g.id).second) out.push_back(g.file + ": the group id " + std::to_string(g.id) + " is already used");
    if (g.levels.empty()) out.push_back(g.file + ": the group has no levels");
    for (std::size_t i = 0; i < g.levels.size(); ++i) {
      const Level& l = g.levels[i];
      const std::string& w = l.file;
      const auto& d = l.levelDetails;
      // Places count from 0 and level numbers from 1, so the entry at index 0 must be level 1.
      if (d.levelNo != static_cast<int>(i) + 1)
        out.push_back(w + ": \"_levelNo\" is " + std::to_string(d.levelNo) + " at place " + std::to_string(i + 1) + " of " + g.file + "; levels must be numbered 1.." + std::to_string(g.levels.size()) + " in list order");
      // Equal thresholds pass: 100, 100, 200 is in order, while 100, 300, 200 is not.
      if (!(d.minPointsForStar1 <= d.minPointsForStar2 && d.minPointsForStar2 <= d.minPointsForStar3))
        out.push_back(w + ": star thresholds " + Num(d.minPointsForStar1) + ", " + Num(d.minPointsForStar2) + ", " + Num(d.minPointsForStar3) + " are not in order");
      if (l.guns.empty()) out.push_back(w + ": \"_gunArray\" needs at least one weapon");
      for (const GunShooting& gun : l.guns)
        if (weapons.insert(gun.file).second) CheckWeapon(gun, out);
      const auto& r = l.tragetSettings.randomTragetSetting;
      if (r.maxTragetsAtATime < 1) out.push_back(w + ": \"_maxTragetsAtATime\" must be at least 1");
      if (!(r.speedOfTheTraget > 0)) out.push_back(w + ": \"_speedOfTraget\" must be above 0");
      if (!(r.scaleOfTheTraget > 0)) out.push_back(w + ": \"_scaleOfTraget\" must be above 0");
      if (r.timeOutForTraget < 0) out.push_back(w + ": \"_timeOutForTraget\" must not be negative");
      if (!(r.targetHp > 0)) out.push_back(w + ": \"_targetHp\" must be above 0");
      if (!(l.touchSettings.touchSensvity > 0)) out.push_back(w + ": \"_touchSensvity\" must be above 0");
      if (!(l.touchSettings.animatorSpeed > 0)) out.push_back(w + ": \"_animatorSpeed\" must be above 0");
      if (!l.gamePlaySettings.noTime && !(l.gamePlaySettings.gamePlayTime > 0))
        out.push_back(w + ": \"_gamePlayTime\" must be above 0 unless \"_noTime\" is set");
      // This also catches a layout file that failed to load, since the level then keeps its empty
      // default.
      if (l.layout.Empty()) out.push_back(w + ": the layout \"" + l.environmentSetup.tragetManagerPref + "\" has no spawn points");
    }
  }
  // Skipped for a catalogue without groups, which has already been reported above.
  if (!catalogue.levelgroups.empty() && !catalogue.GetGroup(catalogue.defaultLevelGroupId))
    out.push_back(catalogueFile + ": \"_defaultLevelgroup\" " + std::to_string(catalogue.defaultLevelGroupId) + " names no group");
  return out;
}

// With 10 per round and 30 in total this gives 10 loaded and 20 in reserve; with 40 per round and
// 30 in total, 30 and 0. The set keeps a pointer to the weapon, so the weapon must outlive it.
WeponSet MakeWeponSet(const GunShooting& gun) {
  const auto& p = gun.sniperSettings.gunProperites;
  WeponSet set;
  set.gun = &gun;
  // A negative total becomes 0 first, because std::clamp needs an upper bound that is not below
  // the lower one.
  const int total = std::max(p.totalBullets, 0);
  set.currentBulletsCount = std::clamp(p.bulletPerRound, 0, total);
  set.avaliableBulletWithoutLoad = std::max(total - set.currentBulletsCount, 0);
  return set;
}

TragetInitObj ToInit(const Level::TragetSettings& s) {
  const auto& r = s.randomTragetSetting;
  // Values are matched to TragetInitObj by position, and five of the six are floats. Swapping two
  // of those, here or in the struct, would still build but mix up the settings.
  return {r.maxTragetsAtATime, r.timeOutForTraget, r.speedOfTheTraget, r.targetHp, r.scaleOfTheTraget, s.probalities.selectableProForMove};
}

SniperInitObj ToInit(const GunShooting::SniperSettings& s) {
  SniperInitObj o;
  o.effect = s.effects;
  const auto& p = s.gunProperites;
  // Also filled by position, in the order of the unnamed struct in SniperInitObj. The gun scale is
  // not carried over.
  o.gunProperties = {p.shootDistance, p.bulletSpeed, p.bulletPerRound, p.totalBullets, p.zoomSize};
  o.reloadSettings = s.reloadSettings;
  return o;
}

}  // namespace range
