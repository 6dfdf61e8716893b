#pragma once

#include <qzGLText/qzGLTextExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzPointer.h>

#include <vector>

namespace qz {

class qzGLText;
class qzSpatial;

/// The engine controller that keeps the text nodes of the scene up to date:
/// once per frame it lets every listed node load its queued glyphs and
/// rebuild its mesh. The list is refreshed when the scene root carries the
/// downward-dirtying bit (64) or when the engine shows another scene; ignored
/// spatials and their subtrees are left out.
///
/// The listed nodes are held by reference, so a node taken out of the scene
/// and released in between stays valid until the next refresh.
///
/// Thread: the engine's (the GL context's) thread.
class QZGLTEXT_EXPORT qzGLTextController : public qzGenericControllerInterface {
public:
  qzGLTextController();
  ~qzGLTextController() override;

  void updateController(qzGenericRenderingContext* context) override;
  void newPipeline() override {}
  void clearController() override {}

  /// The nodes found at the last refresh, in depth-first child order.
  const std::vector<qzPointer<qzGLText>>& getTextNodes() const { return mNodes; }

private:
  void collect(qzSpatial* spatial);

  std::vector<qzPointer<qzGLText>> mNodes;
  const void* mScene = nullptr; ///< the root of the last refresh, compared only
};

} // namespace qz
