#include <Screenshot/ScreenshotUserDialogs.h>

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("3DAvaviScreenshot/main", text); }

} // namespace

ScreenshotUserDialogs::~ScreenshotUserDialogs() = default;

QString ScreenshotUserDialogs::askJobFile() {
  // The plug-in runs the program in its own folder; the dialog opens there
  // whatever folder it was started from.
  return QFileDialog::getOpenFileName(nullptr, tr("Select .conv file"), QCoreApplication::applicationDirPath(),
                                      tr("conv (*.conv)"));
}

void ScreenshotUserDialogs::confirmSaved() {
  QMessageBox::information(nullptr, tr("3DAvavi - Screenshot saved"), tr("Your screenshot has been successfully saved"),
                           QMessageBox::Ok);
}
