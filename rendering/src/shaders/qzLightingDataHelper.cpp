/*
 * Turns a list of lighting textures into GLSL macros and binds those textures for drawing.
 * computeShaderCodeFromLightingData writes one sampler per textured source, a get macro per
 * channel and zero-valued macros for expected channels that no source supplies;
 * addLightingDataShaderCommands then adds the text to a shader. At draw time
 * enableLightingDataUniforms binds the textures to consecutive units and
 * disableLightingDataUniforms unbinds them. Both walk the same source list and presence flags, so
 * the list must not change between the two calls.
 */
#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <GL/glew.h>

#include <algorithm>
#include <iterator>

namespace qz {

namespace {

// A channel the shaders may read, with the component count a source's swizzle must have to supply
// it.
struct Expected {
  const char* name;
  std::size_t components;
};

// In byte order of the names: the order the defaults are written in.
constexpr Expected kExpected[] = {{"Color", 3},  {"Depth", 1},   {"Flags", 1},     {"Normal", 3},   {"OutTexture", 4},
                                  {"ReconstructedDepth", 3}, {"SI", 1}, {"Shininess", 1}, {"Specular", 3}};
constexpr std::size_t kExpectedCount = std::size(kExpected);

} // namespace

qzLightingDataHelper::qzLightingDataHelper(bool checkUniforms) : mCheckUniforms(checkUniforms) {}

// Any count outside 1 to 4 gives an empty string, which matches no expected channel's type.
std::string qzLightingDataHelper::DescriptorToShaderCode(std::size_t channels) {
  switch (channels) {
  case 1: return "float";
  case 2: return "vec2";
  case 3: return "vec3";
  case 4: return "vec4";
  default: return "";
  }
}

// Returns true only when the shader code must be written again. An empty list clears the sources
// but keeps the last description, so the same list coming back counts as unchanged.
bool qzLightingDataHelper::buildDescription(const std::vector<LightingDataSource>& sources) {
  mSources.clear();
  if (sources.empty()) return false;
  mSources = sources;
  mScratch.clear();
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < mSources.size(); ++i) {
    const LightingDataSource& source = mSources[i];
    if (source.mTextureId == 0) continue;
    positions.push_back(i);
    for (const LightingDataSource::Descriptor& d : source.mDescriptors) {
      mScratch += d.mName;
      mScratch += d.mSwizzle;
    }
  }
  // Positions count as well as text, because samplers are numbered by place in the list: an
  // untextured source inserted in front renames those after it.
  const bool changed = mScratch != mDescription || positions != mTexturedPositions;
  if (changed) {
    mDescription = std::move(mScratch);
    mTexturedPositions = std::move(positions);
  }
  mScratch.clear();
  // Untextured sources added or removed at the end change no code, but the
  // names and flags follow the list's length.
  if (!changed && mTextureNames.size() == mSources.size()) return false;
  // Sources count as present until recomputeUniformsIfNeeded has asked a shader.
  mUniformPresent.assign(mSources.size(), true);
  mUniformsDirty = true;
  mTextureNames.clear();
  mTextureSizeNames.clear();
  for (std::size_t i = 0; i < mSources.size(); ++i) {
    // Untextured sources use up a number too: with only the first and third textured, the shader
    // declares LightingTexture0 and LightingTexture2.
    mTextureNames.push_back("LightingTexture" + std::to_string(i));
    mTextureSizeNames.push_back(mTextureNames.back() + "Size");
  }
  // False when only the list's length changed: names and flags are rebuilt, but the code stays.
  return changed;
}

