/*
 * Turns catalogue JSON into gun records and hands those records to the gun templates. Load reads
 * the file, FromJson builds the records and resolves template names through the world, and Init
 * then passes each record to its template's receiver. Reading is tolerant: a bad field keeps its
 * default and is logged with its position, so one mistake does not lose the rest of the catalogue.
 * FromJson does not call Init; a caller that uses it directly must do so for templates to learn
 * their records.
 */
#include "storage/guns_scriptable.h"

#include <set>
#include <type_traits>
#include <utility>

#include "engine/content/content_names.h"
#include "engine/content/content_store.h"
#include "engine/core/log.h"
#include "engine/scene/world.h"

void GunDetails::Init() {
  // Without a template the flag stays unset, so a later call can still deliver the record once a
  // template is there. A template that has no receiver does count as initialised.
  if (initialized_ || !GunTemplate()) return;
  if (auto* receiver = GunTemplate()->GetComponent<IGunDetailsReceiver>()) receiver->ReceiveGunDetails(*this);
  initialized_ = true;
}

namespace {

// The position of a name is cast straight to StatsType, so this order must match the enum's
// values.
const char* const kStatNames[] = {"FireRate", "Damage", "MagazineSize", "Accuracy", "Durability", "Range"};

// Reads optional fields of one JSON object. It holds a reference to that object, which must
// outlive the reader; `where` is the prefix of its log messages.
struct EntryReader {
  const kx::Json& json;
  std::string where;

  template <class T>
  void Read(const char* name, T& out) {
    auto it = json.find(name);
    // An absent or null field leaves `out` alone, so the member initialisers of the records serve
    // as the defaults.
    if (it == json.end() || it->is_null()) return;
    // Whole-number fields are range-checked before conversion: for an int, 3000000000 is refused,
    // and so is 3.0, which JSON holds as a float. bool is left out because std::in_range does not
    // accept it.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      // A float such as 1e30 would overflow the conversion.
      bool fits = it->is_number_unsigned() ? std::in_range<T>(it->get<std::uint64_t>())
                                           : it->is_number_integer() && std::in_range<T>(it->get<std::int64_t>());
      if (!fits) {
        kx::Log::Error(where + ": \"" + name + "\" is not a whole number in range; its default is used");
        return;
      }
    }
    try {
      // get throws before the assignment happens, so `out` still has its default in the handler.
      out = it->get<T>();
    } catch (const std::exception&) {
      kx::Log::Error(where + ": \"" + name + "\" has the wrong type; its default is used");
    }
  }
};

kx::SceneObject* ResolveTemplate(kx::World* world, const std::string& name, const std::string& where, const char* field) {
  // No world or an empty name is not an error here and gives null silently; the caller reports a
  // missing gun template itself.
  if (!world || name.empty()) return nullptr;
  // The name comes from a data file, so it is checked before it reaches the content store.
  if (!kx::IsSafeContentName(name)) {
    kx::Log::Error(where + ": \"" + field + "\": template name \"" + name + "\" is not allowed");
    return nullptr;
  }
  kx::SceneObject* t = world->Content().Template(name);
  if (!t) kx::Log::Error(where + ": \"" + field + "\": template \"" + name + "\" could not be loaded");
  return t;
}

}  // namespace

