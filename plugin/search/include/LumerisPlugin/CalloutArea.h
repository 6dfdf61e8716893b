#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <vector>

namespace kv::client {

/// Where search result call-outs may not stand over the 3D view: a band
/// along the view's border (16 pixels inside, 20 outside) and the areas
/// round the widgets floating over the view (16 pixels round each, joined
/// to the outer band when they reach the inner border), with the edges of
/// that area inside the view, to which a call-out over the area or off the
/// view is moved. A plain value; GUI thread only (it uses Qt's polygons).
class LUMERISPLUGIN_EXPORT CalloutArea {
public:
  /// One edge inside the view: start, direction (end minus start) and the
  /// direction's squared length.
  struct Segment {
    float x0, y0, dx, dy, squaredLength;
  };

  /// Rebuilds the area for a view of width x height pixels and the
  /// rectangles of the visible floating widgets, in view coordinates; those
  /// without positive width and height add nothing.
  void rebuild(double width, double height, const std::vector<QRectF>& widgets);

  const QPolygonF& getPolygon() const { return mPolygon; }
  const std::vector<Segment>& getSegments() const { return mSegments; }
  /// Inside the area (odd-even rule).
  bool contains(const QPointF& point) const;
  /// The nearest point of the area's edges inside the view, the first
  /// edge winning ties; the point itself when there is no edge.
  QPointF nearestEdgePoint(const QPointF& point) const;

private:
  QPolygonF mPolygon;
  std::vector<Segment> mSegments;
};

} // namespace kv::client
