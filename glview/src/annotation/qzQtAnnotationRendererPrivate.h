#pragma once

// The renderer's item records: one ViewInstanceItems per view instance (a
// slot of the data vector), one SubAnnotItems per sub-annotation in the
// depth-first order of the annotation tree walk.

#include <qzGlView/qzQtAnnotationRenderer.h>

#include <Wm4/Vector3.h>

#include <QPixmap>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class AnnotationGraphicsItem;
class MyQGraphicsNodeItem;
class QGraphicsItemGroup;
class QGraphicsLineItem;
class QGraphicsPixmapItem;

namespace qz {

struct LeaderItems {
  Wm4::Vector3<float> mWorldPoint{0.0f, 0.0f, 0.0f};
  QGraphicsLineItem* mLine = nullptr;
  /// Null when the head shape has no picture.
  QGraphicsPixmapItem* mHead = nullptr;
  std::uint8_t mHeadShape = 0;
};

struct MeasureLeaderItems {
  enum Line { TO_LABEL = 0, EXTENSION_1, EXTENSION_2, DIMENSION, ARROW_1A, ARROW_1B, ARROW_2A, ARROW_2B, COUNT };
  Wm4::Vector3<float> mPoint1{0.0f, 0.0f, 0.0f};
  Wm4::Vector3<float> mPoint2{0.0f, 0.0f, 0.0f};
  Wm4::Vector3<float> mExtension{0.0f, 0.0f, 0.0f};
  std::uint8_t mArrowDirection = 1;
  std::array<QGraphicsLineItem*, COUNT> mLines{};
};

struct SubAnnotItems {
  Wm4::Vector3<float> mAnchor{0.0f, 0.0f, 0.0f};
  /// Owns every item below; deleting it deletes them.
  QGraphicsItemGroup* mGroup = nullptr;
  AnnotationGraphicsItem* mItem = nullptr;
  std::vector<LeaderItems> mLeaders;
  std::vector<MeasureLeaderItems> mMeasureLeaders;
  bool mFrameLocked = false;
  bool mScaleLocked = false;
};

struct ViewInstanceItems {
  std::vector<SubAnnotItems> mItems;
  /// The record index of each root annotation, in the view's root order.
  std::vector<std::size_t> mRootRecords;
  Wm4::Vector3<float> mPlaneNormal{0.0f, 0.0f, 1.0f};
  Wm4::Vector3<float> mXAxis{1.0f, 0.0f, 0.0f};
  Wm4::Vector3<float> mYAxis{0.0f, 1.0f, 0.0f};
  bool mPositionsChanged = false;
};

class qzQtAnnotationRendererPrivate {
public:
  struct RasterEntry {
    QPixmap mPixmap;
    std::uint32_t mCount = 0;
  };

  /// Hides the label, every leader line and head and every measure line.
  static void HideItems(SubAnnotItems& record);

  std::map<std::string, RasterEntry> mRasterPixmaps;
  /// Indexed by data index; a released slot holds null.
  std::vector<ViewInstanceItems*> mViewInstanceData;
  std::map<int, QPixmap> mLeaderHeads;
  MyQGraphicsNodeItem* mRootNode = nullptr;
  /// z 3, 2 and 1.
  std::array<MyQGraphicsNodeItem*, 3> mLayers{};
};

} // namespace qz
