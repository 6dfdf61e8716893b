#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class QPushButton;
class QSettings;

namespace kv::client {

class MetaAnnotationCustomizer;

/// One labelled editor of the meta annotation form, built from a form item
/// ("label", "type", "target", "range", "enum") and the annotation's values.
/// The settings and the customizer are not owned; the settings keep the
/// folder of the last file chosen ("LastAnnotationFolder"). GUI thread only.
class LUMERISTASKS_EXPORT FormItemWidget : public QWidget {
  Q_OBJECT

public:
  /// Files whose Base64 text would not fit in one byte array are refused
  /// like unreadable ones.
  static const qint64 cMaxFileBytes;

  FormItemWidget(QSettings* settings, const QMap<QString, QVariant>& item,
                 const QMap<QString, QVariant>& values, MetaAnnotationCustomizer* customizer,
                 QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  const QString& getTarget() const { return mTarget; }
  /// The editor's value by the item's type; invalid for an unknown type.
  QVariant getValue() const;

public slots:
  void onUrlLineEditChanged(const QString& text);
  void onBrowseButtonClicked();
  void updateBrowseButton(QPushButton* button);

private:
  QWidget* buildEditor(const QMap<QString, QVariant>& item, const QVariant& value,
                       MetaAnnotationCustomizer* customizer);
  QWidget* buildEnum(const QVariantList& choices, const QVariant& value,
                     MetaAnnotationCustomizer* customizer);
  QWidget* buildUrl(const QVariant& value);
  QWidget* buildFile(const QVariant& value);
  /// The "rawData" map of a chosen file; false when it cannot be read whole.
  static bool ReadFileData(const QString& path, QVariantMap& rawData);

  QString mTarget;
  QString mType;
  QSettings* mSettings;
  QWidget* mEditor = nullptr;
};

} // namespace kv::client
