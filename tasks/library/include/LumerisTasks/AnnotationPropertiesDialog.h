#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <QDialog>

#include <cstddef>

class QCheckBox;

namespace kv::client {

class AnnotationModel;

/// Shows three display flags of one annotation of an annotation content as
/// switches and hands the chosen values back; the caller applies them.
/// Frameless, run modally by its caller; it changes no document. The model
/// is not owned and must outlive the dialog's use of it. GUI thread only.
class LUMERISTASKS_EXPORT AnnotationPropertiesDialog : public QDialog {
  Q_OBJECT

public:
  explicit AnnotationPropertiesDialog(QWidget* parent = nullptr,
                                      Qt::WindowFlags flags = Qt::WindowFlags());
  ~AnnotationPropertiesDialog() override;

  /// Shows the flags of annotation `index` of `model`.
  void setAnnotationModel(AnnotationModel* model, std::size_t index);
  bool isOrientationLocked() const;
  bool isScaledLocked() const;
  bool isIgnoreZTest() const;

protected:
  /// Sets the switches from the model, without their signals.
  void updateProperties();

private slots:
  void on_okButton_clicked();
  void on_cancelButton_clicked();
  void on_closeButton_clicked();

private:
  QCheckBox* mLocked;
  QCheckBox* mScaledLocked;
  QCheckBox* mIgnoreZ;
  AnnotationModel* mModel = nullptr;
  std::size_t mIndex = 0;
};

} // namespace kv::client
