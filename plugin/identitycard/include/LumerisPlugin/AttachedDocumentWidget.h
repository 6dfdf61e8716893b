#pragma once

#include <LumerisPlugin/AttachedDocumentManager.h>
#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/MetadataIdWidget.h>

#include <TaskCore/AttachedDocumentInfo.h>

#include <QPointer>

#include <cstddef>
#include <memory>
#include <string>

class QContextMenuEvent;

namespace Ui {
class AttachedDocumentWidget;
}
namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class IdCardManager;
class MetadataLumerisWidget;
struct ServicesInterface;

/// The row of one attached document, in the metadata list and in the
/// document panel: its icon, a loading indicator while it is fetched, its
/// name with the description as tool tip, and a strip on the left when its
/// card's level is the selected one. A link opens on the first click; a
/// stored document is first asked of the attached-document manager, and
/// opens on the next click once its answer came (its preview becomes the
/// tool tip, and the context menu copies url, text or picture). A failed
/// or cancelled answer makes the row not ready again, so that a later
/// click asks anew.
/// Links open only for the schemes the metadata links allow.
///
/// Owns its form; the application, the managers and the list are not
/// owned. A row holds connections only while it shows a document (from
/// `setAttachedDocument` to `reset`), so pooled rows react to nothing.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT AttachedDocumentWidget : public MetadataIdWidget {
  Q_OBJECT

public:
  explicit AttachedDocumentWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~AttachedDocumentWidget() override;

  /// The widget builder's creator; the user data is the application.
  static QWidget* WidgetFactory(ServicesInterface* services, void* userData);

  /// Shows the document; `list` (may be null: the document panel) gives the
  /// card level of the row `rowIndex` for the selection strip.
  void setAttachedDocument(std::size_t rowIndex, const AttachedDocumentInfo& document, MetadataLumerisWidget* list);
  void reset() override;

  const AttachedDocumentInfo& getAttachedDocument() const { return mInfo; }
  /// The url that a click opens once the row is ready.
  const std::string& getUrl() const { return mUrl; }
  bool isReady() const { return mIsReady; }
  unsigned int getPendingRequestId() const { return mPendingRequestId; }

public slots:
  void on_mPushButtonOpenDocument_clicked();
  void onAttachedDocumentRequestDone(const kv::client::AttachedDocumentManager::Result& result);
  void onSelectedTreeLevelChanged(int pTreeLevelIndex);

protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  /// Shows the open button's tool tip (the preview) in a form that loads
  /// nothing the document names.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void setIcon(const char* resource);
  /// Shows the strip when the row's card level is `selectedLevel`; nothing
  /// without a list or row.
  void updateSelectionStrip(int selectedLevel);

  AttachedDocumentInfo mInfo;
  std::string mUrl;
  std::unique_ptr<Ui::AttachedDocumentWidget> mUi;
  kal::qzDMIApplication* mApplication;
  /// Set while a document is shown; null again if they go first.
  QPointer<AttachedDocumentManager> mManager;
  QPointer<IdCardManager> mIdCardManager;
  MetadataLumerisWidget* mList = nullptr;
  unsigned int mPendingRequestId = 0;
  bool mIsReady = false;
};

} // namespace kv::client
