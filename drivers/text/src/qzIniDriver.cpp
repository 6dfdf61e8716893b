#include "qzIniDriver.h"

#include "IniWrittenValues.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>

namespace qz {

namespace {

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), int(text.size()));
}

std::string toUtf8(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), std::size_t(utf8.size()));
}

// Qt reads an unquoted value with commas ("a, b") as a list, whose
// QVariant::toString is empty: such a value is the text as the file has
// it, or, where that holds escapes, its items joined again.
std::string valueText(const QVariant& value, const std::string& path, std::optional<IniWrittenValues>& written,
                      const QString& group, const QString& key) {
  if (value.type() != QVariant::StringList) return toUtf8(value.toString());
  if (!written) written.emplace(path);
  if (std::optional<std::string> text = written->plainText(group, key)) return *std::move(text);
  return toUtf8(value.toStringList().join(QStringLiteral(", ")));
}

qzIniDriver::HandleRequestResult answer(const std::string& extension) {
  return extension == "ini" || extension == "fx" ? qzIniDriver::PREFERRED_HANDLER
                                                 : qzIniDriver::CANNOT_HANDLE;
}

void openUtf8(QSettings& settings) { settings.setIniCodec("UTF-8"); }

// Every key of the settings (group/key) with its value.
using tSnapshot = QMap<QString, QVariant>;
tSnapshot snapshot(const QSettings& settings) {
  tSnapshot keys;
  for (const QString& key : settings.allKeys()) keys.insert(key, settings.value(key));
  return keys;
}

std::int64_t modifiedMs(const struct stat& status) {
  return std::int64_t(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
}

// Puts bytes in place of the file at path, whole or not at all: the old
// file stays until the new one is written and on disk. The new file keeps
// the old one's mode and links (QSaveFile's way) and its owner where the
// writer may give it.
bool replaceFile(const QString& path, const QByteArray& bytes) {
  const QByteArray native = QFile::encodeName(path);
  struct stat before {};
  const bool existed = ::stat(native.constData(), &before) == 0;
  if (existed && !S_ISREG(before.st_mode)) {
    // A device or a pipe cannot be replaced by renaming a new file over it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (existed && (before.st_uid != ::geteuid() || before.st_gid != ::getegid()))
    (void)::fchown(file.handle(), before.st_uid, before.st_gid); // where the rights allow
  // The flush and the sync are checked here: the commit ignores both.
  if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0 ||
      !file.commit())
    return false;
  // Qt trusts a file it has read while its size and time stay the same, and
  // it may have read any earlier content of this file: every save moves the
  // time on, even within one tick of the file clock.
  struct stat after {};
  if (existed && ::stat(native.constData(), &after) == 0 &&
      modifiedMs(after) <= modifiedMs(before)) {
    const std::int64_t later = modifiedMs(before) + 1;
    const timespec times[2] = {{0, UTIME_OMIT},
                               {time_t(later / 1000), long(later % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, native.constData(), times, 0);
  }
  return true;
}

} // namespace

qzIniDriver::qzIniDriver() = default;
qzIniDriver::~qzIniDriver() = default;

qzIniDriver::HandleRequestResult qzIniDriver::canLoad(const std::string& extension,
                                                      const qzVariant::qzVariantMapImpl&) const {
  return answer(extension);
}

qzIniDriver::HandleRequestResult qzIniDriver::canSave(const std::string& extension,
                                                      const qzVariant::qzVariantMapImpl&) const {
  return answer(extension);
}

bool qzIniDriver::readIniFile(tSections& sections, const std::string& path) const {
  QSettings settings(fromUtf8(path), QSettings::IniFormat);
  openUtf8(settings);
  const QStringList groups = settings.childGroups();
  std::optional<IniWrittenValues> written;
  for (const QString& group : groups) {
    settings.beginGroup(group);
    const std::string name = toUtf8(group);
    const auto [entry, inserted] = sections.emplace(name, std::map<std::string, std::string>());
    if (!inserted) {
      std::cout << "Error when reading ini file (duplicate found) " << path << "[" << name << "]\n";
      settings.endGroup();
      continue;
    }
    std::map<std::string, std::string>& keys = entry->second;
    const QStringList childKeys = settings.childKeys();
    for (const QString& childKey : childKeys) {
      const std::string key = toUtf8(childKey);
      if (!keys.emplace(key, valueText(settings.value(childKey), path, written, group, childKey)).second) {
        std::cout << "Error when reading ini file (duplicate found) " << path << "[" << name << "] "
                  << key << "\n";
        sections.erase(entry);
        break;
      }
    }
    settings.endGroup();
  }
  return true;
}

bool qzIniDriver::saveIniFile(const tSections& sections, const std::string& path) const {
  // Qt writes the content into a draft of ours, which is read back from disk
  // before anything replaces the old file: Qt's save commits a file whose
  // final flush was cut short (a full disk) and reports success.
  const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/qzIniDriver.XXXXXX"));
  if (!folder.isValid()) return false;
  const QString draft = folder.filePath(QStringLiteral("draft.ini"));
  // Made beforehand: Qt writes no file for an empty map.
  if (!QFile(draft).open(QIODevice::WriteOnly)) return false;
  tSnapshot written;
  {
    QSettings settings(draft, QSettings::IniFormat);
    openUtf8(settings);
    for (const auto& [group, keys] : sections) {
      settings.beginGroup(fromUtf8(group));
      for (const auto& [key, value] : keys)
        settings.setValue(fromUtf8(key), QVariant(fromUtf8(value)));
      settings.endGroup();
    }
    settings.sync();
    if (settings.status() != QSettings::NoError) return false;
    written = snapshot(settings);
  }
  // Read under a name Qt has not seen: it would answer from its cache of the
  // file it just wrote.
  const QString proof = folder.filePath(QStringLiteral("proof.ini"));
  if (!QFile::rename(draft, proof)) return false;
  {
    QSettings settings(proof, QSettings::IniFormat);
    openUtf8(settings);
    if (settings.status() != QSettings::NoError || snapshot(settings) != written) return false;
  }
  QFile checked(proof);
  if (!checked.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = checked.readAll();
  if (checked.error() != QFileDevice::NoError) return false;
  return replaceFile(fromUtf8(path), bytes);
}

} // namespace qz
