#include <TaskCore/ImageProfilModel.h>

#include "LegacyExportSettings.h"

namespace kv::client {

namespace {

/// Fewer than 8 characters: a colour name or "#RRGGBB"; otherwise
/// "#AARRGGBB".
QColor ColorFromText(const QString& text) {
  QColor color;
  if (text.size() < 8) {
    color.setNamedColor(text);
    return color;
  }
  bool okAlpha = false;
  bool okRgb = false;
  const uint alpha = text.mid(1, 2).toUInt(&okAlpha, 16);
  const uint rgb = text.mid(3, 6).toUInt(&okRgb, 16);
  if (!okAlpha || !okRgb || text.size() != 9 || text[0] != QLatin1Char('#')) return QColor();
  color.setRgb(QRgb(rgb));
  color.setAlpha(int(alpha));
  return color;
}

} // namespace

const QString ImageProfilModel::cProfilType = QStringLiteral("image");

QByteArrayList ImageProfilModel::GetExtensions() {
  return {"Format_Image_JPEG", "Format_Image_PNG", "Format_Image_TIFF"};
}

ImageProfilModel::ImageProfilModel() : ExportProfilModelInterface(cProfilType) {
  setFormatName("Format_Image_PNG");
}

QVariantMap ImageProfilModel::toQVariantMap() const {
  QVariantMap map = ExportProfilModelInterface::toQVariantMap();
  map.insert(QStringLiteral("resolution"), mResolution);
  map.insert(QStringLiteral("width"), mWidth);
  map.insert(QStringLiteral("height"), mHeight);
  map.insert(QStringLiteral("highQuality"), mHighQuality);
  map.insert(QStringLiteral("exportBom"), mExportBom);
  map.insert(QStringLiteral("useBackgroundColor"), mUseBackgroundColor);
  map.insert(QStringLiteral("backgroundColor"), mBackgroundColor.name(QColor::HexArgb));
  map.insert(QStringLiteral("overrideBackground"), mOverrideBackground);
  map.insert(QStringLiteral("constraint"), mConstraint);
  return map;
}

bool ImageProfilModel::fromQVariantMap(const QVariantMap& map) {
  if (!ExportProfilModelInterface::fromQVariantMap(map)) return false;
  mResolution = map.value(QStringLiteral("resolution"), 3).toInt();
  mWidth = map.value(QStringLiteral("width"), 1920).toInt();
  mHeight = map.value(QStringLiteral("height"), 1080).toInt();
  mHighQuality = map.value(QStringLiteral("highQuality"), false).toBool();
  mExportBom = map.value(QStringLiteral("exportBom"), false).toBool();
  mUseBackgroundColor = map.value(QStringLiteral("useBackgroundColor"), false).toBool();
  const auto color = map.find(QStringLiteral("backgroundColor"));
  mBackgroundColor = color == map.end() ? QColor(Qt::gray) : ColorFromText(color->toString());
  mOverrideBackground = map.value(QStringLiteral("overrideBackground"), true).toBool();
  mConstraint = map.value(QStringLiteral("constraint"), 0).toInt();
  return true;
}

void ImageProfilModel::initializeWithSettings(const QSettings& settings) {
  QJsonObject object;
  if (!ReadLegacyExportSettings(settings, "Export/image", object)) return;
  ApplyLegacyFormat(
      object, {{3, "Format_Image_PNG"}, {4, "Format_Image_JPEG"}, {5, "Format_Image_TIFF"}},
      *this);
  mResolution = object.value(QStringLiteral("resolution")).toInt(3);
  mWidth = object.value(QStringLiteral("width")).toInt(1920);
  mHeight = object.value(QStringLiteral("height")).toInt(1080);
  mHighQuality = object.value(QStringLiteral("highQuality")).toBool(false);
  mExportBom = object.value(QStringLiteral("exportBom")).toBool(false);
  mUseBackgroundColor = object.value(QStringLiteral("useBackgroundColor")).toBool(false);
  mOverrideBackground = object.value(QStringLiteral("overrideBackground")).toBool(false);
  mBackgroundColor.setNamedColor(
      object.value(QStringLiteral("backgroundColor")).toString(QStringLiteral("#C8C8C8")));
}

void ImageProfilModel::reset() { *this = ImageProfilModel(); }

bool ImageProfilModel::areDifferent(const ExportProfilModelInterface& other) const {
  const auto* same = dynamic_cast<const ImageProfilModel*>(&other);
  return same ? areDifferent(*same) : false;
}

bool ImageProfilModel::areDifferent(const ImageProfilModel& other) const {
  return mResolution != other.mResolution || mWidth != other.mWidth ||
         mHeight != other.mHeight || mHighQuality != other.mHighQuality ||
         mExportBom != other.mExportBom || mUseBackgroundColor != other.mUseBackgroundColor ||
         mBackgroundColor != other.mBackgroundColor ||
         mOverrideBackground != other.mOverrideBackground || mConstraint != other.mConstraint ||
         ExportProfilModelInterface::areDifferent(other);
}

} // namespace kv::client
