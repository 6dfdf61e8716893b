#pragma once

#include <LumerisPlugin/IdCardEntry.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AnnotationViewInfo.h>
#include <TaskCore/AttachedDocumentInfo.h>
#include <TaskCore/TypedId.h>
#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Box3.h>

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

namespace kv::client {

struct PartInstanceInfo;

/// The annotation views of one instance gathered into a merged card.
struct LUMERISPLUGIN_EXPORT tIdCardAnnotationViews {
  kv::tPartInstanceId mPartInstanceId;
  std::vector<kv::tAnnotationViewInfo> mViews;
};

/// The annotation views of one instance as the annotation view manager
/// takes them: the view ids (first field of each view, in order) beside
/// the views.
struct LUMERISPLUGIN_EXPORT tInstanceAnnotationViews {
  kv::tPartInstanceId mPartInstanceId;
  std::vector<std::uint32_t> mViewIds;
  std::vector<kv::tAnnotationViewInfo> mViews;
};

/// The identity card of one part instance at one level of one branch. A
/// plain value: copying copies every field and vector.
struct LUMERISPLUGIN_EXPORT tIdCard {
  tIdCard();

  /// The card's title, the script's "name".
  QString mName;
  std::vector<tIdCardEntry> mEntries;
  /// The instance's attached documents at this level and the script's
  /// "documents".
  std::vector<AttachedDocumentInfo> mDocuments;
  std::vector<kv::tAnnotationViewInfo> mAnnotationViews;
  /// Filled in merged cards only.
  std::vector<tIdCardAnnotationViews> mCascadedAnnotationViews;
  kv::tPartInstanceId mPartInstanceId;
  kv::tPartInstanceClassId mPartInstanceClassId;
  qz::qzGenericTransformation<float> mTransformation;
  /// Filled on the last card of a branch only; extents -1 until then.
  Wm4::Box3<float> mBox;
  /// -1 when unknown.
  float mOBBDiagonalSquared = -1.0f;
  std::uint32_t mStatusBitField = 0;
  /// 0 to 5.
  int mHighlightLevel = 0;
  /// Index in the branch, 0 = root level.
  int mLevel = 0;
  bool mIsFilled = false;
  bool mIsLeafInstance = false;
  bool mCascadeAttachedDocs = true;
  bool mCascadeAnnotations = true;

  /// {"name" : "...","metadata" : {...},"documents" : [...]}, the name and
  /// the entries escaped as JSON strings.
  QString toJson() const;
};

/// The cards of one branch, root level first.
using tIdCardBranch = std::vector<tIdCard>;

/// The colour of a highlight level: 0 and any level outside 1 to 5 give the
/// invalid colour (no highlight). The table lives as long as the library.
LUMERISPLUGIN_EXPORT const QColor& getIdCardHighlightColor(int level);

/// Order of the branches of one instance: by the 30-bit ids of their paths,
/// the first difference deciding; the source bits play no part. A path that
/// is a proper prefix of the other comes first.
LUMERISPLUGIN_EXPORT bool idCardPathLessThan(const PartInstanceInfo& a, const PartInstanceInfo& b);

} // namespace kv::client
