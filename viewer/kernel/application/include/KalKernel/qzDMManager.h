#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QDateTime>
#include <QObject>
#include <QString>

#include <Wm4/Vector3.h>

namespace kal {

/// The orientation frames of the mock-up (each direction, up, right): the
/// frame the build is modelled in, the frame applied to the view, the frame
/// the view heads for. The default frame is (X, Z, -Y); the current frame's
/// up vector is the reference axis. One instance per process, reached by
/// `Get` (null before it exists and after it is destroyed). GUI thread;
/// the signals are direct.
class KALKERNEL_EXPORT qzDMManager : public QObject {
  Q_OBJECT
public:
  using tVector = Wm4::Vector3<float>;

  /// Becomes the instance that `Get` answers.
  explicit qzDMManager(const QDateTime& creationDate);
  ~qzDMManager() override;

  static qzDMManager* Get() { return msThis; }

  /// Resets the frames (and says so), then makes sure both cache folders
  /// exist; false when one cannot be created.
  bool initializeDMManager(const QString& firstFolder, const QString& secondFolder);
  /// Clears the DM renderer's models, when there is a renderer, and resets
  /// the frames.
  void clearDMManager();

  /// With keepTarget false the target frame follows.
  void setReferenceFrame(const tVector& direction, const tVector& up, const tVector& right, bool keepTarget);
  void setModelReferenceFrame(const tVector& direction, const tVector& up, const tVector& right);
  void getCurrentFrame(tVector& direction, tVector& up, tVector& right) const;
  void getCurrentTargetFrame(tVector& direction, tVector& up, tVector& right) const;
  void getModelReferenceFrame(tVector& direction, tVector& up, tVector& right) const;
  void getObjectFrame(tVector& direction, tVector& up, tVector& right) const;
  const tVector& getReferenceAxe() const { return mCurrent.up; }
  const QDateTime& getCreationDate() const { return mCreationDate; }

Q_SIGNALS:
  void upAxeChanged();
  void cleared();
  void objectSpace();

private:
  struct tFrame {
    tVector direction{1.0f, 0.0f, 0.0f};
    tVector up{0.0f, 0.0f, 1.0f};
    tVector right{0.0f, -1.0f, 0.0f};
  };
  /// Not the process instance.
  qzDMManager();
  void resetFrames();
  static void copyOut(const tFrame& frame, tVector& direction, tVector& up, tVector& right);

  tFrame mCurrent;
  tFrame mTarget;
  tFrame mModel;
  tFrame mObject;
  QDateTime mCreationDate;

  static qzDMManager* msThis;
};

} // namespace kal
