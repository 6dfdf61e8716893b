#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzEngineInterface;
class qzVisibleSetProducer;

/// The per-frame context handed to engine controllers.
class QZSCENEGRAPH_EXPORT qzGenericRenderingContext {
public:
  explicit qzGenericRenderingContext(qzEngineInterface* engine = nullptr) : mEngine(engine) {}
  qzEngineInterface* getEngine() const { return mEngine; }

private:
  qzEngineInterface* mEngine;
};

/// The base of the per-frame engine controllers: a name, a priority, an
/// enabled flag and a statistics text. Copies copy those three and the text.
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

  const std::string& getName() const { return mName; }
  void setName(const std::string& name) { mName = name; }
  std::int32_t getPriority() const { return mPriority; }
  void setPriority(std::int32_t priority) { mPriority = priority; }
  bool isControllerEnabled() const { return mEnabled; }
  const std::string& getStats() const { return mStats; }

protected:
  std::string mStats;

private:
  std::string mName;
  std::int32_t mPriority = 0;
  bool mEnabled = true;
};

} // namespace qz
