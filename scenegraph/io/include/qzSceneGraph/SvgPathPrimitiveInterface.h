#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>
#include <cstdint>
#include <list>
#include <memory>

namespace qz::svg {

/// One piece of a path, traversed from its end to its start when reversed.
class QZSCENEGRAPH_EXPORT SvgPathPrimitiveInterface {
public:
  enum Type : std::int32_t { PATH_LINE = 0, PATH_ELLIPSE = 1, PATH_TESSELATED_CURVE = 2 };

  virtual ~SvgPathPrimitiveInterface();
  virtual const Wm4::Vector2<float>& getStartPoint() const = 0;
  virtual const Wm4::Vector2<float>& getEndPoint() const = 0;

  /// Continue from the previous primitive's end with a line, not a move.
  bool mConnectToPrevious = false;
  /// Close the path after this primitive.
  bool mClosePath = false;
  bool mReversed = false;
  Type mType;

protected:
  explicit SvgPathPrimitiveInterface(Type type) : mType(type) {}
};

using tSvgPath = std::list<std::unique_ptr<SvgPathPrimitiveInterface>>;

/// Chains the primitives of a contour end to end, greedily by nearest end
/// point, setting each one's direction. Connect and close flags are left to
/// the caller.
QZSCENEGRAPH_EXPORT void ReorderContourPath(tSvgPath& path);

} // namespace qz::svg
