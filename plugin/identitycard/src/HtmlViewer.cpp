/*
 * Shows one metadata value as HTML in a frameless dialog, with its key in a label above. The
 * constructor sets up the form, document and links once; setContent replaces key and text and may
 * be called again. Both buttons end the dialog through reject().
 */
#include <LumerisPlugin/HtmlViewer.h>

#include <LumerisPlugin/MetadataLinks.h>

#include "ResourcelessTextDocument.h"
#include "ui_HtmlViewer.h"

#include <AppWidgetKit/PlainText.h>
#include <qzGlView/qzMovableObject.h>

#include <QUrl>

namespace kv::client {

HtmlViewer::HtmlViewer(QWidget* parent, Qt::WindowFlags flags)
    : qz::qzResizableDialog(parent, flags | Qt::FramelessWindowHint), mForm(std::make_unique<Ui::HtmlViewer>()) {
  mForm->setupUi(getCentralWidget());
  // The form's buttons live under the central widget: bind their slots to
  // this dialog.
  QMetaObject::connectSlotsByName(this);
  // setupUi ran on the central widget, so the form's title landed there and is copied to the
  // dialog.
  setWindowTitle(getCentralWidget()->windowTitle());
  setProperty("class", QStringLiteral("defaultBack"));
  setResizableDialog(this);
  // The value's HTML is shown alone: nothing it names is loaded.
  auto* document = new ResourcelessTextDocument(mForm->textBrowser);
  // A new document starts with the application's font, not the browser's.
  document->setDefaultFont(mForm->textBrowser->font());
  mForm->textBrowser->setDocument(document);
  // The link is passed on percent-encoded: a space arrives as %20.
  connect(mForm->textBrowser, &QTextBrowser::anchorClicked, this,
          [](const QUrl& link) { metadatalinks::openLink(link.toString(QUrl::FullyEncoded)); });
  mMover = std::make_unique<qz::qzMovableObject>();
  mMover->setAnchorObject(mForm->headerFrame, this);
  mMover->setExpandOnDlbClick(false);
}

HtmlViewer::~HtmlViewer() = default;

void HtmlViewer::setContent(const QString& key, const QString& html) {
  plaintext::setLabelText(*mForm->metadataKeyLabel, key);
  mForm->textBrowser->setHtml(html);
  adjustSize();
}

void HtmlViewer::on_closeButton_clicked() { reject(); }

void HtmlViewer::on_quitButton_clicked() { reject(); }

} // namespace kv::client
