#include <KalViewer/KalViewerVersion.h>
#include <KalViewer/qzScrollInterface.h>

#include <sstream>
#include <string>

namespace qz {

qzScrollInterface::qzScrollInterface(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  mTimer.setSingleShot(true);
  mTimer.setInterval(10);
  connect(&mTimer, &QTimer::timeout, this, &qzScrollInterface::updateNow);
}

qzScrollInterface::~qzScrollInterface() { mTimer.stop(); }

void qzScrollInterface::onScroll(int) {
  mTimer.stop();
  mTimer.start();
}

void qzScrollInterface::updateNow() { scrollUpdate(); }

} // namespace qz

extern "C" const char* Get3DAvaviVersion() {
  static std::string text;
  std::ostringstream stream;
  stream << KalViewer::Version::GetMajor() << "." << KalViewer::Version::GetMinor() << "."
         << KalViewer::Version::GetRevision() << ".0";
  text = stream.str();
  return text.c_str();
}