GunsScriptable GunsScriptable::FromJson(const kx::Json& json, kx::World* world, const std::string& label) {
  GunsScriptable catalogue;
  const kx::Json* list = nullptr;
  if (json.is_object()) {
    auto it = json.find("gunDetailsList");
    if (it != json.end() && it->is_array()) list = &*it;
  }
  if (!list) {
    kx::Log::Error(label + ": no \"gunDetailsList\" array; the catalogue is empty");
    return catalogue;
  }
  std::set<std::string> ids;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const kx::Json& entry = (*list)[i];
    std::string where = label + " entry " + std::to_string(i);
    if (!entry.is_object()) {
      kx::Log::Error(where + ": not an object; skipped");
      // Only entries that are not objects are dropped. One with an empty id or an unresolved
      // template stays in the list.
      continue;
    }
    GunDetails gun;
    EntryReader r{entry, where};
    r.Read("_name", gun._name);
    r.Read("_id", gun._id);
    r.Read("GunTemplate", gun.gunTemplateName);
    r.Read("SelectionTemplate", gun.selectionTemplateName);
    r.Read("_selectionScale", gun._selectionScale);
    r.Read("_icon", gun._icon);
    // Without this section the gun keeps the LockDetails defaults: not locked, and a video count
    // of 1.
    if (auto lock = entry.find("_lockDetails"); lock != entry.end() && lock->is_object()) {
      EntryReader l{*lock, where + " _lockDetails"};
      l.Read("preLocked", gun._lockDetails.preLocked);
      l.Read("hasVideoUnLock", gun._lockDetails.hasVideoUnLock);
      l.Read("unLockVideoCount", gun._lockDetails.unLockVideoCount);
      l.Read("gameRewardLock", gun._lockDetails.gameRewardLock);
    }
    if (auto stats = entry.find("_baseStats"); stats != entry.end() && stats->is_array()) {
      for (const auto& s : *stats) {
        CatalogueStat stat;
        if (!s.is_object()) continue;
        auto type = s.find("type");
        bool known = false;
        // A type may be a number or a name: 2 and "MagazineSize" mean the same statistic. Names
        // must match exactly, including case.
        if (type != s.end() && type->is_number_integer() && type->get<int>() >= 0 && type->get<int>() < 6) {
          stat.type = static_cast<StatsType>(type->get<int>());
          known = true;
        } else if (type != s.end() && type->is_string()) {
          for (int k = 0; k < 6; ++k)
            if (type->get<std::string>() == kStatNames[k]) stat.type = static_cast<StatsType>(k), known = true;
        }
        if (!known) {
          kx::Log::Error(where + ": a base statistic has an unknown type; skipped");
          continue;
        }
        // A known type without a readable value is still added, with value 0.
        EntryReader sr{s, where + " _baseStats"};
        sr.Read("value", stat.value);
        gun._baseStats.push_back(stat);
      }
    }
    if (gun._id.empty()) kx::Log::Warning(where + ": empty \"_id\"; the gun's id is \"0\"");
    // Compares Id() and not _id, so two guns with empty ids are reported as duplicates of "0".
    if (!ids.insert(gun.Id()).second)
      kx::Log::Warning(where + ": the id \"" + gun.Id() + "\" is already used; lookups find the first gun");
    if (gun.gunTemplateName.empty()) kx::Log::Error(where + ": no \"GunTemplate\"");
    gun.gunTemplate.Reset(ResolveTemplate(world, gun.gunTemplateName, where, "GunTemplate"));
    // An empty selection name is allowed: GunDetails::SelectionTemplate then falls back to the gun
    // template.
    gun.selectionTemplate.Reset(ResolveTemplate(world, gun.selectionTemplateName, where, "SelectionTemplate"));
    catalogue.gunDetailsList.push_back(std::move(gun));
  }
  if (catalogue.gunDetailsList.empty()) kx::Log::Error(label + ": the catalogue has no guns");
  return catalogue;
}

GunsScriptable GunsScriptable::Load(kx::World& world, const std::string& relativePath) {
  std::string error;
  auto json = world.Content().ReadJson(relativePath, &error);
  if (!json) {
    kx::Log::Error("Catalogue " + relativePath + " cannot be read: " + error);
    // The returned catalogue is empty and Initialized() is false on it, unlike a readable file
    // without guns, which still goes through Init.
    return {};
  }
  GunsScriptable catalogue = FromJson(*json, &world, relativePath);
  catalogue.Init();
  return catalogue;
}

void GunsScriptable::Init() {
  if (initialized_) return;
  for (const GunDetails& entry : gunDetailsList) {
    // Init runs on a temporary copy, so the listed records keep their own Initialized() false. The
    // receiver is given a reference to that copy, which ends with this pass of the loop, so it
    // must copy what it wants to keep.
    GunDetails copy = entry;
    copy.Init();
  }
  initialized_ = true;
}
