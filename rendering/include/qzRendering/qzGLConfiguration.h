#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

/// A snapshot of the current OpenGL context's identity: vendor, renderer,
/// version and shading-language version (texts and split numbers) and the
/// extension names. It changes only through initializeGLConfiguration,
/// clearGLConfiguration and the two version setters. initializeGLConfiguration
/// needs a current context; the rest does not touch OpenGL. Thread of the GL
/// context.
class QZRENDERING_EXPORT qzGLConfiguration {
public:
  qzGLConfiguration();
  ~qzGLConfiguration();

  /// Reads the context; true when the vendor, renderer, both versions and
  /// the extension string were all available (what was read is kept either
  /// way; a missing text stays "Unknown").
  bool initializeGLConfiguration();
  /// Exact, case-sensitive comparison with every listed extension name.
  bool isSupportedExtension(const std::string& name) const;
  /// Writes "gpu", "version", "glsl" (overwritten) and "extensions" (appended
  /// to a list already there; any other value there becomes a list first).
  void toVariantMap(qzVariant::qzVariantMapImpl& map) const;

  const std::string& getVendor() const { return mVendor; }
  const std::string& getRenderer() const { return mRenderer; }
  const std::string& getGLVersion() const { return mGLVersion; }
  const std::string& getShadingVersion() const { return mShadingVersion; }
  const std::vector<std::string>& getExtensions() const { return mExtensions; }
  std::int32_t getShadingMajor() const { return mShadingMajor; }
  std::int32_t getShadingMinor() const { return mShadingMinor; }
  std::int32_t getGLMajor() const { return mGLMajor; }
  std::int32_t getGLMinor() const { return mGLMinor; }

  /// Major and minor of a version text such as "4.6.0 vendor" (4, 6) or
  /// "4.60 vendor" (4, 60); a text that does not start with a number gives 0.
  static void SplitGLVersionString(const std::string& text, std::int32_t& major, std::int32_t& minor);

protected:
  void clearGLConfiguration();
  void setGLVersion(const std::string& version);
  void setShadingVersion(const std::string& version);

private:
  std::string mVendor;
  std::string mRenderer;
  std::string mGLVersion;
  std::string mShadingVersion;
  std::vector<std::string> mExtensions;
  std::int32_t mShadingMajor = 0;
  std::int32_t mShadingMinor = 0;
  std::int32_t mGLMajor = 0;
  std::int32_t mGLMinor = 0;
};

} // namespace qz
