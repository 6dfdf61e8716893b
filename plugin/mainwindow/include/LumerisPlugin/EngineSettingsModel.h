#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QColor>
#include <QString>

#include <cstdint>

class QSettings;

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

/// The renderer and resource settings of the plug-in as one value: filled
/// from the declared defaults or from the application settings, then
/// applied to the running engine. Copied and compared field by field; built
/// on the stack by each caller. GUI thread (the settings object is the
/// application's).
class LUMERISPLUGIN_EXPORT EngineSettingsModel {
public:
  /// What the geometry retriever may use: 80 % of the database cache on disk
  /// and the CPU memory the loader leaves.
  struct RetrieverBudget {
    std::uint64_t memoryBytes = 0;
    std::uint64_t diskBytes = 0;
  };

  /// The declared defaults.
  EngineSettingsModel();
  virtual ~EngineSettingsModel();
  EngineSettingsModel(const EngineSettingsModel&) = default;
  EngineSettingsModel& operator=(const EngineSettingsModel&) = default;

  /// Every field but useWireframe from the declared default texts.
  void loadDefaults();
  /// Every field from the settings; a missing key reads as false, 0 or an
  /// empty text. The model profile above 2 reads as 1, the thread count is
  /// at most 16.
  void readSettings(const QSettings& settings);

  /// Reads the model and the database cache settings ("DBCache/cacheDirectory",
  /// "DBCache/cacheSize" in MB) and splits the budgets: the loader takes a
  /// quarter of the CPU memory, at most 512 MiB, the retriever the rest, and
  /// 80 % of the cache size on disk.
  static void readRetrieverSettings(const QSettings& settings, EngineSettingsModel& model, QString& cacheDirectory,
                                    std::uint64_t& cacheSizeBytes, RetrieverBudget& retriever,
                                    std::uint64_t& loaderMemoryBytes);
  /// Applies the settings to the application's running engine: wireframe
  /// (OpenGL engine) or thread count and background (software engine), the
  /// "renderingMode" and "XRay" actions, and the loader memory of the
  /// engine's resource controller. Nothing without an application or an
  /// engine.
  static void applyEngineSettings(kal::qzDMIApplication* application);

  QColor backgroundColor;
  std::uint64_t maxCPUMemory = 0;
  std::uint64_t maxGPUMemory = 0;
  std::uint64_t maxTriangleCount = 0;
  std::int32_t dynamicModelProfile = 1;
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
