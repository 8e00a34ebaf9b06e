#pragma once
// One day of the daily-reward calendar: the gun it unlocks. Its collected and locked states
// live in the preference store under its id (the day number).
#include <string>

class IGameReward {
 public:
  virtual ~IGameReward() = default;
  virtual std::string Id() const = 0;
  virtual std::string Icon() const = 0;
  virtual std::string GunName() const = 0;
  virtual int Day() const = 0;
  virtual bool Collected() const = 0;
  virtual std::string GunId() const = 0;
};

class GameReward : public IGameReward {
 public:
  std::string _gunName;
  std::string _icon;  // sprite resource name
  int _day = 1;
  std::string _gunID;

  std::string Id() const override { return std::to_string(_day); }
  std::string Icon() const override { return _icon; }
  std::string GunName() const override { return _gunName; }
  int Day() const override { return _day; }
  // day + "_collected" in the preference store.
  bool Collected() const override;
  void SetCollected(bool collected);
  std::string GunId() const override { return _gunID; }
  void PlayCollectedEffect() {}
};
