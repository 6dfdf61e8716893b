#pragma once

#include <TaskCore/ExportProfilModelInterface.h>

#include <QByteArrayList>
#include <QColor>

namespace kv::client {

/// An image export profile: format, size, quality and background options.
class TASKCORE_EXPORT ImageProfilModel : public ExportProfilModelInterface {
public:
  static const QString cProfilType;
  /// The formats an image profile may name, in the order offered.
  static QByteArrayList GetExtensions();

  ImageProfilModel();

  QVariantMap toQVariantMap() const override;
  /// Keys missing from the map take the stored-form defaults, which differ
  /// from the constructor's for "highQuality" (false) and "constraint" (0).
  bool fromQVariantMap(const QVariantMap& map) override;
  void initializeWithSettings(const QSettings& settings) override;
  void reset() override;
  /// False for a profile of another kind.
  bool areDifferent(const ExportProfilModelInterface& other) const override;
  virtual bool areDifferent(const ImageProfilModel& other) const;

  int getResolution() const { return mResolution; }
  void setResolution(int value) { mResolution = value; }
  int getWidth() const { return mWidth; }
  void setWidth(int value) { mWidth = value; }
  int getHeight() const { return mHeight; }
  void setHeight(int value) { mHeight = value; }
  bool getHighQuality() const { return mHighQuality; }
  void setHighQuality(bool value) { mHighQuality = value; }
  bool getExportBom() const { return mExportBom; }
  void setExportBom(bool value) { mExportBom = value; }
  bool getUseBackgroundColor() const { return mUseBackgroundColor; }
  void setUseBackgroundColor(bool value) { mUseBackgroundColor = value; }
  const QColor& getBackgroundColor() const { return mBackgroundColor; }
  void setBackgroundColor(const QColor& value) { mBackgroundColor = value; }
  bool getOverrideBackground() const { return mOverrideBackground; }
  void setOverrideBackground(bool value) { mOverrideBackground = value; }
  int getConstraint() const { return mConstraint; }
  void setConstraint(int value) { mConstraint = value; }

private:
  int mResolution = 3;
  int mWidth = 1920;
  int mHeight = 1080;
  bool mHighQuality = true;
  bool mExportBom = false;
  bool mUseBackgroundColor = false;
  QColor mBackgroundColor = QColor(Qt::gray);
  bool mOverrideBackground = true;
  int mConstraint = 1;
};

} // namespace kv::client
