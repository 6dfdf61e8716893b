#include <qzSystem/qzIniFile.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzFileReplace.h>
#include <qzSystem/qzStringUtils.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include "qzCNumberParse.h"
#include "qzCSpace.h"
#include "qzFdIo.h"
#include "qzFileRewrite.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>

namespace qz {

namespace {

using Map = qzVariant::qzVariantMapImpl;

void logWarning(const std::string& message) {
  qzLogObject(WARNING, nullptr, qzLog::editPtr()) << message;
}

// One pass from the left, so that an escaped backslash is never read again as
// the start of another escape: what the writer escapes comes back unchanged.
std::string unescapeValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      switch (text[i + 1]) {
      case '"':
        out += '"';
        ++i;
        continue;
      case 't':
        out += '\t';
        ++i;
        continue;
      case 'r':
        out += '\r';
        ++i;
        continue;
      case 'n':
        out += '\n';
        ++i;
        continue;
      case '\\':
        out += '\\';
        ++i;
        continue;
      default:
        break;
      }
    }
    out += c;
  }
  return out;
}

std::string escapeValue(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    case '"':
      out += "\\\"";
      break;
    default:
      out += c;
      break;
    }
  }
  return out;
}

// The type rules for a value written without quotes.
qzVariant typeBareValue(const std::string& text) {
  std::string lowered = text;
  qzStringUtils::toLower(lowered);
  if (lowered == "true") return qzVariant(true);
  if (lowered == "false") return qzVariant(false);
  if (!text.empty()) {
    std::int64_t integer = 0;
    if (impl::ParseWholeInt64(text, integer)) return qzVariant(integer);
    double real = 0.0;
    if (impl::ParseWholeDouble(text, real)) return qzVariant(real);
  }
  return qzVariant(text);
}

std::string lineMessage(const char* what, std::int64_t lineNumber, const std::string& line) {
  return std::string(what) + std::to_string(lineNumber) + ") " + line + " in Ini file";
}

// True when storing at path would overwrite or reshape what map holds: the
// path itself is set, or a value that is not a map lies on its way.
bool pathIsTaken(const Map& map, const std::string& path) {
  const Map* level = &map;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string key = path.substr(start, slash == std::string::npos ? slash : slash - start);
    const auto found = level->find(key);
    if (found == level->end()) return false;
    if (slash == std::string::npos || found->second.getType() != qzVariant::MAP) return true;
    level = &found->second.getMap();
    start = slash + 1;
  }
}

// Calls visit with the '/' path and value of every leaf below map. Lists are
// leaves here: an INI file has no form for them.
void forEachLeaf(const Map& map, const std::string& prefix,
                 const std::function<bool(const std::string&, const qzVariant&)>& visit, bool& ok) {
  for (const auto& [key, value] : map) {
    if (!ok) return;
    if (value.getType() == qzVariant::MAP) {
      forEachLeaf(value.getMap(), prefix + key + "/", visit, ok);
    } else {
      ok = visit(prefix + key, value);
    }
  }
}

void overlayLeaves(const Map& source, Map& target) {
  bool ok = true;
  forEachLeaf(
      source, std::string(),
      [&target](const std::string& path, const qzVariant& value) {
        target.editValuePath(path.c_str(), qzVariant(), '/') = value;
        return true;
      },
      ok);
}

// A key whose line would read back differently: split at '=', trimmed, taken
// for a comment or a section, or cut at a line break.
bool keyReadsBack(const std::string& key) {
  if (key.empty() || impl::IsCSpace(key.front()) || impl::IsCSpace(key.back())) return false;
  if (key.front() == ';' || key.front() == '[') return false;
  return key.find_first_of("=\r\n") == std::string::npos;
}

bool appendEntryLine(const std::string& key, const qzVariant& value, std::string& out) {
  if (!keyReadsBack(key)) {
    logWarning("saveVariantToIni invalid key (" + key + ")");
    return false;
  }
  std::string text;
  switch (value.getType()) {
  case qzVariant::INTEGER:
  case qzVariant::REAL:
  case qzVariant::BOOL:
    text = value.toString();
    break;
  case qzVariant::STRING: {
    const std::string& raw = value.getString();
    text = escapeValue(raw);
    // Quoted: texts holding a quote, texts that would otherwise read back as
    // another type or lose blanks at their ends, and ',' or ';', which other
    // INI readers take for a list separator or a comment.
    const bool quote =
        raw.find_first_of("\",;") != std::string::npos ||
        (!text.empty() && (impl::IsCSpace(text.front()) || impl::IsCSpace(text.back()))) ||
        typeBareValue(raw).getType() != qzVariant::STRING;
    if (quote) text = "\"" + text + "\"";
    break;
  }
  default:
    logWarning("saveVariantToIni unsupported variant type (" +
               std::to_string(static_cast<int>(value.getType())) + ") for key " + key);
    return false;
  }
  out += key;
  out += '=';
  out += text;
  out += '\n';
  return true;
}

bool appendLeafLines(const Map& map, std::string& out) {
  bool ok = true;
  forEachLeaf(
      map, std::string(),
      [&out](const std::string& key, const qzVariant& value) {
        return appendEntryLine(key, value, out);
      },
      ok);
  return ok;
}

