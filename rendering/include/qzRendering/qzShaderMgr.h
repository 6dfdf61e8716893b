#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzMaterialInfo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzIlluminationModelBuilderInterface;
class qzLight;
class qzLightingDataHelper;
class qzRenderableSpatial;
class qzShader;

/// Every shader of the GL renderer: the root shaders built from shader
/// catalogues (material description files, each material from the first
/// pass of its technique "geForce7600_GL"), the shaders derived from them by
/// putting code in front of their sources, one registry by name, and the
/// current shader that draw calls use.
///
/// The manager owns its catalogues and every shader it returns; pointers stay
/// valid until cleanCustomMap, destroyShaderMap or the destructor removes the
/// shader, which also clear the current and previous shader when they point
/// to it. Build failures never stop it: a root shader that fails is not
/// registered, a derived one is registered with its diagnostics in the log.
/// Relative shader folders and catalogue paths ("./...") are taken from the
/// program's folder. Used on the thread of the GL context only; building
/// needs a current context.
class QZRENDERING_EXPORT qzShaderMgr {
public:
  /// The value of absent program and shader objects.
  static constexpr std::uint32_t sUninitializedShaderID = 0xFFFFFFFFu;
  static const char* const kTechniqueName;

  qzShaderMgr();
  ~qzShaderMgr();
  qzShaderMgr(const qzShaderMgr&) = delete;
  qzShaderMgr& operator=(const qzShaderMgr&) = delete;

  /// Reads (or reads again, replacing the catalogue of the same path) a
  /// catalogue; builds nothing.
  void parseXML(const std::string& path);
  void parseAndAnalyzeXML(const std::string& path);
  void analyseMaterialInfos();
  void analyseMaterialInfo(qzMaterialInfo& info);
  /// Builds and registers one root shader named after the material; a name
  /// already registered is reported on standard output and the new shader
  /// dropped.
  void initializeShaders(const qzMaterialInfo::Pass& pass, const qzMaterialInfo::Material& material);

  /// The registered shader, or null.
  qzShader* get(const std::string& name) const;
  /// The named shader, or the one the renderable's shader metadata names in
  /// its place when that one is registered; null when name is not.
  qzShader* get(const std::string& name, const qzRenderableSpatial* renderable) const;

  // Variants of a base shader, registered under a key made of the base name
  // and the variant's features and built on first use. Failed lookups (no
  // base shader) are cached as null in the pass and light caches.
  static constexpr std::uint32_t kNoPassShader = 0xFFFFFFFFu;
  /// Key: base name + the renderable's custom name + suffix; code: its custom
  /// defines, a line feed and the extra code. Null without the base shader.
  qzShader* getItemBasedShader(const std::string& baseName, const qzRenderableSpatial* renderable,
                               const std::string& suffix, const std::string& extraCode);
  /// The item variants of every item shader name, before drawing.
  void initializeShader(const qzRenderableSpatial* geometry);
  void initializeTriMeshShaderMap(const std::vector<qzRenderableSpatial*>& geometries);
  /// The pass shader index of a registered shader (the same on every call),
  /// or kNoPassShader when the name is not registered.
  std::uint32_t registerItemBasedPassShader(const std::string& name);
  /// The item variant of the pass shader, cached by the renderable's hash id;
  /// null for an index out of range.
  qzShader* getItemBasedPassShader(std::uint32_t index, const qzRenderableSpatial* renderable);
  /// The variant of the light type's base shader for the light's options,
  /// the model and the lighting data, cached per light until
  /// clearLightBasedShaders. The flag is not consulted.
  qzShader* getLightBasedShader(const qzLight* light, bool flag, const qzIlluminationModelBuilderInterface* model,
                                const qzLightingDataHelper* lighting);
  void setLightShaderFromType(std::int32_t type, const std::string& name);
  void clearLightBasedShaders() { mLightShaderCache.clear(); }
  std::size_t getPassShaderCount() const { return mPassShaders.size(); }
  /// The shader registered under name, else one derived from the parent
  /// (code in front; a version above 0 replaces the version lines).
  qzShader* createShader(const std::string& name, const std::string& parentName, const std::string& code,
                         int version);

