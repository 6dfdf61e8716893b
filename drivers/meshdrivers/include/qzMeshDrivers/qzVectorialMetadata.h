#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSceneGraph/qzMetadataInterface.h>

#include <cstdint>
#include <string>

namespace qz {

/// How the line drawings ("svg", "dxf") put a scene on paper: attached by
/// the caller to the root before the save (metadata type id 10), read at the
/// start of each export. A page point is (a·X + b·Y + e, c·X + d·Y + f) for
/// the projected point (X, Y) = (P0·x + P4·y + P8·z + P12, P1·x + P5·y +
/// P9·z + P13) / (P3·x + P7·y + P11·z + P15) of a world point; the SVG page
/// runs downwards, so its y is the height minus that. Plain data, not part of
/// the object stream (the record holds the metadata base only).
class QZMESHDRIVERS_EXPORT qzVectorialMetadata : public qzMetadataInterface {
public:
  static const qzRtti TYPE;
  static constexpr std::int32_t MetadataTypeId = 10;

  qzVectorialMetadata();
  ~qzVectorialMetadata() override;
  const qzRtti& GetType() const override;

  /// Texts of the SVG title and desc elements (escaped there); none when empty.
  std::string mTitle;
  std::string mDescription;
  /// The SVG page in millimetres.
  std::int32_t mWidthMm = 210;
  std::int32_t mHeightMm = 297;
  /// The view-projection P0 to P15 and the page mapping a to f.
  float mProjection[16] = {};
  float mPageTransform[6] = {};
  /// A line's width over this is its SVG stroke width (30/25.4 by default).
  float mStrokeWidthDivisor = 1.1811024f;
};

} // namespace qz
