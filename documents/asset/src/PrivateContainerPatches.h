#pragma once

// The steps of the document version chain that rewrite contents: each takes
// a stored document map of its source version and, on true, leaves it at its
// target version ("ver" set). On false the map is as it was: a step edits a
// working copy in system variants and copies it back only once it succeeded.
// Stored documents are outside input: every value is type-checked before it
// is used as a map or a list, and a value of the wrong kind fails the step.

#include <QString>
#include <QVariantMap>

namespace kv::client {
class AttributesDictionnaryInterface;
}

namespace kv::asset {

/// The resource name under which the built-in raster picture is stored.
extern const char* const kDefaultRasterPictureName;

/// Raster annotations named "1" take the built-in picture, stored once.
bool PatchAssetFrom0To0_1(QVariantMap& document);
/// Camera thumbnails and sketch pictures move into the document's resources.
bool PatchAssetFrom2_0To2_1(QVariantMap& document);
/// Filters on attribute values become filter sets of set type 2 (filter form
/// 3); `dictionary` (may be null) gives the values of inverted filters.
bool PatchAssetFrom2_1To2_2(QVariantMap& document,
                            const kv::client::AttributesDictionnaryInterface* dictionary);
/// Range filters and filter sets take filter form 4.
bool PatchAssetFrom2_2To2_3(QVariantMap& document);

/// "img_" + Base64 of (SHA-1 of the text, the text's length as 32-bit
/// little-endian) + ".png": the name of a picture kept among the resources,
/// so that equal pictures share one.
QString ImageResourceName(const QByteArray& pictureText);

/// The built-in raster picture (a 128 x 128 PNG) as Base64 text.
const QString& DefaultRasterPicture();

} // namespace kv::asset
