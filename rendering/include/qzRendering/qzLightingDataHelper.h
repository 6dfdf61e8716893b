#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzShaderMgr;

/// One texture a deferred pass reads its inputs from, and which quantities
/// ("Normal", "Depth", ...) sit in which of its channels ("rgb", "a", ...).
struct QZRENDERING_EXPORT LightingDataSource {
  struct Descriptor {
    std::string mName;
    std::string mSwizzle;
    bool operator==(const Descriptor& other) const {
      return mName == other.mName && mSwizzle == other.mSwizzle;
    }
  };
  /// The GL texture; 0 = none.
  std::uint32_t mTextureId = 0;
  std::uint32_t mWidth = 0;
  std::uint32_t mHeight = 0;
  std::vector<Descriptor> mDescriptors;
};

/// Turns a pass's lighting inputs into GLSL: sampler declarations and one
/// accessor macro per quantity (getColor, getNormal, ... taking a texture
/// coordinate), neutral defaults for the nine expected quantities that no
/// input provides, and binds the input textures before a draw. Code is made
/// again only when the (name, swizzle) pairs of the textured sources change;
/// texture ids and sizes are read fresh at each binding. Descriptors whose
/// channel count does not fit an expected quantity's type are dropped.
///
/// Samplers are named "LightingTexture" + the source's position in the list,
/// in the declarations and the binding alike (a source without a texture
/// before textured ones keeps its number unused); moving a textured source
/// to another position makes the code again. GL thread only.
class QZRENDERING_EXPORT qzLightingDataHelper {
public:
  explicit qzLightingDataHelper(bool checkUniforms = true);

  /// Rebuilds the code when the description changed; true when it did. An
  /// empty list forgets the sources (nothing is bound) and keeps the code.
  bool computeShaderCodeFromLightingData(const std::vector<LightingDataSource>& sources);
  /// Appends the replace directive of the declarations, the macros and
  /// "#define LIGHTING_DATA" (nothing without code).
  void addLightingDataShaderCommands(std::string& shaderText) const;
  /// Also declare and send the texture sizes (from the next generation).
  void sendTextureStorageSize(bool on) { mSendTextureStorageSize = on; }
  /// Binds each present textured source on the next unit of the counter.
  void enableLightingDataUniforms(qzShaderMgr* shaders, std::uint32_t& unit);
  /// Unbinds the same units (start the counter where the binding started).
  void disableLightingDataUniforms(std::uint32_t& unit);

  const std::string& getLightDataDescription() const { return mDescription; }
  const std::string& getLightDataShaderCode() const { return mShaderCode; }
  const std::string& getLightDataDeclareShaderCode() const { return mDeclareShaderCode; }
  const std::vector<LightingDataSource>& getSources() const { return mSources; }
  /// "float", "vec2", "vec3", "vec4" for 1 to 4 channels, else "".
  static std::string DescriptorToShaderCode(std::size_t channels);

private:
  bool buildDescription(const std::vector<LightingDataSource>& sources);
  void recomputeUniformsIfNeeded(qzShaderMgr* shaders);

  std::vector<LightingDataSource> mSources;
  std::string mDescription;
  std::string mShaderCode;
  std::string mDeclareShaderCode;
  std::vector<std::string> mTextureNames;
  std::vector<std::string> mTextureSizeNames;
  std::vector<bool> mUniformPresent;
  /// Positions of the textured sources: with position-numbered samplers a
  /// shift changes the code even when the description stays.
  std::vector<std::size_t> mTexturedPositions;
  std::string mScratch;
  bool mSendTextureStorageSize = false;
  bool mUniformsDirty = true;
  bool mCheckUniforms;
};

} // namespace qz
