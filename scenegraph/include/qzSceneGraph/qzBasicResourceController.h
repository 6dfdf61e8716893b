#pragma once

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <qzSystem/qzHighResTimer.h>

#include <vector>

namespace qz {

class qzEngineInterface;
class qzVisibleSetProducer;

/// The engine controller that loads, synchronously and without threads,
/// the resources of every visible renderable: to the GPU when a hardware
/// renderer is installed, else into memory; each renderable is then marked
/// for a redraw.
class QZSCENEGRAPH_EXPORT qzBasicResourceController : public qzGenericControllerInterface {
public:
  explicit qzBasicResourceController(qzEngineInterface* engine);
  ~qzBasicResourceController() override;

  void updateController(qzGenericRenderingContext* context) override;
  void beforeDraw(qzGenericRenderingContext*) override {}
  void clearController() override {}
  void newPipeline() override {}
  void setVisibleProducter(const std::vector<qzVisibleSetProducer*>&) override {}

private:
  qzEngineInterface* mEngine;
  qzHighResTimer mTimer;
  std::vector<qzVisibleSetProducer*> mProducers;
};

} // namespace qz
