#pragma once

#include <LumerisPlugin/DynamicModelProfile.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

class QSettings;

namespace ofLoader {
struct GeometricDataRetrieverSettings;
}

namespace kv {
class KevranePlugin;
}

namespace kv::client {

class DBCacheSettingsModel;

/// The renderer and resource settings of the plug-in as one value: filled
/// from the declared defaults, from the application settings or by the
/// renderer settings panel, compared, written back and applied to the
/// running engine. Copied and compared field by field; built on the stack by
/// each caller. The static operations push the settings into the engine, the
/// display, the streamed-geometry loader, the local builds cache and the
/// annotation renderer; none keeps state or takes ownership. GUI thread (the
/// settings object is the application's). Nothing is reported: missing keys
/// read as false, 0 or empty, missing engine parts skip their step.
class LUMERISPLUGIN_EXPORT EngineSettingsModel {
public:
  /// The declared defaults (useWireframe false).
  EngineSettingsModel();
  virtual ~EngineSettingsModel();
  EngineSettingsModel(const EngineSettingsModel&) = default;
  EngineSettingsModel& operator=(const EngineSettingsModel&) = default;

  /// Every field but useWireframe from the declared default texts.
  void loadDefaults();
  /// Every field from the settings; a missing key reads as false, 0 or an
  /// empty text. A model profile other than 0, 1 or 2 reads as 1, the thread
  /// count is at most 16, a size too large for 64 bits reads as the largest.
  void readSettings(const QSettings& settings);
  /// Every field to the settings: colour name, flags as booleans, memories in
  /// whole MB (rounded down), "engine" as "software" or "deferred".
  void writeSettings(QSettings& settings) const;
  /// True when a field differs; contouringFastMode counts only when this
  /// model has contouring on.
  bool isDifferent(const EngineSettingsModel& other) const;

  /// Fills `cache` and `model` from the plug-in's application settings and
  /// splits the budgets: the loader takes a quarter of the CPU memory, at
  /// most 512 MiB, the retriever the rest and 80 % of the cache size on
  /// disk. The plug-in must have its application.
  static void readRetrieverSettings(const KevranePlugin& plugin, EngineSettingsModel& model,
                                    DBCacheSettingsModel& cache,
                                    ofLoader::GeometricDataRetrieverSettings& retrieverSettings,
                                    std::uint64_t& loaderMemory);
  /// Applies the settings to the running engine, display, loader, local
  /// builds cache and annotation renderer. Nothing when plugin is null; the
  /// steps that need an engine, a display, an annotation renderer or a
  /// "standard" configuration are skipped without them.
  static void applyEngineSettings(KevranePlugin* plugin);
  /// The text of "Annotation/orientationPolicy" (empty when missing).
  static void readOrientationPolicy(QString& policy, const QSettings& settings);
  /// "Lock" 2, "Billboard" 1, any other text 0 to the annotation renderer's
  /// orientation; nothing without a display or annotation renderer.
  static void applyOrientationPolicy(const QString& policy, KevranePlugin& plugin);
  /// Appends the configuration's passes of dynamic type Pass, in order; when
  /// recursive, each meta pass is followed by the matching passes of every
  /// configuration of its sub-pipeline, depth first; a sub-pipeline that
  /// leads back to a configuration being walked is not entered again. The
  /// passes stay the pipeline's. Defined for qz::FX::SSAOPass, qz::FX::SmoothAAPass,
  /// kv::client::FX::VisualStateTablePostProcess and kv::BlendPass.
  template <typename Pass>
  static void collectPasses(const qz::qzGenericPassPipeline::Configuration& configuration,
                            std::vector<Pass*>& passes, bool recursive);

  QColor backgroundColor;
  std::uint64_t maxCPUMemory = 0;
  std::uint64_t maxGPUMemory = 0;
  std::uint64_t maxTriangleCount = 0;
  DynamicModelProfile dynamicModelProfile = DMP_Standard;
  bool useSSAO = false;
  bool useFXAA = false;
  bool useED = false;
  bool useWireframe = false;
  bool uniformBackground = false;
  bool hardwareInstancing = true;
  std::uint64_t softMaxLoadedInstances = 0;
  std::uint64_t softMaxLoadedTriangles = 0;
  std::int32_t softThreadCount = 0;
  bool contouringEnabled = false;
  bool contouringFastMode = false;
  bool softwareEngine = false;

private:
  /// `stored`: the values come from the settings and are bounded.
  template <typename Source>
  void readFields(const Source& source, bool stored);
};

} // namespace kv::client
