/*
 * Indexes the files met during a directory walk under a key computed from each file name. The
 * callbacks share mFileCount: onFile raises it, and all four return whether it is still within the
 * limit, so a walk that goes on after a refusal is refused again at the next callback.
 */
#include "XRefResolverFileSystemVisitor.h"

using qz::qzXRefResolverSearchPath;

XRefResolverFileSystemVisitor::XRefResolverFileSystemVisitor(
    const std::string* searchFolder, std::uint64_t fileLimit,
    qzXRefResolverSearchPath::tFileIndex* index)
    : mSearchFolder(searchFolder), mFileLimit(fileLimit), mFileIndex(index) {}

bool XRefResolverFileSystemVisitor::onEnterFolder(const std::string&) { return withinLimit(); }

bool XRefResolverFileSystemVisitor::onFolder(const std::string&, const std::string&) {
  return withinLimit();
}

bool XRefResolverFileSystemVisitor::onLeaveFolder(const std::string&) { return withinLimit(); }

bool XRefResolverFileSystemVisitor::onFile(const std::string& folder, const std::string& name) {
  const std::string diskPath = qz::qzDirUtils::JoinPath(folder, name);
  // Cleaning keeps the length, so the search folder's length cuts the
  // cleaned path at the root as spelled on disk.
  const std::string cleaned = qzXRefResolverSearchPath::CleanFilePath(diskPath);
  // Nothing is left below the root to index, so the entry is passed over uncounted. The test also
  // keeps substr from starting past the end.
  if (cleaned.size() <= mSearchFolder->size()) return true;
  std::string relativeFolder;
  std::string fileName;
  qzXRefResolverSearchPath::SplitFullFilePath(cleaned.substr(mSearchFolder->size()), relativeFolder,
                                              fileName);
  qzXRefResolverSearchPath::tIndexEntry entry;
  entry.mFileName = fileName;
  // Reversed character by character, "src/lib" becomes "bil/crs", so folders with the same ending
  // share a prefix.
  entry.mReversedFolder.assign(relativeFolder.rbegin(), relativeFolder.rend());
  entry.mDiskPath = diskPath;
  (*mFileIndex)[qzXRefResolverSearchPath::ComputeFileIndex(fileName)].push_back(std::move(entry));
  // Counting follows storing: with a limit of 2, the third file is still indexed before the walk
  // is told to stop.
  ++mFileCount;
  return withinLimit();
}