bool qzLightingDataHelper::computeShaderCodeFromLightingData(const std::vector<LightingDataSource>& sources) {
  if (!buildDescription(sources)) return false;
  // An entry stays true until a source supplies that channel with the right type.
  bool expected[kExpectedCount];
  std::fill(std::begin(expected), std::end(expected), true);
  std::string declarations, macros;
  const std::string sample = kTextureSamplingFunctionName;
  for (std::size_t i = 0; i < mSources.size(); ++i) {
    const LightingDataSource& source = mSources[i];
    if (source.mTextureId == 0) continue;
    const std::string sampler = mTextureNames[i];
    declarations += "uniform sampler2D " + sampler + ";";
    if (mSendTextureStorageSize) declarations += "uniform vec2 " + sampler + "Size;";
    for (const LightingDataSource::Descriptor& d : source.mDescriptors) {
      if (d.mName.empty()) continue;
      const std::string type = DescriptorToShaderCode(d.mSwizzle.size());
      bool dropped = false;
      for (std::size_t q = 0; q < kExpectedCount; ++q) {
        if (d.mName != kExpected[q].name) continue;
        // Color with swizzle xy is a vec2 where vec3 is expected, so it is dropped and the zero
        // default for Color is written instead.
        if (DescriptorToShaderCode(kExpected[q].components) != type)
          dropped = true;
        else
          expected[q] = false;
      }
      if (dropped) continue;
      const std::string read = "(" + sample + "(" + sampler + ", pTexCoord)." + d.mSwizzle + ")\n";
      if (d.mName == "OutTexture") {
        macros += "#define getIn(pTexCoord) " + read;
        macros += "#define getInOffset(pTexCoord, pOffset) (texture2DLodOffset(" + sampler +
                  ", pTexCoord, 0.0, pOffset)." + d.mSwizzle + ")\n";
        // One texel by its integer place, without filtering.
        macros += "#define getInTexel(pPixel) (texelFetch(" + sampler + ", pPixel, 0)." + d.mSwizzle + ")\n";
        if (mSendTextureStorageSize) macros += "#define getInSize() (" + sampler + "Size)\n";
      } else {
        macros += "#define get" + d.mName + "(pTexCoord) " + read;
        if (mSendTextureStorageSize) macros += "#define get" + d.mName + "Size() (" + sampler + "Size)\n";
      }
    }
  }
  for (std::size_t q = 0; q < kExpectedCount; ++q) {
    if (!expected[q]) continue;
    std::string zeros;
    // For Color this gives 0.0,0.0,0.0 and so the macro getColor(pTexCoord) as
    // (vec3(0.0,0.0,0.0)).
    for (std::size_t c = 0; c < kExpected[q].components; ++c) zeros += c ? ",0.0" : "0.0";
    const std::string name = kExpected[q].name;
    macros += "#define get" + name + "(pTexCoord) (" + DescriptorToShaderCode(kExpected[q].components) + "(" + zeros +
              "))\n";
    if (mSendTextureStorageSize) macros += "#define get" + name + "Size() (vec2(0.,0.))\n";
  }
  mShaderCode = std::move(macros);
  mDeclareShaderCode = std::move(declarations);
  mUniformsDirty = true;
  return true;
}

void qzLightingDataHelper::addLightingDataShaderCommands(std::string& shaderText) const {
  // Empty only before the first computed list, since the zero defaults fill in for missing
  // channels.
  if (mShaderCode.empty()) return;
  shaderText += "#replace(LIGHTING_DATA_DECLARE_INTERFACE," + mDeclareShaderCode + ")\n" + mShaderCode +
                "#define LIGHTING_DATA\n";
}

void qzLightingDataHelper::recomputeUniformsIfNeeded(qzShaderMgr* shaders) {
  // Without a current shader the dirty flag stays set, so the check is made at a later call.
  if (!mCheckUniforms || !mUniformsDirty || !shaders || !shaders->getCurrent()) return;
  const qzShader* shader = shaders->getCurrent();
  mUniformPresent.resize(mSources.size(), true);
  for (std::size_t i = 0; i < mSources.size() && i < mTextureNames.size(); ++i)
    mUniformPresent[i] = shader->getUniformLocation(mTextureNames[i]) >= 0;
  mUniformsDirty = false;
}

// Advances unit by one per bound texture: starting at 3 with two textures, it uses 3 and 4 and
// leaves 5.
void qzLightingDataHelper::enableLightingDataUniforms(qzShaderMgr* shaders, std::uint32_t& unit) {
  recomputeUniformsIfNeeded(shaders);
  const qzShader* shader = shaders ? shaders->getCurrent() : nullptr;
  for (std::size_t i = 0; i < mSources.size() && i < mTextureNames.size(); ++i) {
    const LightingDataSource& source = mSources[i];
    if (!mUniformPresent[i] || source.mTextureId == 0) continue;
    const std::uint32_t u = unit++;
    glActiveTexture(GL_TEXTURE0 + u);
    glBindTexture(GL_TEXTURE_2D, source.mTextureId);
    if (!shader) continue;
    // A sampler uniform takes the plain unit index, not the GL_TEXTURE0 based value.
    const std::int32_t value = std::int32_t(u);
    shader->setUniformNameScalari(mTextureNames[i], &value);
    if (mSendTextureStorageSize) {
      const float size[2] = {float(source.mWidth), float(source.mHeight)};
      shader->setUniformNameVec2f(mTextureSizeNames[i], size);
    }
  }
}

// Skips the same sources as the enabling call, so unit must start at the value it had there for
// the right units to be cleared.
void qzLightingDataHelper::disableLightingDataUniforms(std::uint32_t& unit) {
  for (std::size_t i = 0; i < mSources.size() && i < mUniformPresent.size(); ++i)
    if (mUniformPresent[i] && mSources[i].mTextureId != 0) qzShader::BindOnly(std::int32_t(unit++), GL_TEXTURE_2D, 0);
}

} // namespace qz
