#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzEngineInterface;

/// The hook through which an application builds its own pipeline on an
/// engine.
class QZSCENEGRAPH_EXPORT qzPipelineInstanciation {
public:
  virtual ~qzPipelineInstanciation();
  /// True in the base.
  virtual bool instanciateCustomPipeline(qzEngineInterface* engine);
};

} // namespace qz