  /// Makes the named shader current; a missing name makes the null shader
  /// current (DEBUG "gl" "<name> is missing") and gives false.
  bool use(const std::string& name);
  bool use(qzShader* shader);
  qzShader* getCurrent() const { return mCurrent; }
  /// Releases the previous shader when there is one, then activates the
  /// current one.
  void activateCurrent();
  /// Releases the current shader and forgets the current and previous one.
  void desactivateCurrent();
  const std::string& getLastUsedName() const { return mLastUsedName; }
  const qzShader* getNullShader() const { return mNullShader.get(); }

  void recompileAllShaders();
  /// Reloads the root shaders sharing a stage file with the named shader,
  /// then rebuilds the shaders derived from it.
  void updateShaderCode(const std::string& name);
  /// Destroys the shaders whose name contains "custom" in any letter case.
  void cleanCustomMap(bool deleteContextFirst);
  void destroyShaderMap();

  void setDebugMode(bool on) { mDebugMode = on; }
  bool getDebugMode() const { return mDebugMode; }
  void addDebugDefine(const std::string& text) { mDebugDefines.push_back(text); }
  void clearDebugDefines() { mDebugDefines.clear(); }
  /// "#define QZ_DEBUG_MODE\n" and the debug defines in debug mode, else "".
  std::string getDebugPrefix() const;
  void setGLSLCompilationCheckFlags(bool checkCompile, bool checkLink, bool validate);
  /// The folder put in front of catalogue file names and include names; a
  /// relative one is taken from the program's folder. Ends with a slash.
  void setShaderPath(const std::string& folder);
  const std::string& getShaderPath() const { return mShaderFolder; }
  /// True when appended (a name already listed is not).
  bool registerItemShaderName(const std::string& name);
  const std::vector<std::string>& getItemShaderNames() const { return mItemShaderNames; }
  const std::map<std::int32_t, std::string>& getLightShaderNames() const { return mLightShaderNames; }
  const std::map<std::string, qzShader*>& getShaderMap() const { return mShaderMap; }
  const std::vector<std::unique_ptr<qzMaterialInfo>>& getMaterialInfos() const { return mMaterialInfos; }

  /// When source starts with "#version", cuts that first line off and
  /// returns it with a line feed; otherwise "" and the source unchanged.
  static std::string manageVersion(std::string& source);
  /// Define-name prefix of a texture kind ("DIFFUSE_", ...; "" for others).
  static std::string getTypeName(std::int32_t textureKind);
  /// A path as the program sees it: "./x" and other relative paths from the
  /// program's folder, absolute paths as they are.
  static std::string ResolveFromProgramFolder(const std::string& path);

protected:
  /// The defines of the light's options (far attenuation, diffuse and
  /// specular terms).
  static std::string getLightsShaderDefineString(const qzLight* light);
  qzShader* create(const std::string& name, const std::string& code, qzShader* parent, int version);
  qzShader* update(qzShader* shader, const std::string& name, const std::string& code, qzShader* parent,
                   int version);

private:
  void forget(const qzShader* shader);
  /// Drops the variant caches' pointers to a shader being destroyed.
  void forgetVariant(const qzShader* shader);

  qzShader* mPrevious = nullptr;
  qzShader* mCurrent = nullptr;
  std::unique_ptr<qzShader> mNullShader;
  std::map<std::string, qzShader*> mShaderMap;
  std::string mLastUsedName;
  std::string mItemKey;
  std::vector<std::string> mItemShaderNames;
  std::vector<std::string> mDebugDefines;
  std::string mShaderFolder;
  std::vector<std::unique_ptr<qzMaterialInfo>> mMaterialInfos;
  std::map<std::int32_t, std::string> mLightShaderNames;
  /// Derived shaders made for a name that was registered meanwhile: kept
  /// (not registered) so that the pointer handed out stays valid.
  std::vector<std::unique_ptr<qzShader>> mUnregistered;
  std::vector<qzShader*> mPassShaders;
  /// Per pass shader: renderable hash id -> variant (null kept).
  std::vector<std::map<std::uint32_t, qzShader*>> mPassShaderCaches;
  /// By the light's object id, not its address: a light made where a freed
  /// one lay must not inherit that one's variant.
  std::map<std::uint64_t, qzShader*> mLightShaderCache;
  bool mCheckCompile = false;
  bool mCheckLink = true;
  bool mValidate = false;
  bool mDebugMode = false;
};

} // namespace qz
