#pragma once

// Private settings folders for one test: the user's configuration, data
// and cache folders point into a temporary folder while it lives.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace kalviewertest {

class TestFolders {
public:
  TestFolders() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const char* old = std::getenv(name);
      mSaved.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
      ::setenv(name, (mRoot.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit().constData(), 1);
    }
  }
  ~TestFolders() {
    for (const Saved& saved : mSaved) {
      if (saved.set) ::setenv(saved.name, saved.value.c_str(), 1);
      else ::unsetenv(saved.name);
    }
  }
  QString path(const QString& relative) const { return mRoot.filePath(relative); }
  QString settingsFile() const { return path(QStringLiteral("XDG_CONFIG_HOME/3DAvaviLumerisX64/Settings.ini")); }

private:
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  QTemporaryDir mRoot;
  std::vector<Saved> mSaved;
};

} // namespace kalviewertest
