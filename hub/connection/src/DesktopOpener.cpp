#include <LumerisHubTray/DesktopOpener.h>

#include <qzSystem/qzProcess.h>

#include <QCoreApplication>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace kv {

namespace {

constexpr const char* kOpenerProgram = "xdg-open";

bool startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  return !program.empty() &&
         qz::qzProcess::StartDetachedUtf8(program, arguments, std::string(), false);
}

// BROWSER holds one command line or several separated by ':', tried in
// order; "%s" in a command's arguments stands for the URL, which otherwise
// follows them. The URL stays one argument whatever it holds.
bool startBrowser(const std::string& commands, const std::string& url) {
  std::istringstream entries(commands);
  std::string entry;
  while (std::getline(entries, entry, ':')) {
    if (entry.find_first_not_of(" \t") == std::string::npos) continue;
    std::string program;
    std::vector<std::string> arguments;
    if (!qz::qzProcess::SplitCommandLine(entry, program, arguments)) continue;
    bool placed = false;
    for (std::string& argument : arguments) {
      const std::string::size_type at = argument.find("%s");
      if (at == std::string::npos) continue;
      argument.replace(at, 2, url);
      placed = true;
    }
    if (!placed) arguments.push_back(url);
    if (startDetached(program, arguments)) return true;
  }
  return false;
}

} // namespace

bool DesktopOpener::Open(const QUrl& url, QString& error) {
  error.clear();
  // An absolute URL's text begins with its scheme, a letter: never read as
  // an option by the program that gets it.
  if (!url.isValid() || url.isRelative()) {
    error = QCoreApplication::translate("DesktopOpener",
                                        "The address to open is not a valid absolute URL");
    return false;
  }
  const std::string argument = url.toEncoded().toStdString();
  if (startDetached(kOpenerProgram, {argument})) return true;
  const bool webPage =
      url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
  const char* browser = webPage ? std::getenv("BROWSER") : nullptr;
  if (browser && startBrowser(browser, argument)) return true;
  error = webPage ? QCoreApplication::translate(
                        "DesktopOpener",
                        "Neither xdg-open nor the browser named by BROWSER could be started")
                  : QCoreApplication::translate("DesktopOpener", "xdg-open could not be started");
  return false;
}

} // namespace kv
