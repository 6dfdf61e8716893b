// Shader variants: item-based (per renderable), pass-indexed (the same,
// cached by hash id for batching) and light-based (per light), each derived
// from a base shader by putting code in front of its sources.

#include <qzRendering/qzIlluminationModelBuilderInterface.h>
#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMetadata.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzRenderableSpatial.h>

namespace qz {

// The cache key is base name, custom name and suffix: "lit", "Skin" and "_a" give "litSkin_a".
// extraCode is not in the key, so a caller that varies it must vary suffix too, or it gets the
// shader built first. A null renderable yields the base shader itself.
qzShader* qzShaderMgr::getItemBasedShader(const std::string& baseName, const qzRenderableSpatial* renderable,
                                          const std::string& suffix, const std::string& extraCode) {
  if (!renderable) return get(baseName);
  mItemKey = baseName;
  mItemKey += renderable->getCustomName();
  mItemKey += suffix;
  if (qzShader* known = get(mItemKey)) return known;
  qzShader* base = get(baseName);
  if (!base) return nullptr;
  // Copied because mItemKey is a member that each later call overwrites; the name given to update
  // has to stay fixed.
  const std::string key = mItemKey;
  const std::string code = renderable->getCustomDefines() + "\n" + extraCode;
  return update(new qzShader(key), key, code, base, 0);
}

// The returned shaders are dropped here; the gain is that later lookups find the variants already
// built. A null geometry builds nothing, since getItemBasedShader then only looks up the base.
void qzShaderMgr::initializeShader(const qzRenderableSpatial* geometry) {
  // A copy: building variants must not see the list change under it.
  const std::vector<std::string> names = mItemShaderNames;
  for (const std::string& name : names) getItemBasedShader(name, geometry, "", "");
}

void qzShaderMgr::initializeTriMeshShaderMap(const std::vector<qzRenderableSpatial*>& geometries) {
  for (const qzRenderableSpatial* geometry : geometries) initializeShader(geometry);
}

// Returns the index that getItemBasedPassShader expects. Registering a live name again gives its
// old index, while an unknown shader gives kNoPassShader and takes no slot.
std::uint32_t qzShaderMgr::registerItemBasedPassShader(const std::string& name) {
  for (std::size_t i = 0; i < mPassShaders.size(); ++i)
    if (mPassShaders[i] && mPassShaders[i]->getShaderName() == name) return std::uint32_t(i);
  qzShader* shader = get(name);
  if (!shader) return kNoPassShader;
  mPassShaders.push_back(shader);
  // Both vectors share one index, so they must grow together; resize keeps the caches already
  // filled.
  mPassShaderCaches.resize(mPassShaders.size());
  return std::uint32_t(mPassShaders.size() - 1);
}

// Renderables with equal hash ids share one shader, built from whichever came first. The hash id
// must therefore differ wherever custom name or defines differ.
qzShader* qzShaderMgr::getItemBasedPassShader(std::uint32_t index, const qzRenderableSpatial* renderable) {
  if (index >= mPassShaderCaches.size() || !renderable) return nullptr;
  qzShader* passShader = mPassShaders[index];
  // A pass shader destroyed meanwhile (cleanCustomMap) has no variants.
  if (!passShader) return nullptr;
  std::map<std::uint32_t, qzShader*>& cache = mPassShaderCaches[index];
  const auto at = cache.find(renderable->getHashId());
  if (at != cache.end()) return at->second;
  qzShader* shader = getItemBasedShader(std::string(passShader->getShaderName()), renderable, "", "");
  // A nullptr is stored as well, so a failed build is not tried again for this hash id.
  cache[renderable->getHashId()] = shader;
  return shader;
}

// Looks up only and never builds. Each missing link, be it metadata, item name or item shader,
// falls back to the shader found under name.
qzShader* qzShaderMgr::get(const std::string& name, const qzRenderableSpatial* renderable) const {
  qzShader* found = get(name);
  if (!found || !renderable) return found;
  // Held while looked up: the record may be replaced on the spatial.
  const qzPointer<qzMetadataInterface> metadata = renderable->getMetadata(1);
  // The type test has to come before the static_cast below, which checks nothing itself.
  if (!metadata || !metadata->IsDerived(qzShaderMetadata::TYPE)) return found;
  const std::string& itemName = static_cast<const qzShaderMetadata&>(*metadata).getItemShaderName(found->getShaderName());
  if (itemName.empty()) return found;
  qzShader* item = get(itemName);
  return item ? item : found;
}

namespace {
/// Far attenuation is on for any value but 0 (a NaN included).
bool farOn(const qzLight& light) { return !(light.getFarOn() == 0.0f); }
} // namespace

// The same three conditions choose name parts in getLightBasedShader. Keep the two in step: a
// define without its name part would let lights with different code share one shader.
std::string qzShaderMgr::getLightsShaderDefineString(const qzLight* light) {
  std::string defines;
  if (!light) return defines;
  if (farOn(*light)) defines += "#define FAR_ATTENUATION\n";
  if (light->getDiffuseUsed()) defines += "#define DIFFUSE_USED\n";
  if (light->getSpecularUsed()) defines += "#define SPECULAR_USED\n";
  return defines;
}

qzShader* qzShaderMgr::getLightBasedShader(const qzLight* light, bool, const qzIlluminationModelBuilderInterface* model,
                                           const qzLightingDataHelper* lighting) {
  if (!light) return nullptr;
  // The light's id answers first, so its flags, model and lighting are read only until a result is
  // cached.
  const auto cached = mLightShaderCache.find(light->GetID());
  if (cached != mLightShaderCache.end()) return cached->second;
  const auto named = mLightShaderNames.find(light->getType());
  // Nothing is cached on this path, so a name set later for the type takes effect at the next
  // call.
  if (named == mLightShaderNames.end()) return nullptr;
  const std::string& baseName = named->second;

  // The name spells out each choice: base "dir" on a cascaded directional light with far
  // attenuation and diffuse becomes "dircascaded_farAttenuation_DiffuseUsed".
  std::string variant = baseName;
  if (light->getType() == qzLight::LT_DIRECTIONAL && light->getIsCascaded()) variant += "cascaded";
  if (farOn(*light)) variant += "_farAttenuation";
  if (light->getDiffuseUsed()) variant += "_DiffuseUsed";
  if (light->getSpecularUsed()) variant += "_SpecularUsed";
  if (model) variant += model->getIlluminationModelName();
  if (lighting) variant += lighting->getLightDataDescription();

  qzShader* result = get(variant);
  if (!result) {
    // The order matters, as a define is visible only below its line: light flags first, then the
    // lighting data's commands, then the model's code.
    std::string code = getLightsShaderDefineString(light);
    if (lighting) lighting->addLightingDataShaderCommands(code);
    if (model) code += model->getIlluminationModelCode();
    qzShader* base = get(baseName);
    if (code.empty())
      result = base;
    else if (base)
      result = update(new qzShader(variant), variant, code, base, 0);
  }
  mLightShaderCache.emplace(light->GetID(), result);
  return result;
}

void qzShaderMgr::setLightShaderFromType(std::int32_t type, const std::string& name) { mLightShaderNames[type] = name; }

// Must run for a shader that is going away, so no cache hands it out again. Pass slots are set to
// null, not erased: erasing slot 0 would shift the indices that callers hold.
void qzShaderMgr::forgetVariant(const qzShader* shader) {
  if (!shader) return;
  for (qzShader*& pass : mPassShaders)
    if (pass == shader) pass = nullptr;
  for (auto& cache : mPassShaderCaches)
    for (auto at = cache.begin(); at != cache.end();) at = at->second == shader ? cache.erase(at) : std::next(at);
  for (auto at = mLightShaderCache.begin(); at != mLightShaderCache.end();)
    at = at->second == shader ? mLightShaderCache.erase(at) : std::next(at);
}

} // namespace qz
