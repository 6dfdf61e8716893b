/*
 * Presents one attached document as a row with an icon, a name and a button that opens it. A
 * document with a url is ready at once; one without is requested from the manager on a click, and
 * the answer arrives by signal and makes the row ready for the next click. Row objects are
 * refilled for other documents, so setAttachedDocument begins with reset, which cuts the links to
 * the former manager and list. The button's tool tip doubles as the store of the preview:
 * eventFilter displays it and the context menu copies it.
 */
#include <LumerisPlugin/AttachedDocumentWidget.h>

#include "ui_AttachedDocumentWidget.h"

#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRow.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataLinks.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>

#include "AttachedDocumentContent.h"
#include "PluginLog.h"
#include "ResourcelessTextDocument.h"
#include "ToolTipText.h"

#include <AppWidgetKit/PlainText.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QToolTip>
#include <QUrl>

namespace kv::client {

AttachedDocumentWidget::AttachedDocumentWidget(kal::qzDMIApplication* application, QWidget* parent)
    : MetadataIdWidget(parent), mUi(std::make_unique<Ui::AttachedDocumentWidget>()), mApplication(application) {
  mUi->setupUi(this);
  mUi->waitWidget->hide();
  // eventFilter needs this to catch the button's tool tip event before Qt shows the stored preview
  // unprocessed.
  mUi->mPushButtonOpenDocument->installEventFilter(this);
}

AttachedDocumentWidget::~AttachedDocumentWidget() = default;

// The cast is unchecked, so userData must point to a kal::qzDMIApplication. The row is created
// without a parent, and the caller has to give it an owner.
QWidget* AttachedDocumentWidget::WidgetFactory(ServicesInterface*, void* userData) {
  return new AttachedDocumentWidget(static_cast<kal::qzDMIApplication*>(userData));
}

void AttachedDocumentWidget::setIcon(const char* resource) {
  mUi->documentsType->setPixmap(QPixmap(QLatin1String(resource)));
}

// The list may be null, as it is for rows inside a document group; the selection strip then keeps
// its state. rowIndex must be the row's own index in the list, because updateSelectionStrip looks
// the row up by it.
void AttachedDocumentWidget::setAttachedDocument(std::size_t rowIndex, const AttachedDocumentInfo& document,
                                                 MetadataLumerisWidget* list) {
  // Comes first because it drops the old connections. Without it a refilled row would be connected
  // twice and handle one result twice.
  reset();
  mId = rowIndex;
  mInfo = document;
  plaintext::setLabelText(*mUi->mLabelDocumentName, QString::fromStdString(document.name));
  mList = list;
  if (!document.description.empty()) mUi->mLabelDocumentName->setToolTip(plaintext::forAutoFormat(QString::fromStdString(document.description)));
  if (!document.url.empty()) {
    setIcon(":/icons/icons/link.png");
    mIsReady = true;
    mUrl = document.url;
  } else {
    setIcon(":/icons/icons/download_file.png");
  }
  // Looked up on each fill, and either neighbour may be null: without the attached document
  // manager a click requests nothing, without the card manager the strip follows no selection.
  const IdCardRowNeighbours neighbours = IdCardRowNeighbours::Of(mApplication);
  mManager = neighbours.attachedDocuments;
  mIdCardManager = neighbours.manager;
  if (mIdCardManager) {
    // The signal reports later changes, so the current level is applied by hand once.
    updateSelectionStrip(mIdCardManager->getSelectedLevel());
    connect(mIdCardManager, &IdCardManager::selectedLevelChanged, this,
            &AttachedDocumentWidget::onSelectedTreeLevelChanged);
  }
  if (mManager)
    connect(mManager, &AttachedDocumentManager::attachedDocumentRequestDone, this,
            &AttachedDocumentWidget::onAttachedDocumentRequestDone);
}

void AttachedDocumentWidget::reset() {
  mUi->waitWidget->hide();
  mUi->documentsType->show();
  mUi->mLabelDocumentName->setToolTip(QString());
  mUi->mLabelDocumentName->setText(QString());
  // Zero means that no request is running. Forgetting the id also makes a late failure for the
  // former document miss this row.
  mPendingRequestId = 0;
  // mUrl may keep its old value here: it is read while mIsReady is true, and both places that set
  // the flag to true also assign the url.
  mIsReady = false;
  mUi->mPushButtonOpenDocument->setToolTip(QString());
  mInfo = AttachedDocumentInfo();
  // Disconnecting needs the pointers, so it has to happen before they are cleared below.
  if (mManager) disconnect(mManager, nullptr, this, nullptr);
  if (mIdCardManager) disconnect(mIdCardManager, nullptr, this, nullptr);
  mManager = nullptr;
  mIdCardManager = nullptr;
  mList = nullptr;
  MetadataIdWidget::reset();
}

// A row takes its level from its header, the row at mParentIndex. If row 7 has parent 5 and row 5
// has mLevel 2, the strip of row 7 shows while level 2 is selected.
void AttachedDocumentWidget::updateSelectionStrip(int selectedLevel) {
  if (mId == npos || !mList) return;
  const tIdCardRow& row = mList->getRow(mId);
  // A negative parent means there is no header; the cast below would turn it into a huge index.
  if (row.mParentIndex < 0) return;
  const tIdCardRow& header = mList->getRow(static_cast<std::size_t>(row.mParentIndex));
  mUi->selectFrame->setVisible(static_cast<int>(header.mLevel) == selectedLevel);
}

void AttachedDocumentWidget::onSelectedTreeLevelChanged(int pTreeLevelIndex) { updateSelectionStrip(pTreeLevelIndex); }

// Linked to the button by the on_object_signal naming that setupUi resolves, so renaming the slot
// or the button breaks the click. A ready row opens its url; otherwise the click starts a request
// and shows the wait widget until the result arrives.
void AttachedDocumentWidget::on_mPushButtonOpenDocument_clicked() {
  if (mIsReady) {
    // A document delivered without a url has nothing to open, and nothing
    // to warn about either.
    if (mUrl.empty()) return;
    pluginlog::Line(qz::DEBUG) << "open document url " << mUrl;
    metadatalinks::openLink(QString::fromStdString(mUrl));
    return;
  }
  // A further click while a request runs is dropped, so one row has at most one request open.
  if (mPendingRequestId != 0 || !mManager) return;
  mPendingRequestId = mManager->requestAttachedDocument(mInfo);
  mUi->waitWidget->show();
  mUi->documentsType->hide();
}

// Results reach every connected row and are matched by document id. Suppose two rows show the same
// document and one asked with request 5: success updates both, while failure is ignored by the
// other, whose pending id is 0.
void AttachedDocumentWidget::onAttachedDocumentRequestDone(const AttachedDocumentManager::Result& result) {
  if (result.mDocumentId != mInfo.id) return;
  // A delivered document serves every row that shows it; a failure only
  // answers the row that asked, so another row keeps its url or can ask.
  if (result.status == 0 && result.mRequestId != mPendingRequestId) return;
  mUi->waitWidget->hide();
  mUi->documentsType->show();
  mPendingRequestId = 0;
  if (result.status == 0) {
    // A failed or cancelled request leaves the row not ready: the next
    // click asks again, so a passing failure does not lose the document.
    mIsReady = false;
    setIcon(":/icons/icons/download_file.png");
    return;
  }
  mIsReady = true;
  setIcon(":/icons/icons/file.png");
  mUrl = result.mUrl;
  // The tool tip is the sole place where the row keeps the preview. With empty content it stays
  // empty, and eventFilter then leaves the event to the base.
  if (!result.mContent.isEmpty()) mUi->mPushButtonOpenDocument->setToolTip(QString::fromUtf8(result.mContent));
}

// Returning true keeps the button from showing its raw tool tip as well. Other events, and a row
// without preview or manager, go on to the base class.
bool AttachedDocumentWidget::eventFilter(QObject* watched, QEvent* event) {
  QPushButton* button = mUi->mPushButtonOpenDocument;
  if (watched != button || event->type() != QEvent::ToolTip || button->toolTip().isEmpty() || !mManager)
    return MetadataIdWidget::eventFilter(watched, event);
  // The tool tip keeps the preview as it came, for "Copy text"; what is
  // shown loads nothing the document names. Picture previews are our own.
  const QString preview = button->toolTip();
  const int kind = mManager->getDocumentType(mInfo.mimeType).mKind;
  const QString shown = kind == AttachedDocumentManager::DK_Image      ? preview
                        : kind == AttachedDocumentManager::DK_RichText ? tooltiptext::rich(preview)
                                                                       : plaintext::forAutoFormat(preview);
  QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shown, button);
  return true;
}

