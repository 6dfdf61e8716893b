#pragma once

// What geometry needs of the render states beyond their common base: the
// kind test of a linked state and the texture resources a geometry lists.

#include <qzSceneGraph/qzGlobalState.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzDynamicLoadingResource;

/// A global state of that kind (a key in a damaged stream may name anything).
bool isStateOfKind(const qzRttiInterface* object, qzGlobalState::StateType kind);

/// Appends, for every texture of the state, the texture's resources (or the
/// texture itself when it lists none). Nothing for null.
void appendTextureResources(const qzGlobalState* textureState, std::vector<qzDynamicLoadingResource*>& resources);

/// A shader-feature description being built: preprocessor lines D, name N,
/// mask M and key K (see qzGeometry::updateObjectDescription).
struct tDescription {
  std::string mDefines;
  std::string mName = "custom";
  std::string mKey;
  std::uint32_t mMask = 0;

  /// Appends '1' when the condition holds, else '0'.
  void keyBit(bool condition) { mKey += condition ? '1' : '0'; }
};

/// The material's step: K "1" and the material-alpha bit when its alpha is
/// below 1, else "0" (also without a material); the glow bit.
void describeMaterial(const qzGlobalState* material, tDescription& description);

/// The textures' step, texture by texture; answers the texture count (0
/// without a state).
int describeTextures(const qzGlobalState* textureState, tDescription& description);

} // namespace qz
