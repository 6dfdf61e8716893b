#pragma once

#include <LumerisWidgets/LumerisWidgetsExport.h>

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include <map>
#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

namespace impl {
struct ImageSettingsForm;
}
class ExportServicesInterface;
class ImageProfilModel;

/// Edits the image part of an export profile: format, quality ("DRAFT",
/// the 3D view's size, or "COMPLETE"), the bill of materials, the
/// definition (a preset or a custom size, or in locked mode one fixed
/// side) and the background (standard, uniform or transparent). An error
/// line warns of combinations that cannot give a transparent picture; it
/// blocks nothing. It owns no profile and never writes a read-only one.
/// The application is not owned and may be null (then the OpenGL engine
/// and an empty view are assumed). GUI thread only.
class LUMERISWIDGETS_EXPORT ImageSettings : public QWidget {
  Q_OBJECT
public:
  struct Preset {
    QString mLabel;
    int mWidth = -1;
    int mHeight = -1;
  };
  /// The preset key under which the user gives width and height.
  static constexpr int cCustomResolution = 8;

  explicit ImageSettings(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~ImageSettings() override;

  /// Called once: lists the formats, the background choices and, in preset
  /// mode (locked false), the resolution presets.
  void initializeImageSettings(kal::qzDMIApplication* application,
                               ExportServicesInterface* exportServices, bool lockedDefinition);
  void applyModel(const ImageProfilModel& profile);
  void applyModification(ImageProfilModel* profile);

signals:
  void stateChanged();

protected:
  void showEvent(QShowEvent* event) override;
  void updateImageWidget();
  void updateColorButton();
  void checkContent();
  void updateQualityText();
  /// The renderer's engine type: 0 for OpenGL, else software.
  virtual int engineType() const;
  /// The current size of the plug-in's 3D view.
  virtual QSize viewSize() const;
  /// Runs the colour dialog without opacity; the initial colour when
  /// cancelled. Tests replace the three to answer without a viewer.
  virtual QColor chooseColor(const QColor& initial);

protected slots:
  void on_formatComboBox_currentIndexChanged(int index);
  void on_resolutionComboBox_currentIndexChanged(int index);
  void on_mComboBoxBackground_currentIndexChanged(int index);
  void on_highQualityCheckBox_stateChanged(int state);
  void on_bomCheckBox_stateChanged(int state);
  void on_widthSpinBox_valueChanged(int value);
  void on_heightSpinBox_valueChanged(int value);
  void on_lockWidthSpin_valueChanged(int value);
  void on_lockHeightSpin_valueChanged(int value);
  void on_colorButton_clicked();
  void on_lockCheck_stateChanged(int state);
  void on_overrideBackgroundCheckbox_stateChanged(int state);

private:
  std::unique_ptr<impl::ImageSettingsForm> mUi;
  kal::qzDMIApplication* mApplication = nullptr;
  QColor mBackgroundColor = Qt::black;
  bool mLockedDefinition = false;
  std::map<int, Preset> mResolutionPresets;
};

} // namespace kv::client
