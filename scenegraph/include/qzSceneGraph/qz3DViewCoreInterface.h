#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzEngineInterface;
class qzImage;
class qzImageInterface;

/// The view that shows an engine's pictures, as the engine sees it. The
/// view does not own its engine, and either may go first: a view that is
/// destroyed is no longer its engine's view, and an engine that is destroyed
/// unlinks itself from the view that holds it (`setEngine(nullptr)`). A view
/// is the view of one engine at most. GUI thread.
class QZSCENEGRAPH_EXPORT qz3DViewCoreInterface {
public:
  /// Leaves the engine whose view this is without a view.
  virtual ~qz3DViewCoreInterface();

  /// Also called with null from the destructor of the engine that the view
  /// holds, once the engine's own parts are gone: an implementation must not
  /// call the engine it lets go of, beyond `getView` and `setView`.
  virtual void setEngine(qzEngineInterface* engine) = 0;
  virtual qzEngineInterface* getEngine() = 0;
  virtual const qzEngineInterface* getEngine() const = 0;
  virtual bool isVisible() const = 0;
  /// Asks for a repaint, which presents the last frame.
  virtual void redraw() = 0;
  virtual void makeCurrent() = 0;
  virtual void drawImage(qzImageInterface* image) = 0;
  virtual void drawBuffer(const unsigned char* bytes, std::uint32_t width, std::uint32_t height) = 0;
  virtual void drawText(int x, int y, const std::vector<std::string>& lines) = 0;
  /// The image is the caller's.
  virtual bool screenShot(qzImage*& image) = 0;
  virtual bool screenShot(const std::string& path) = 0;

protected:
  qz3DViewCoreInterface() = default;
  /// A copy is nobody's view: the engine draws into the original.
  qz3DViewCoreInterface(const qz3DViewCoreInterface&) {}
  qz3DViewCoreInterface& operator=(const qz3DViewCoreInterface&) { return *this; }

  /// The engine's screenshot; false without an engine.
  bool screenShotInternal(qzImage*& image);
  bool screenShotInternal(const std::string& path);

private:
  friend class qzEngineInterface;
  /// The engine whose view this is, kept by the engine's setView: the one
  /// link the view's destructor can follow without calling its own
  /// (already destroyed) overrides.
  qzEngineInterface* mViewOf = nullptr;
};

} // namespace qz
