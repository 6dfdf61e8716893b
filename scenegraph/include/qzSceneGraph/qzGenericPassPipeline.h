#pragma once

#include <qzSceneGraph/qzGenericPassPipelineCompileContext.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <set>
#include <string>
#include <vector>

namespace qz {

class qzGenericPass;
class qzGenericRenderingContext;
class qzStatisticsCollector;
class qzVisibleSetProducer;

/// A configurable pass pipeline: named lists of passes (configurations, one
/// per rendering mode), typed variables resolved when a configuration is
/// compiled, and the active configuration run by `draw`.
///
/// The pipeline holds one reference to every pass added through a
/// configuration and releases them at `clearPasses` or destruction. A copy
/// shares the passes. Engine thread; the caller must not change
/// configurations while a draw runs. Problems are written to standard error.
class QZSCENEGRAPH_EXPORT qzGenericPassPipeline {
public:
  class QZSCENEGRAPH_EXPORT Configuration {
  public:
    Configuration() = default;
    Configuration(const std::string& name, const std::string& description);

    bool operator==(const Configuration& other) const { return mName == other.mName; }
    bool operator==(const std::string& name) const { return mName == name; }

    /// Empties the passes and clears the three flags.
    void clear();
    /// Appends without any check; the configuration does not own the pass.
    void pushPass(qzGenericPass* pass) { mPasses.push_back(pass); }
    const std::vector<qzGenericPass*>& getPasses() const { return mPasses; }
    const std::string& getName() const { return mName; }
    const std::string& getDescription() const { return mDescription; }
    /// The passes, in order, whose type name is the text.
    std::vector<qzGenericPass*> getPassByTypeName(const std::string& typeName) const;
    bool isInitialized() const { return mInitialized; }
    bool isCompiled() const { return mCompiled; }
    /// Only a valid configuration is drawn.
    bool isValid() const { return mValid; }

    std::vector<qzGenericPass*> mPasses;
    std::string mName;
    std::string mDescription;
    bool mInitialized = false;
    bool mCompiled = false;
    bool mValid = false;
  };

  qzGenericPassPipeline();
  qzGenericPassPipeline(const qzGenericPassPipeline& other);
  qzGenericPassPipeline& operator=(const qzGenericPassPipeline& other);
  virtual ~qzGenericPassPipeline();

  /// Runs the active configuration when it is valid: every enabled pass gets
  /// the context, then begin(flag), run and end(flag, ...). At statistics
  /// levels 2 and 3 each pass is timed and reported (-1 when disabled).
  virtual void draw(qzGenericRenderingContext* context, bool flag);

  /// Not owned.
  void setStatisticsCollector(qzStatisticsCollector* collector) { mStatisticsCollector = collector; }
  qzStatisticsCollector* getStatisticsCollector() const { return mStatisticsCollector; }

  /// False for an empty name or a pass without type or application name.
  /// The boolean has no effect.
  bool addConfiguration(const Configuration& configuration, bool unused = false);
  /// With compile the configuration is initialised and compiled against a
  /// fresh context. False, and no active name, for an unknown name.
  bool activateConfiguration(const std::string& name, bool compile);
  /// The active name; the first configuration's when none was activated.
  std::string getActiveConfiguration() const;
  const Configuration* getConfiguration(const std::string& name) const;
  Configuration* editConfiguration(const std::string& name);
  const std::vector<Configuration>& getConfigurations() const { return mConfigurations; }
  bool haveConfigurationsChanged() const { return mConfigurationsChanged; }
  /// Initialises and compiles the configuration with the context, which
  /// first receives the global variables.
  bool validateConfiguration(Configuration* configuration, qzGenericPassPipelineCompileContext* context);

  qzGenericPassPipelineCompileContext& editGlobalCompileContext() { return mGlobalCompileContext; }
  /// A null context means the global one. Failures go to standard error.
  bool declareGlobalVariable(const std::string& name, const std::string& type, void* address,
                             qzGenericPassPipelineCompileContext* context);
  static bool DeclareOutputVariable(std::string name, std::string type, void* address,
                                    qzGenericPassPipelineCompileContext* context);
  static bool OverWriteOutputVariable(std::string name, std::string type, void* address,
                                      qzGenericPassPipelineCompileContext* context);
  /// Writes the address into *target when the name is known with exactly
  /// this type text.
  static bool ResolveInputVariable(std::string name, std::string type, void** target,
                                   qzGenericPassPipelineCompileContext* context, bool optional);

  /// Destroys every configuration, then finalises and releases every pass.
  void clearPasses();
  bool isDestroyingPasses(const qzGenericPass* pass) const { return pass && pass == mDestroyingPass; }

  qzGenericPass* getPassByApplicationName(const std::string& typeName, const std::string& applicationName) const;
  void getActivePassInActiveConfiguration(const std::string& typeName,
                                          std::vector<const qzGenericPass*>& passes) const;
  void editActivePassInActiveConfiguration(const std::string& typeName, std::vector<qzGenericPass*>& passes) const;
  /// The enabled flags of the active configuration's passes, last to first,
  /// meta passes replaced by their sub-pipeline's flags.
  std::vector<bool> getPassEnabledFlags() const;

  /// The producers of the configurations named exactly as the stored active
  /// name, in run order.
  void getAllVisibleSetProducers(std::vector<qzVisibleSetProducer*>& producers);
  void clearAllVisibleSetProducers(bool releaseMemory);

protected:
  /// The active configuration, or null.
  Configuration* activeConfiguration();
  const Configuration* activeConfiguration() const;

private:
  void initializeConfiguration(Configuration* configuration);
  bool compileConfiguration(Configuration* configuration, qzGenericPassPipelineCompileContext* context);

  qzStatisticsCollector* mStatisticsCollector = nullptr;
  std::string mActiveConfiguration;
  qzGenericPassPipelineCompileContext mGlobalCompileContext;
  std::set<qzGenericPass*> mPassSet;
  std::vector<Configuration> mConfigurations;
  qzGenericPass* mDestroyingPass = nullptr;
  bool mConfigurationsChanged = false;
};

} // namespace qz