// The menu exists for ready rows with a manager. The url can be copied for each type, text or
// picture when the type has a preview of that kind.
void AttachedDocumentWidget::contextMenuEvent(QContextMenuEvent* event) {
  bool handled = false;
  if (mIsReady && mManager) {
    const AttachedDocumentManager::tDocumentType& type = mManager->getDocumentType(mInfo.mimeType);
    QMenu menu(this);
    QAction* copyText = nullptr;
    QAction* copyPicture = nullptr;
    if (type.mHasPreview) {
      if (type.mKind == AttachedDocumentManager::DK_Text || type.mKind == AttachedDocumentManager::DK_RichText)
        copyText = menu.addAction(QCoreApplication::translate("AttachedDocumentWidget", "Copy text"));
      else if (type.mKind == AttachedDocumentManager::DK_Image)
        copyPicture = menu.addAction(QCoreApplication::translate("AttachedDocumentWidget", "Copy picture"));
    }
    QAction* copyUrl = menu.addAction(QCoreApplication::translate("AttachedDocumentWidget", "Copy url"));
    // A dismissed menu gives null, and copyText and copyPicture are null when not offered. The
    // branches below therefore test chosen first, or null would match null and a dismissed menu
    // would copy.
    QAction* chosen = menu.exec(event->globalPos());
    QClipboard* clipboard = QApplication::clipboard();
    const QString preview = mUi->mPushButtonOpenDocument->toolTip();
    if (chosen == copyUrl) {
      clipboard->setText(QString::fromStdString(mUrl));
    } else if (chosen && chosen == copyText && type.mKind == AttachedDocumentManager::DK_Text) {
      clipboard->setText(preview);
    } else if (chosen && chosen == copyText) {
      // Stored HTML may name files of this machine: none is read.
      ResourcelessTextDocument document;
      document.setHtml(preview);
      auto* data = new QMimeData();
      data->setData(QStringLiteral("text/html"), document.toHtml().toUtf8());
      data->setData(QString::fromStdString(mInfo.mimeType), preview.toUtf8());
      data->setText(preview);
      // The clipboard takes ownership of data, so it is not deleted here.
      clipboard->setMimeData(data);
    } else if (chosen && chosen == copyPicture) {
      // A url that is not a local file gives an empty path; opening then fails, the image stays
      // null and the clipboard keeps its content.
      QFile file(QUrl(QString::fromStdString(mUrl)).toLocalFile());
      const QImage image = file.open(QIODevice::ReadOnly)
                               ? attacheddocumentcontent::readImage(file, 0, AttachedDocumentManager::cMaxPreviewPixels)
                               : QImage();
      if (!image.isNull()) clipboard->setImage(image);
    }
    // Choosing an action counts as handled even if the picture could not be read.
    handled = chosen != nullptr;
  }
  // The base ignores the event so that the parent may offer its own menu:
  // one whose action this row ran stays accepted, or that menu would
  // follow the row's.
  QWidget::contextMenuEvent(event);
  if (handled) event->accept();
}

} // namespace kv::client