bool renderIni(const Map& map, std::string& out) {
  out = "[General]\n";
  for (const auto& [key, value] : map) {
    if (value.getType() != qzVariant::MAP) {
      if (!appendEntryLine(key, value, out)) return false;
    } else if (key == "General") {
      if (!appendLeafLines(value.getMap(), out)) return false;
    }
  }
  for (const auto& [key, value] : map) {
    if (value.getType() != qzVariant::MAP || key == "General") continue;
    if (key.find_first_of("\r\n") != std::string::npos) {
      logWarning("saveVariantToIni invalid key (" + key + ")");
      return false;
    }
    out += "\n[" + key + "]\n";
    if (!appendLeafLines(value.getMap(), out)) return false;
  }
  return true;
}

bool writeAll(int fd, const std::string& bytes) {
  return impl::WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
}

// Rewrites the file where it is, for a file that cannot be replaced: only
// in the way that leaves the old text whole when the disk runs out of room.
bool rewriteInPlace(const std::string& target, const std::string& bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool written = impl::RewriteInPlace(
      fd, static_cast<off_t>(bytes.size()), [&bytes](int out, off_t from, off_t to) {
        return impl::WriteAllAt(out, bytes.data() + from, static_cast<std::size_t>(to - from), from);
      });
  return ::close(fd) == 0 && written;
}

// Writes bytes to a new file beside path and renames it over path, so that
// readers see the old or the new file whole and a failure leaves the old one.
// A symbolic link at path stays and its target is replaced; the new file
// takes the old one's mode and, where the writer may give it, its owner.
// When the folder takes no new file but the file itself is writable (a
// settings file an administrator opened to its users), it is rewritten in
// place: the only way such a file can be saved. A device or a pipe is
// written into, as opening it for output would, and never replaced.
bool replaceFileContent(const std::string& path, const std::string& bytes) {
  std::string target = path;
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      ::free(resolved);
    }
  }
  const bool existed = ::stat(target.c_str(), &info) == 0;
  const mode_t mode = existed ? (info.st_mode & 07777) : qzFileReplace::NewFileMode();
  // Renaming over a file needs only the folder's permission; a file that its
  // mode or its owner keeps from the writer stays as it is, as it would where
  // saving means opening it for output (which fails silently too).
  if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  if (existed && !S_ISREG(info.st_mode)) {
    // Without a reader a pipe refuses at once instead of blocking the save.
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = impl::WriteAll(fd, bytes.data(), bytes.size());
    return ::close(fd) == 0 && written;
  }
  const bool replaced = qzFileReplace::ReplaceBesideUtf8(target, [&](int fd) {
    if (existed && (info.st_uid != ::geteuid() || info.st_gid != ::getegid()))
      (void)::fchown(fd, info.st_uid, info.st_gid); // allowed to root only; else the writer owns it
    return ::fchmod(fd, mode) == 0 && writeAll(fd, bytes);
  });
  if (replaced) return true;
  // A folder that takes no new file, or a sticky folder (such as /tmp) where
  // only a file's owner may replace it: a file that is writable to the
  // writer is rewritten in place there, as opening it for output would.
  return existed && (errno == EACCES || errno == EPERM) && rewriteInPlace(target, bytes);
}

} // namespace

bool LoadIniFile(const std::string& pathUtf8, Map& map) {
  // Paths are UTF-8 on this platform, which is also the local code page. A
  // folder opens as a stream here, only to fail at the first read: it counts
  // as a file that cannot be opened, not as an empty one.
  if (qzDirUtils::DirExistsUtf8(pathUtf8)) return false;
  std::ifstream in(pathUtf8, std::ios::binary);
  if (!in.is_open()) return false;

  std::string prefix;
  std::string line;
  for (std::int64_t lineNumber = 0; std::getline(in, line); ++lineNumber) {
    qzStringUtils::rtrim(qzStringUtils::ltrim(line));
    if (line.empty() || line.front() == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      const std::string name = line.substr(1, line.size() - 2);
      prefix = name == "General" ? std::string() : name + "/";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      logWarning(lineMessage("Invalid line (", lineNumber, line));
      continue;
    }
    std::string key = line.substr(0, equals);
    qzStringUtils::trim(key);
    if (key.empty()) {
      logWarning(lineMessage("Invalid key at line (", lineNumber, line));
      continue;
    }
    std::string text = line.substr(equals + 1);
    qzStringUtils::trim(text);
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (quoted) text = text.substr(1, text.size() - 2);
    // Quotes mark text: a quoted "123" or "true" stays a STRING.
    const qzVariant value =
        quoted ? qzVariant(unescapeValue(text)) : typeBareValue(unescapeValue(text));

    const std::string path = prefix + key;
    if (pathIsTaken(map, path)) {
      logWarning(lineMessage("Duplicated key at line (", lineNumber, line));
      continue;
    }
    map.editValuePath(path.c_str(), value, '/');
  }
  return true;
}

bool SaveIniFile(const std::string& pathUtf8, const Map& map, bool merge) {
  Map merged;
  const Map* toWrite = &map;
  if (merge && qzDirUtils::FileExistsUtf8(pathUtf8)) {
    Map existing;
    if (!LoadIniFile(pathUtf8, existing)) {
      logWarning("Fail to load " + pathUtf8);
      return false;
    }
    overlayLeaves(existing, merged);
    overlayLeaves(map, merged);
    toWrite = &merged;
  }
  // The whole text is made, and so every key and value checked, before the
  // file is touched.
  std::string text;
  if (!renderIni(*toWrite, text)) return false;
  return replaceFileContent(pathUtf8, text);
}

} // namespace qz
