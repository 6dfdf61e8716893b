#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <vector>

class QMimeData;

namespace kv::asset {
class Container;
class Content;
} // namespace kv::asset

namespace kv::client {

struct ServicesInterface;

/// "CopyContentAction" ("Copy"): puts the configured contents of a
/// container on the system clipboard, each with the contents it aggregates
/// and the resources they reference, as compact JSON in one clipboard
/// format per content type ("application/x-com.3davavi:" and the type name;
/// the payloads of a type in the order of the ids). The paste translators
/// read this format back.
///
/// The configuration stays after a copy. Any failure (no container, a
/// content or an aggregated content missing, JSON that cannot be written)
/// logs a WARNING line and leaves the clipboard as it was. The container,
/// the services and the callback's user pointer are not owned; the
/// container is watched, and one destroyed meanwhile counts as missing. GUI
/// thread only.
class TASKCORE_EXPORT CopyContentAction : public kal::kalAction {
  Q_OBJECT
public:
  /// Called with the ids, the clipboard data being built and the user
  /// pointer, after the content formats are set; may add formats.
  using tExtraDataCallback = void (*)(const std::vector<QByteArray>& ids, QMimeData& data,
                                      void* user);

  /// The MIME type prefix of every content format (and of the annotation
  /// views).
  static const QString sMimeTypePrefix;

  CopyContentAction(ServicesInterface* services, kal::kalActionManager* manager);
  ~CopyContentAction() override;

  /// Configures one content and enables the action.
  void setContentToCopy(const kv::asset::Container* container, const QByteArray& id,
                        tExtraDataCallback callback, void* user);
  /// Configures the contents in the order given; enabled when there is one.
  void setContentsToCopy(const kv::asset::Container* container, const std::vector<QByteArray>& ids,
                         tExtraDataCallback callback, void* user);
  /// Forgets the configuration and disables the action.
  void clearCopyContentAction();

  /// Fills `payload` with the clipboard form of `content`: its id, type and
  /// data, the contents of `contents` other than itself grouped by type
  /// name (byte order; the order of `contents` within a type), and
  /// `resources` as Base64 text.
  static void BuildMimeDataPayload(const kv::asset::Content* content,
                                   const std::vector<kv::asset::Content*>& contents,
                                   const kv::asset::tResourceMap& resources,
                                   QMap<QString, QVariant>& payload);

protected slots:
  void onTriggered();

private:
  [[maybe_unused]] ServicesInterface* mServices;
  QPointer<const kv::asset::Container> mContainer;
  std::vector<QByteArray> mIds;
  tExtraDataCallback mCallback = nullptr;
  void* mUser = nullptr;
};

} // namespace kv::client
