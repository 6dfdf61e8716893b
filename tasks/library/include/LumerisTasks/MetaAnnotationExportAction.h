#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <KalKernel/kalAction.h>
#include <TaskCore/ExportServicesInterface.h>

namespace kv::asset {
class Container;
}

namespace kv::client {

class MetaAnnotationList;
class MetaAnnotationProfilModel;
struct ServicesInterface;

/// "MetaAnnotationExportAction" ("Export annotations"): writes the meta
/// annotations of a list, in list order, to one compact JSON file, then
/// starts the profile's post-export program. Registers the format
/// "Format_MetaAnnotation_JSON" for its lifetime. The services, container,
/// list and profile are not owned and must outlive the next trigger; the
/// library owns the action. GUI thread only; the export runs synchronously
/// inside the trigger.
class LUMERISTASKS_EXPORT MetaAnnotationExportAction : public kal::kalAction {
  Q_OBJECT

public:
  static const QByteArray cFormatId;

  MetaAnnotationExportAction(ServicesInterface* services, kal::kalActionManager* manager);
  ~MetaAnnotationExportAction() override;

  /// What the next trigger exports; profile may be null (no post-export).
  /// A receiver gets `finished()` on slot (a SLOT() signature), connected
  /// once however often it is given.
  void setData(kv::asset::Container* container, const MetaAnnotationList* list,
               const ExportServicesInterface::ExportFileNames& fileNames,
               const MetaAnnotationProfilModel* profile, QObject* receiver, const char* slot);

  /// Whether the last trigger wrote its file whole.
  bool isLastFileWritten() const { return mLastFileWritten; }

  /// The export file's root object: "annotations" (one object per list
  /// entry, `{}` for an id that names no meta annotation), "id", "rev" and
  /// "version" 1.
  static QVariantMap BuildDocument(const kv::asset::Container& container,
                                   const MetaAnnotationList& list);

signals:
  void finished();
  /// Declared for the export's callers; this action never cancels.
  void canceled();

protected slots:
  void onTriggered();

private:
  void showStatus(const char* text);

  ServicesInterface* mServices;
  const MetaAnnotationList* mList = nullptr;
  kv::asset::Container* mContainer = nullptr;
  const MetaAnnotationProfilModel* mProfil = nullptr;
  ExportServicesInterface::ExportFileNames mFileNames;
  bool mLastFileWritten = false;
};

} // namespace kv::client
