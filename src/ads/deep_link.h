#pragma once
// In-game links of the house advertisements: "kalvex://build/<gun id>" opens an unlocked
// catalogue gun in the workshop, "kalvex://range" the level chooser, "kalvex://menu" the menu.
// Anything else, or a locked or unknown gun, is refused (a locked gun opens the menu instead,
// where it can be unlocked).
#include <string>

bool FollowDeepLink(const std::string& link);
