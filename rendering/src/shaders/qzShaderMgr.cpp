/*
 * Owns the shaders by name and decides which one is current. Material files are parsed into infos,
 * and each material's first suitable pass is built into a registered shader; further shaders are
 * derived from a parent by inserting code ahead of its sources. use() merely selects a shader, and
 * activateCurrent() afterwards makes the switch in GL. The map holds raw owning pointers, so
 * whatever deletes an entry must call forget() first to keep the current and previous pointers
 * valid.
 */
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <iostream>

namespace qz {

const char* const qzShaderMgr::kTechniqueName = "geForce7600_GL";

qzShaderMgr::qzShaderMgr()
    : mNullShader(std::make_unique<qzShader>("")), mShaderFolder(ResolveFromProgramFolder("./resources/shaders/")),
      mLightShaderNames{{1, "directional"}, {2, "point"}, {3, "spot"}} {
  // Starting from the null shader lets activateCurrent run before any use(); it then selects no
  // program.
  mCurrent = mNullShader.get();
  mItemShaderNames.reserve(10);
}

qzShaderMgr::~qzShaderMgr() {
  mMaterialInfos.clear();
  // Called from the body because it falls back to mNullShader through forget, and the members are
  // still alive here.
  destroyShaderMap();
  mUnregistered.clear();
}

// Empty and absolute paths come back as they are. Others lose each leading "./" and are appended
// to the program folder with no separator added: "./resources/shaders/" becomes the folder
// followed by "resources/shaders/", and "." the folder itself.
std::string qzShaderMgr::ResolveFromProgramFolder(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  const std::string folder = qzSystemUtils::GetProgramFolder();
  if (folder.empty()) return path;
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  if (rest == ".") rest.clear();
  return folder + rest;
}

void qzShaderMgr::setShaderPath(const std::string& folder) {
  mShaderFolder = ResolveFromProgramFolder(folder);
  // File names are appended directly to the folder, so it must end in a slash.
  if (!mShaderFolder.empty() && mShaderFolder.back() != '/') mShaderFolder += '/';
}

void qzShaderMgr::setGLSLCompilationCheckFlags(bool checkCompile, bool checkLink, bool validate) {
  mCheckCompile = checkCompile;
  mCheckLink = checkLink;
  mValidate = validate;
}

std::string qzShaderMgr::getDebugPrefix() const {
  if (!mDebugMode) return {};
  std::string prefix = "#define QZ_DEBUG_MODE\n";
  // Defines are appended as they are, so each must bring its own line feed.
  for (const std::string& define : mDebugDefines) prefix += define;
  return prefix;
}

bool qzShaderMgr::registerItemShaderName(const std::string& name) {
  if (std::find(mItemShaderNames.begin(), mItemShaderNames.end(), name) != mItemShaderNames.end()) return false;
  mItemShaderNames.push_back(name);
  return true;
}

// Parsing the same resolved path again replaces the earlier info. The new one goes to the end,
// where parseAndAnalyzeXML expects it. Shaders already built are not affected.
void qzShaderMgr::parseXML(const std::string& path) {
  const std::string resolved = ResolveFromProgramFolder(path);
  const auto known = std::find_if(mMaterialInfos.begin(), mMaterialInfos.end(),
                                  [&](const auto& info) { return info->getXMLName() == resolved; });
  if (known != mMaterialInfos.end()) mMaterialInfos.erase(known);
  auto info = std::make_unique<qzMaterialInfo>();
  info->updateInfo(resolved);
  mMaterialInfos.push_back(std::move(info));
}

void qzShaderMgr::parseAndAnalyzeXML(const std::string& path) {
  parseXML(path);
  analyseMaterialInfo(*mMaterialInfos.back());
}

void qzShaderMgr::analyseMaterialInfos() {
  for (const auto& info : mMaterialInfos) analyseMaterialInfo(*info);
}

void qzShaderMgr::analyseMaterialInfo(qzMaterialInfo& info) {
  for (std::uint64_t index = 0; index < info.getMaterialQuantity(); ++index) {
    const qzMaterialInfo::Material* material = info.getMaterial(std::int32_t(index));
    if (!material) continue;
    // Every catalogue material is expected to offer the technique with a
    // pass; one that does not has no shader.
    const auto technique = material->mTechniques.find(kTechniqueName);
    if (technique == material->mTechniques.end() || technique->second.mPasses.empty()) {
      qzLogObject(DEBUG, "gl", qzLog::editPtr())
          << "Material '" << material->mName << "' of " << info.getXMLName() << " has no pass of technique "
          << kTechniqueName;
      continue;
    }
    initializeShaders(technique->second.mPasses.front(), *material);
  }
}

void qzShaderMgr::initializeShaders(const qzMaterialInfo::Pass& pass, const qzMaterialInfo::Material& material) {
  // An optional stage without a file must stay an empty path, because readStage takes that as
  // absent; with the folder in front it would be read as a file. Vertex and pixel shaders are
  // required and always get the folder.
  const auto path = [&](const std::string& file) { return file.empty() ? std::string() : mShaderFolder + file; };
  std::string type = pass.mTypeShader;
  qzStringUtils::toUpper(type);
  if (type != "GLSL") return;
  auto shader = std::make_unique<qzShader>(material.mName);
  if (!shader->loadFromFiles(mShaderFolder + pass.mVertexShader, path(pass.mHullShader), path(pass.mDomainShader),
                             path(pass.mGeometryShader), mShaderFolder + pass.mPixelShader, getDebugPrefix(), this,
                             mCheckCompile, mCheckLink, mValidate, mShaderFolder, &pass))
    return;
  // The first shader under a name stays; the new one is destroyed on return. Analysing a file
  // again therefore does not refresh its shaders.
  if (mShaderMap.count(material.mName)) {
    std::cout << "Error in shaders, registering multiple times the same shader " << material.mName << std::endl;
    return;
  }
  mShaderMap[material.mName] = shader.release();
}

qzShader* qzShaderMgr::get(const std::string& name) const {
  const auto at = mShaderMap.find(name);
  return at == mShaderMap.end() ? nullptr : at->second;
}

// An existing shader is returned as it is, whatever code, parent or version is passed.
qzShader* qzShaderMgr::createShader(const std::string& name, const std::string& parentName, const std::string& code,
                                    int version) {
  if (qzShader* known = get(name)) return known;
  return update(new qzShader(name), name, code, get(parentName), version);
}

qzShader* qzShaderMgr::create(const std::string& name, const std::string& code, qzShader* parent, int version) {
  if (!parent) {
    std::cerr << "\nqzShaderMgr::create : cannot create shader because parent has not been created" << std::endl;
    return nullptr;
  }
  return update(new qzShader(name), name, code, parent, version);
}

// Serves both new shaders and the rebuilding of registered ones. The build result is not passed
// on: a new shader that fails to build is still kept and returned, and a rebuilt one keeps its
// former program.
qzShader* qzShaderMgr::update(qzShader* shader, const std::string& name, const std::string& code, qzShader* parent,
                              int version) {
  std::unique_ptr<qzShader> fresh;
  const bool registered = get(name) == shader;
  // A shader that is not in the map yet is owned here, so the early return for a missing parent
  // deletes it.
  if (!registered) fresh.reset(shader);
  if (!parent) {
    std::cerr << "\nqzShaderMgr::create : cannot create shader because parent has not been created" << std::endl;
    return registered ? shader : nullptr;
  }
  std::string vertex = parent->getVertexSource();
  std::string geometry = parent->getGeometrySource();
  std::string fragment = parent->getFragmentSource();
  shader->setAdditionalInfo(code);
  shader->setParentName(parent->getShaderName());
  shader->setNames(name + "_autogen_vert", name + "_autogen_frag");
  // The version line is handled apart from the rest because it must stay first, ahead of the
  // inserted code. With version 330 and "#define A" the stage begins "#version 330", "#define A",
  // then the parent's text; version 0 keeps the parent's own headers.
  std::string vertexHeader = manageVersion(vertex);
  std::string geometryHeader = manageVersion(geometry);
  std::string fragmentHeader = manageVersion(fragment);
  if (version > 0) vertexHeader = geometryHeader = fragmentHeader = "#version " + std::to_string(version) + "\n";
  const std::string& info = shader->getAdditionalInfo();
  vertex = vertexHeader + info + vertex;
  fragment = fragmentHeader + info + fragment;
  // An absent geometry stage must stay empty: a header alone would make loadFromSourceCode compile
  // one.
  if (!geometry.empty()) geometry = geometryHeader + info + geometry;
  shader->updateFromSourceCode(vertex, geometry, fragment, this, mCheckCompile, mCheckLink, mValidate, parent,
                               mShaderFolder);
  if (registered) return shader;
  if (mShaderMap.count(name)) {
    // The registry keeps its entry; the new shader stays the manager's.
    mUnregistered.push_back(std::move(fresh));
    return shader;
  }
  mShaderMap[name] = fresh.release();
  return shader;
}

// A missing or null entry makes the null shader current and returns false. The last used name is
// recorded for a null entry but not for a missing one.
bool qzShaderMgr::use(const std::string& name) {
  const auto at = mShaderMap.find(name);
  if (at == mShaderMap.end()) {
    qzLogObject(DEBUG, "gl", qzLog::editPtr()) << name << " is missing";
    mCurrent = mNullShader.get();
    return false;
  }
  mLastUsedName = name;
  if (!at->second) {
    mCurrent = mNullShader.get();
    qzLogObject(DEBUG, "gl", qzLog::editPtr()) << "Warning : shader '" << name << "' type not supported";
    return false;
  }
  // Remembered so that the next activateCurrent can release it.
  mPrevious = mCurrent;
  mCurrent = at->second;
  return true;
}

bool qzShaderMgr::use(qzShader* shader) {
  if (!shader) {
    mCurrent = mNullShader.get();
    return false;
  }
  mPrevious = mCurrent;
  mCurrent = shader;
  return true;
}

void qzShaderMgr::activateCurrent() {
  if (!mCurrent) return;
  // Release comes first, since it sets program 0 and would otherwise switch off the shader just
  // activated.
  if (mPrevious) {
    mPrevious->release();
    mPrevious = nullptr;
  }
  mCurrent->activate();
}

void qzShaderMgr::desactivateCurrent() {
  if (!mCurrent) return;
  mCurrent->release();
  // With no current shader, activateCurrent does nothing until the next use().
  mCurrent = nullptr;
  mPrevious = nullptr;
}

void qzShaderMgr::recompileAllShaders() {
  const std::string prefix = getDebugPrefix();
  for (const auto& [name, shader] : mShaderMap)
    if (shader) shader->recompileShader(prefix, this, mCheckCompile, mCheckLink, mValidate);
}

// Reloads from disk the parentless shaders that share at least one stage name with the named one,
// then rebuilds the direct children of the named shader from its new sources.
void qzShaderMgr::updateShaderCode(const std::string& name) {
  qzShader* named = get(name);
  if (!named) return;
  bool reloaded = false;
  const std::string prefix = getDebugPrefix();
  for (const auto& [rootName, root] : mShaderMap) {
    if (!root || !root->getParentName().empty()) continue;
    if (root->getVertexName() != named->getVertexName() && root->getGeometryName() != named->getGeometryName() &&
        root->getFragmentName() != named->getFragmentName())
      continue;
    reloaded = true;
    // Copies: the stage names are rewritten while the files are read.
    const std::string vertex = root->getVertexName(), geometry = root->getGeometryName(),
                      fragment = root->getFragmentName();
    root->loadFromFiles(vertex, geometry, fragment, prefix, this, mCheckCompile, mCheckLink, mValidate, mShaderFolder,
                        nullptr);
  }
  if (!reloaded) return;
  // The children are registered under childName, so update returns before it inserts anything and
  // this iteration stays valid.
  for (const auto& [childName, child] : mShaderMap)
    if (child && child != named && child->getParentName() == named->getShaderName())
      update(child, childName, std::string(child->getAdditionalInfo()), named, 0);
}

// Must run before the shader is deleted, as the comparisons are by address.
void qzShaderMgr::forget(const qzShader* shader) {
  if (mCurrent == shader) mCurrent = mNullShader.get();
  if (mPrevious == shader) mPrevious = nullptr;
  forgetVariant(shader);
}

void qzShaderMgr::cleanCustomMap(bool deleteContextFirst) {
  for (auto at = mShaderMap.begin(); at != mShaderMap.end();) {
    if (!qzStringUtils::Contains(at->first, "custom", false)) {
      ++at;
      continue;
    }
    if (at->second && deleteContextFirst) at->second->deleteContext();
    forget(at->second);
    delete at->second;
    // erase returns the next entry; the erased iterator must not be advanced.
    at = mShaderMap.erase(at);
  }
}

void qzShaderMgr::destroyShaderMap() {
  for (auto& [name, shader] : mShaderMap) {
    forget(shader);
    delete shader;
  }
  mShaderMap.clear();
}

// Each kind is a single bit. A combination such as 3 matches no case and gives an empty name.
std::string qzShaderMgr::getTypeName(std::int32_t textureKind) {
  switch (textureKind) {
  case 1: return "DIFFUSE_";
  case 2: return "SELF_ILLUM_";
  case 4: return "SPECULAR_";
  case 8: return "SPECULAR_LEVEL_";
  case 16: return "BUMP_";
  case 32: return "REFLECTION_";
  default: return "";
  }
}

} // namespace qz
