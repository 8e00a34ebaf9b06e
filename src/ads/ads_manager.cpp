#include "ads/ads_manager.h"

#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(AdsManager);
