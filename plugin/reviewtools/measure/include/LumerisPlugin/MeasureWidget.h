#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/kalFrameUpdater.h>
#include <LiveGenCore/ofUnit.h>
#include <Wm4/Vector3.h>
#include <qzGlView/qzCameraMovementListener.h>
#include <qzSceneGraph/qzPointer.h>

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;

namespace kal {
class KalNavigationManager;
class qzDMIApplication;
} // namespace kal
namespace qz {
class qzAnnotationText;
class qzAnnotationView;
class qzLine;
class qzPoint;
} // namespace qz

namespace kv::client {

class MeasureThread;

/// The measure panel: in "Coordinates" mode a pick shows the picked point;
/// in "Point / Point" two picks give the distance between them; in
/// "Object / Object" two picked objects are measured by the measure thread
/// and the closest points shown the same way. Values have two decimals in
/// the build's unit; the measure is drawn as two pins, a dashed line and an
/// annotation at the middle. Its context menu copies the result.
///
/// Owns its form, its thread and its scene objects (attached to the
/// renderer's root while it lives). It follows the camera (500 ms quiet
/// interval) from its construction to its destruction as a movement
/// listener of the application's navigation manager (watched: a manager
/// that went first is not told); both movement hooks do nothing. GUI thread
/// only. The application may be null (no scene objects, no selection, no
/// annotation, no camera).
class LUMERISPLUGIN_EXPORT MeasureWidget : public QWidget,
                                           public qz::qzCameraMovementListener,
                                           public kal::kalFrameUpdater {
  Q_OBJECT
public:
  /// What the panel reads from the viewer, replaceable for tests.
  struct Environment {
    /// The opened build's unit; U_Invalid without a build.
    std::function<ofUnit::Unit()> buildUnit;
    /// The view direction and up vector of the current camera; false
    /// without one.
    std::function<bool(Wm4::Vector3<float>& direction, Wm4::Vector3<float>& up)> camera;
    /// Shows the menu at the position and answers the chosen action (null:
    /// none).
    std::function<QAction*(QMenu& menu, const QPoint& globalPosition)> execMenu;
    /// Tells the user that an object measure failed (a modal message box).
    std::function<void()> reportFailure;
    /// The clipboard formats the build's script gives a point's coordinates
    /// (MIME type to bytes); empty when it gives none.
    std::function<QMap<QString, QVariant>(const Wm4::Vector3<float>& point)> coordinatesFormatting;
  };

  MeasureWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags = {});
  MeasureWidget(kal::qzDMIApplication* application, QWidget* parent, Qt::WindowFlags flags, Environment environment);
  ~MeasureWidget() override;

  /// A pick of the viewer: the picked id (its top two bits the id source)
  /// and the 3D point.
  void onPick(std::uint32_t id, const Wm4::Vector3<float>& point);
  /// A new build was opened: the thread takes it and the unit is read anew.
  void resetThread();

  void onFrameUpdate() override;
  void cancelTreatment() override;

  int mode() const;
  const Wm4::Vector3<float>& pointA() const { return mPointA; }
  const Wm4::Vector3<float>& pointB() const { return mPointB; }
  bool isLocked() const { return mLocked; }

  /// The clipboard form of a coordinates copy: one format per entry of the
  /// script's formatting, else the text "[x,y,z]".
  static std::unique_ptr<QMimeData> MakeCoordinatesMimeData(const QMap<QString, QVariant>& formatting,
                                                            const Wm4::Vector3<float>& point);
  /// The clipboard form of a distance copy: the measure as one annotation
  /// view "Measure" facing the viewer (view direction, up vector), with a
  /// dimension from a to b, and the text.
  static std::unique_ptr<QMimeData> MakeMeasureMimeData(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b,
                                                        const Wm4::Vector3<float>& direction,
                                                        const Wm4::Vector3<float>& up, const QString& text);

public slots:
  void lock();
  void unlock();

private slots:
  void on_quitButton_clicked();
  void on_modeComboBox_currentIndexChanged(int pIndex);

protected:
  void onCameraMoved() override {}
  void onCameraStopped() override {}
  void contextMenuEvent(QContextMenuEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  struct Form;

  void buildForm();
  void setMeasurePoint(int index, const Wm4::Vector3<float>& point);
  void showScene(bool pins, bool line);
  void refreshUnit();
  void showDistance(const Wm4::Vector3<float>& d);
  void labelMeasure();
  void showMeasureView();
  void removeMeasureView();
  void resetDisplay();
  void copyCoordinates();
  void copyMeasure();
  void markSceneDirty();

  kal::qzDMIApplication* mApplication;
  Environment mEnvironment;
  std::unique_ptr<Form> mUi;
  std::unique_ptr<MeasureThread> mThread;
  qz::qzPointer<qz::qzLine> mLine;
  qz::qzPointer<qz::qzPoint> mPins;
  Wm4::Vector3<float> mPointA{0.0f, 0.0f, 0.0f};
  Wm4::Vector3<float> mPointB{0.0f, 0.0f, 0.0f};
  std::uint32_t mPickedIds[2] = {0, 0};
  int mPickIndex = 0;
  QString mUnit;
  bool mLocked = false;
  qz::qzPointer<qz::qzAnnotationView> mMeasureView;
  std::uint32_t mViewInstanceId = 0;
  qz::qzPointer<qz::qzAnnotationText> mMeasureText;
  QString mMeasureLabel;
  QPointer<kal::KalNavigationManager> mNavigation;
};

} // namespace kv::client
