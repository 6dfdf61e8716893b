#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Box3.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

namespace kv::client {

/// One row of the identity-card list: a level header, a metadata entry, an
/// attached document, a geometric value or a level footer. A plain value;
/// which fields mean something depends on `mKind` (the metadata list fills
/// them, the list model reads heights, kinds, levels and flags).
struct LUMERISPLUGIN_EXPORT tIdCardRow {
  /// Kinds of rows; a fresh row is `cFreshRow`.
  enum Kind : std::int32_t {
    cLevelHeader = 0,
    cNullEntry = 1,
    cDefaultEntry = 2,
    cHtmlEntry = 3,
    cEntryGroup = 4,
    cDocument = 5,
    cEmpty = 6,
    cLevelFooter = 7,
    cGeometry = 8,
    cFreshRow = 9,
  };

  /// Pixels.
  std::uint64_t mHeight = 0;
  /// The row's own index in the list.
  std::int64_t mIndex = -1;
  /// Index of the level header the row belongs to; -1 for headers and
  /// footers.
  std::int64_t mParentIndex = 0;
  std::int32_t mKind = cFreshRow;
  /// Document rows: the document's identifier and mime type.
  QByteArray mDocumentId;
  QByteArray mMimeType;
  /// Header and entry: the highlight level (0 to 5); document: its "ts".
  std::uint64_t mHighlightLevel = 0;
  /// Entry: the attribute key; document: its name.
  QString mKey;
  /// Header: the card's name; entry: its name; document: its description.
  QString mName;
  /// Entry: its link; document: its url.
  QString mUrl;
  /// Entry: its value; header: the low 30 bits of the instance id.
  QVariant mValue;
  /// Geometry rows: 1 box centre, 2 box size, 3 world transformation,
  /// 4 object diagonal; 0 elsewhere.
  std::int32_t mGeometryKind = 0;
  Wm4::Box3<float> mBox;
  float mOBBDiagonalSquared = -1.0f;
  qz::qzGenericTransformation<float> mTransformation;
  /// Header: the card's level index; entry: its nesting depth.
  std::uint32_t mLevel = 0;
  /// Header: the card's status bit field.
  std::uint32_t mStatusBitField = 0;
  /// The row opens and closes a group (an entry with children), or, for a
  /// header, the card has annotation views.
  bool mIsExpandable = false;
  bool mIsExpanded = false;
  /// Only visible rows take space in the list.
  bool mIsVisible = false;
};

} // namespace kv::client
