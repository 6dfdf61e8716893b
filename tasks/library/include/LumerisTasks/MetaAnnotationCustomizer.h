#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <ScriptMigration/ScriptCustomizerCore.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kv::client {

/// Binds the project's annotation script: its six hooks ("getVersion",
/// "getAnnotationType", "getRasterData", "getFormEditor",
/// "getInformationDisplay", "onEvent", all mandatory), the annotation types
/// and pictures it supplies, and one call per request of the task panels.
/// The built-in type "Generic annotation" works without a script and is the
/// fallback of every operation; a hook that fails or answers in the wrong
/// shape counts as having answered nothing. GUI thread only.
class LUMERISTASKS_EXPORT MetaAnnotationCustomizer : public QObject,
                                                     public kv::script::ScriptCustomizerCore {
  Q_OBJECT

public:
  /// One picture supplied by the script; `internalId` is the resource id
  /// its bytes are stored under.
  struct LUMERISTASKS_EXPORT RasterData {
    QString name;
    QString extension;
    QString data;
    QString internalId;
  };

  static const QString sGenericAnnotationType;

  MetaAnnotationCustomizer();
  ~MetaAnnotationCustomizer() override;

  /// The type names in the script's order; "Generic annotation" alone
  /// without a script.
  const QStringList& getAnnotationType() const;
  /// The raster of that script id, or an empty record.
  const RasterData& getRasterDataByUserId(const QString& userId) const;
  /// The first raster, in script-id order, stored under that resource id,
  /// or an empty record.
  const RasterData& getRasterDataByInternalId(const QString& internalId) const;

  /// The form items ("label", "type", "target", ...) of a type.
  QList<QVariant> getMetaAnnotationFormEditor(const QString& type);
  /// Fills both contents of a new meta annotation from the camera
  /// information ("position", "cameraDir", "cameraRight").
  void createMetaAnnotationJsonContent(QString type, const QMap<QString, QVariant>& cameraInfo,
                                       QMap<QString, QVariant>& jsonContent,
                                       QMap<QString, QVariant>& jsonContent3D);
  /// Rewrites both contents from the values of the form.
  void updateMetaAnnotation(const QString& type, const QMap<QString, QVariant>& formValues,
                            QMap<QString, QVariant>& jsonContent,
                            QMap<QString, QVariant>& jsonContent3D);
  /// Lets the script bring stored contents up to date; no built-in step.
  void migrateMetaAnnotationJsonContent(const QString& type, QMap<QString, QVariant>& jsonContent,
                                        QMap<QString, QVariant>& jsonContent3D);
  /// What a card shows: a header and a list of {"key", "value"} maps.
  void getInformations(const QString& type, const QMap<QString, QVariant>& jsonContent,
                       const QMap<QString, QVariant>& jsonContent3D, QString& header,
                       QList<QVariant>& listContent);

signals:
  void initialized();

protected:
  bool validateScript() override;
  void onClearScriptCustomizer() override;

private:
  enum Hook {
    HOOK_GET_VERSION = 0,
    HOOK_GET_ANNOTATION_TYPE,
    HOOK_GET_RASTER_DATA,
    HOOK_GET_FORM_EDITOR,
    HOOK_GET_INFORMATION_DISPLAY,
    HOOK_ON_EVENT
  };
  /// Takes a two-element "onEvent" answer into both contents; false for
  /// any other answer.
  static bool TakeEventResult(const QVariant& result, QMap<QString, QVariant>& jsonContent,
                              QMap<QString, QVariant>& jsonContent3D);

  QStringList mTypes;
  QMap<QString, RasterData> mRasters;
  RasterData mEmptyRaster;
};

} // namespace kv::client
