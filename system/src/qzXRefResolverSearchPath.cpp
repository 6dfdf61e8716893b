#include "XRefResolverFileSystemVisitor.h"
#include "qzForwardSlashes.h"

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzXRefResolverSearchPath.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace qz {

namespace {

void logLine(qzLogType type, const std::string& text) {
  qzLogObject(type, nullptr, qzLog::editPtr(), nullptr) << text;
}

std::string tooManyFiles(std::uint64_t maxFiles, const std::string& searchFolder) {
  return "qzXRefResolverSearchPath too many files (more than " +
         qzStringUtils::fromUInt64(maxFiles) + ") in '" + searchFolder + "'";
}

bool isVersionedKind(const std::string& key) {
  return qzStringUtils::StartsWith(key, "prt") || qzStringUtils::StartsWith(key, "asm") ||
         qzStringUtils::StartsWith(key, "neu");
}

// The version number that follows a key's prefix, read as C's atoi reads
// (leading blanks, a sign, digits), but without atoi's undefined overflow.
int versionNumber(const char* text) {
  const long value = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// How much of the reversed reference folder R the reversed file folder F
// shares, counted in characters up to the last shared "/", or wholly when
// one of them is used up at a folder boundary.
std::size_t folderScore(const std::string& F, const std::string& R) {
  std::size_t score = 0;
  std::size_t i = 0;
  for (; i < F.size() && i < R.size() && F[i] == R[i]; ++i)
    if (F[i] == '/') score = i;
  if (i == F.size()) {
    if (i == R.size() || R[i] == '/') score = F.size();
  } else if (i == R.size()) {
    score = R.size();
  }
  return score;
}

} // namespace

qzXRefResolverSearchPath::qzXRefResolverSearchPath() = default;
qzXRefResolverSearchPath::qzXRefResolverSearchPath(const qzXRefResolverSearchPath&) = default;
qzXRefResolverSearchPath&
qzXRefResolverSearchPath::operator=(const qzXRefResolverSearchPath&) = default;
qzXRefResolverSearchPath::~qzXRefResolverSearchPath() = default;

bool qzXRefResolverSearchPath::operator==(const qzXRefResolverSearchPath& other) const {
  return mSearchFolder == other.mSearchFolder && mFileIndex == other.mFileIndex;
}

std::string qzXRefResolverSearchPath::CleanFilePath(const std::string& path) {
  std::string cleaned = impl::ForwardSlashes(path);
  qzStringUtils::toLower(cleaned);
  return cleaned;
}

std::string qzXRefResolverSearchPath::ComputeFileIndex(const std::string& fileName) {
  const std::string name = CleanFilePath(fileName);
  const std::size_t first = name.find('.');
  if (first == std::string::npos) return name;
  const std::size_t second = name.find('.', first + 1);
  const std::string base = name.substr(0, first);
  if (second == std::string::npos) return name.substr(first + 1) + "." + base;
  return name.substr(first + 1, second - first - 1) + "." + base + "." + name.substr(second + 1);
}

void qzXRefResolverSearchPath::SplitFullFilePath(const std::string& path, std::string& folder,
                                                 std::string& file) {
  const std::size_t slash = path.rfind('/');
  std::string before = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string after = slash == std::string::npos ? path : path.substr(slash + 1);
  folder = std::move(before);
  file = std::move(after);
}

void qzXRefResolverSearchPath::setPath(const std::string& root) {
  if (root.empty()) {
    mOriginalRootPath.clear();
    mCleanedRootPath.clear();
    mSearchFolder.clear();
    return;
  }
  mOriginalRootPath = root;
  mCleanedRootPath = CleanFilePath(root);
  mSearchFolder = mCleanedRootPath + "/";
}

void qzXRefResolverSearchPath::clearSearchPath() {
  mFileIndex.clear();
  setPath(std::string());
  mInitialized = false;
}

bool qzXRefResolverSearchPath::initializeSearchPath(
    const std::string& root, const std::vector<const qzXRefResolverSearchPath*>& ancestors,
    std::uint64_t maxFiles) {
  clearSearchPath();
  if (root.empty()) return false;
  setPath(root);

  const qzXRefResolverSearchPath* ancestor = nullptr;
  for (const qzXRefResolverSearchPath* candidate : ancestors) {
    if (!candidate || !candidate->mInitialized ||
        !qzStringUtils::StartsWith(mSearchFolder, candidate->mSearchFolder))
      continue;
    if (!ancestor || candidate->mSearchFolder.size() > ancestor->mSearchFolder.size())
      ancestor = candidate;
  }
  if (ancestor) {
    if (initializeSearchPathFromAnAncestor(*ancestor, maxFiles)) {
      mInitialized = true;
      return true;
    }
    logLine(WARNING, "Fail to initialize search path '" + mOriginalRootPath + "' from '" +
                         ancestor->mOriginalRootPath + "', try the default method ");
  }
  // The failed attempt may have left part of the ancestor's index behind;
  // the walk starts from an empty one.
  mFileIndex.clear();
  setPath(root);
  return initializeSearchPath(maxFiles);
}

bool qzXRefResolverSearchPath::initializeSearchPath(std::uint64_t maxFiles) {
  XRefResolverFileSystemVisitor visitor(&mSearchFolder, maxFiles, &mFileIndex);
  // The walk goes through the root as given: the cleaned (lower-case)
  // folder may not exist on a file system that tells case apart.
  if (visitor.visit(mOriginalRootPath + "/", true, nullptr)) {
    mInitialized = true;
    return true;
  }
  if (visitor.getFileCount() <= maxFiles)
    logLine(CRITICAL, "Error while indexing content of '" + mSearchFolder + "'");
  else
    logLine(CRITICAL, tooManyFiles(maxFiles, mSearchFolder));
  return false;
}

bool qzXRefResolverSearchPath::initializeSearchPathFromAnAncestor(
    const qzXRefResolverSearchPath& ancestor, std::uint64_t maxFiles) {
  if (!qzStringUtils::StartsWith(mSearchFolder, ancestor.mSearchFolder)) return false;

  // The folder below the ancestor's as the walk would meet it: empty and "."
  // elements (a trailing or doubled separator) name no folder of their own.
  // A ".." leads elsewhere, which only the disk can tell.
  std::string relative;
  for (const std::string& element :
       qzStringUtils::Split(mSearchFolder.substr(ancestor.mSearchFolder.size()), '/', true)) {
    if (element == ".") continue;
    if (element == "..") return false;
    relative += relative.empty() ? element : "/" + element;
  }

  if (relative.empty()) {
    mFileIndex = ancestor.mFileIndex;
    std::uint64_t total = 0;
    for (const auto& [key, entries] : mFileIndex) total += entries.size();
    if (total > maxFiles) {
      logLine(CRITICAL, tooManyFiles(maxFiles, mSearchFolder));
      return false;
    }
    return true;
  }

  // This root lies below the ancestor's: keep the entries whose reversed
  // folder ends with this root's reversed relative folder S, at a folder
  // boundary, and cut S off.
  const std::string S(relative.rbegin(), relative.rend());
  const std::size_t c = S.size();
  std::uint64_t count = 0;
  for (const auto& [key, entries] : ancestor.mFileIndex) {
    tEntryList kept;
    for (const tIndexEntry& entry : entries) {
      const std::string& F = entry.mReversedFolder;
      if (F.size() < c || F.compare(F.size() - c, c, S) != 0) continue;
      if (F.size() != c && F[F.size() - c - 1] != '/') continue;
      tIndexEntry derived = entry;
      derived.mReversedFolder = F.substr(0, F.size() == c ? 0 : F.size() - c - 1);
      kept.push_back(std::move(derived));
      if (++count > maxFiles) {
        logLine(CRITICAL, tooManyFiles(maxFiles, mSearchFolder));
        return false;
      }
    }
    if (!kept.empty()) mFileIndex[key] = std::move(kept);
  }
  return true;
}

qzXRefResolverSearchPath::tMatchResult
qzXRefResolverSearchPath::resolveXRef(const std::string& reference) const {
  if (!mInitialized) return tMatchResult(NOT_INITIALIZED);
  std::string folder;
  std::string fileName;
  SplitFullFilePath(CleanFilePath(reference), folder, fileName);
  const std::string R(folder.rbegin(), folder.rend());
  const std::string K = ComputeFileIndex(fileName);

  const tEntryList* candidates = nullptr;
  const auto exact = mFileIndex.find(K);
  if (exact != mFileIndex.end()) {
    candidates = &exact->second;
  } else if (isVersionedKind(K)) {
    // Every key that begins with K sorts at or after K, and before the
    // first key whose first len(K) bytes sort after K.
    int best = 0;
    for (auto it = mFileIndex.lower_bound(K); it != mFileIndex.end(); ++it) {
      const std::string& key = it->first;
      if (std::strncmp(key.c_str(), K.c_str(), K.size()) > 0) break;
      if (!qzStringUtils::StartsWith(key, K)) continue;
      const int number = versionNumber(key.c_str() + std::min(key.size(), K.size() + 1));
      if (!candidates || number > best) {
        best = number;
        candidates = &it->second;
      }
    }
  }
  if (!candidates) return tMatchResult(NO_MATCH);

  tMatchResult result;
  bool chosen = false;
  for (const tIndexEntry& entry : *candidates) {
    const std::size_t score = folderScore(entry.mReversedFolder, R);
    if (chosen && score <= result.mMatchedLength) continue;
    chosen = true;
    result.mType = score == entry.mReversedFolder.size() ? FULL_MATCH : PARTIAL_MATCH;
    result.mMatchedLength = score;
    result.mPath = entry.mDiskPath;
    if (result.mType == FULL_MATCH) break;
  }
  return result;
}

} // namespace qz
