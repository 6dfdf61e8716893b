#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <qzGlView/qzResizableWidget.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QSettings;

namespace qz {
class qzMovableObject;
}

namespace Ui {
class MetaAnnotationFormWidget;
}

namespace kv::client {

class FormItemWidget;
class MetaAnnotationCustomizer;

/// The floating window in which one meta annotation's fields are filled in:
/// the type's form description from the customizer, one FormItemWidget per
/// item, "SAVE" (accepted()) and "CANCEL" or the header's close button
/// (rejected()). The window hides rather than closes; its items stay until
/// the next setMetaAnnotationType. Settings and customizer are not owned.
/// GUI thread only.
class LUMERISTASKS_EXPORT MetaAnnotationFormWidget : public qz::qzResizableWidget {
  Q_OBJECT

public:
  MetaAnnotationFormWidget(QSettings& settings, MetaAnnotationCustomizer* customizer,
                           QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~MetaAnnotationFormWidget() override;

  /// Rebuilds the items for the type, filled from the values.
  void setMetaAnnotationType(const QString& type, const QMap<QString, QVariant>& values);
  /// Every item's target and value, in form order: a later item of the same
  /// target wins.
  QMap<QString, QVariant> getMetaAnnotationJsonContent() const;
  QString getMetaAnnotationType() const;

signals:
  void accepted();
  void rejected();

protected:
  void clearFormWidgets();

protected slots:
  void on_saveButton_clicked();
  void on_cancelButton_clicked();
  void on_closeButton_clicked();

private:
  std::unique_ptr<Ui::MetaAnnotationFormWidget> mUi;
  MetaAnnotationCustomizer* mCustomizer;
  qz::qzMovableObject* mMovable;
  QSettings& mSettings;
  std::vector<FormItemWidget*> mItems;
};

} // namespace kv::client
