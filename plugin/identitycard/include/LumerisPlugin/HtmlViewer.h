#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzGlView/qzResizableDialog.h>

#include <QString>

#include <memory>

namespace Ui {
class HtmlViewer;
}
namespace qz {
class qzMovableObject;
}

namespace kv::client {

/// The frameless, resizable dialog in which a rich-text metadata value is
/// read in full: created without parent, filled with `setContent` and run
/// with `exec()`. Its links open through the metadata links' allow-list
/// (never by the text browser itself). Owns its form and mover. GUI thread
/// only.
class LUMERISPLUGIN_EXPORT HtmlViewer : public qz::qzResizableDialog {
  Q_OBJECT

public:
  explicit HtmlViewer(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ~HtmlViewer() override;

  /// Shows `key` in the header and `html` in the text browser.
  void setContent(const QString& key, const QString& html);

private slots:
  void on_closeButton_clicked();
  void on_quitButton_clicked();

private:
  std::unique_ptr<Ui::HtmlViewer> mForm;
  std::unique_ptr<qz::qzMovableObject> mMover;
};

} // namespace kv::client
