/*
 * Writes the version as major.minor.revision.0 into one static string, so a returned pointer holds
 * only until the next call.
 */
#include <KalViewer/KalViewerVersion.h>

#include <sstream>
#include <string>

extern "C" const char* Get3DAvaviVersion() {
  static std::string text;
  std::ostringstream stream;
  stream << KalViewer::Version::GetMajor() << "." << KalViewer::Version::GetMinor() << "."
         << KalViewer::Version::GetRevision() << ".0";
  text = stream.str();
  return text.c_str();
}
