#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzEngineInterface;
class qzVisibleSetProducer;

/// The per-frame context that an engine hands to its controllers and passes.
/// Concrete engines derive their drawing context from it. Engine thread.
class QZSCENEGRAPH_EXPORT qzGenericRenderingContext {
public:
  explicit qzGenericRenderingContext(qzEngineInterface* engine = nullptr) : mEngine(engine) {}
  qzGenericRenderingContext(const qzGenericRenderingContext&) = default;
  qzGenericRenderingContext& operator=(const qzGenericRenderingContext&) = default;
  virtual ~qzGenericRenderingContext();

  qzEngineInterface* getEngine() const { return mEngine; }

  /// Takes the frame step from the engine clock: the time since the previous
  /// call (the whole time base on the first one).
  void beforeControllerUpdate();

  /// The configuration the pipeline is drawing; written by every draw.
  std::string mConfigurationName;
  std::int64_t mLastUpdateTimeMs = 0;
  std::int64_t mElapsedTimeMs = 0;
  /// Not owned.
  qzEngineInterface* mEngine = nullptr;
  /// Cleared by the engine before each round of controller updates.
  bool mUpdateFlag = false;
};

/// The base of the per-frame engine controllers: a priority (lower runs
/// first), an enabled flag and a statistics text. The engine never owns a
/// controller. Copies copy all fields. Engine thread.
class QZSCENEGRAPH_EXPORT qzGenericControllerInterface {
public:
  qzGenericControllerInterface() = default;
  qzGenericControllerInterface(const qzGenericControllerInterface&) = default;
  qzGenericControllerInterface& operator=(const qzGenericControllerInterface&) = default;
  virtual ~qzGenericControllerInterface();

  virtual void updateController(qzGenericRenderingContext* context) = 0;
  virtual void beforeDraw(qzGenericRenderingContext* context);
  virtual void clearController() = 0;
  virtual void newPipeline();
  virtual void setVisibleProducter(const std::vector<qzVisibleSetProducer*>& producers);
  virtual void setControllerEnabled(bool enabled);

  /// Orders controllers by ascending priority.
  bool operator<(const qzGenericControllerInterface* other) const { return mPriority < other->mPriority; }

  const std::string& getName() const { return mName; }
  void setName(const std::string& name) { mName = name; }
  std::int32_t getPriority() const { return mPriority; }
  void setPriority(std::int32_t priority) { mPriority = priority; }
  bool isControllerEnabled() const { return mEnabled; }
  /// What the last update did, for the statistics overlay.
  const std::string& getStats() const { return mStats; }

protected:
  std::string mStats;

private:
  std::string mName;
  std::int32_t mPriority = 0;
  bool mEnabled = true;
};

} // namespace qz
