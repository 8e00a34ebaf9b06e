#include "engine/render/renderers.h"

#include "engine/content/component_registry.h"

KX_REGISTER_COMPONENT(kx::MeshRenderer);
KX_REGISTER_COMPONENT(kx::SpriteRenderer);
