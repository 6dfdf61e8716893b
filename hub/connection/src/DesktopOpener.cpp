#include <LumerisHubTray/DesktopOpener.h>

#include <qzSystem/qzProcess.h>

#include <QCoreApplication>

#include <cstdlib>
#include <string>

namespace kv {

namespace {

constexpr const char* kOpenerProgram = "xdg-open";

bool startDetached(const std::string& program, const std::string& argument) {
  return !program.empty() &&
         qz::qzProcess::StartDetachedUtf8(program, {argument}, std::string(), false);
}

} // namespace

bool DesktopOpener::Open(const QUrl& url, QString& error) {
  error.clear();
  if (!url.isValid() || url.isEmpty()) {
    error = QCoreApplication::translate("DesktopOpener", "The address to open is not valid");
    return false;
  }
  const std::string argument = url.toEncoded().toStdString();
  if (startDetached(kOpenerProgram, argument)) return true;
  const bool webPage =
      url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
  const char* browser = webPage ? std::getenv("BROWSER") : nullptr;
  if (browser && startDetached(browser, argument)) return true;
  error = webPage ? QCoreApplication::translate(
                        "DesktopOpener",
                        "Neither xdg-open nor the browser named by BROWSER could be started")
                  : QCoreApplication::translate("DesktopOpener", "xdg-open could not be started");
  return false;
}

} // namespace kv
