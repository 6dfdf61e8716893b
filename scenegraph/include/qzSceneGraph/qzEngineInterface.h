#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <vector>

namespace qz {

class qzRenderableSpatial;
class qzScene;

/// The engine's statistics collector; detail level 3 asks the controllers
/// for their statistics text.
class QZSCENEGRAPH_EXPORT qzStatisticsCollector {
public:
  virtual ~qzStatisticsCollector();
  int getInfoLevel() const { return mInfoLevel; }
  void setInfoLevel(int level) { mInfoLevel = level; }

private:
  int mInfoLevel = 0;
};

/// A stage of an engine's pipeline that finds the visible renderables.
class QZSCENEGRAPH_EXPORT qzVisibleSetProducer {
public:
  virtual ~qzVisibleSetProducer();
  /// The renderables found visible in the last frame.
  virtual const std::vector<qzRenderableSpatial*>& getVisibleSet() const = 0;
};

/// What the scene graph asks of a drawing engine; the engines implement it.
class QZSCENEGRAPH_EXPORT qzEngineInterface {
public:
  virtual ~qzEngineInterface();
  /// The scene drawn, or null.
  virtual qzScene* getScene() const = 0;
  /// Refills `producers` with those of the current pipeline.
  virtual void getAllVisibleSetProducers(std::vector<qzVisibleSetProducer*>& producers) const = 0;
  /// Never null while the engine lives.
  virtual qzStatisticsCollector* getStatCollector() const = 0;
};

} // namespace qz
