/*
 * Registers the suppressor marker component under its own name, adding no behaviour.
 */
#include "gun/silencer.h"

#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(Silencer);
