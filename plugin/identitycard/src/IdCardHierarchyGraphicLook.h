#pragma once

// The look shared by the items of the identity card's hierarchy graph: the
// cell size and the colours of the node states.

#include <LumerisPlugin/IdCardHierarchyGraph.h>

#include <QBrush>
#include <QColor>
#include <QPen>

namespace kv::client::hierarchylook {

inline constexpr double W = tIdCardHierarchyGraph::kCellWidth;
inline constexpr double H = tIdCardHierarchyGraph::kCellHeight;

inline const QColor kUnrelated(160, 160, 160);
inline const QColor kThroughSelected(201, 223, 255);
inline const QColor kOnBranch(125, 177, 255);
inline const QColor kSelectedFill(75, 104, 150);
inline const QColor kMarkerOutline(48, 48, 48);

inline QPen StatePen(const QColor& colour, int width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
}

} // namespace kv::client::hierarchylook
