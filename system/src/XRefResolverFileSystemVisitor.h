#pragma once

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzXRefResolverSearchPath.h>

#include <cstdint>
#include <string>

/// Fills a search path's index while its tree is walked. Stops the walk at
/// the first file beyond the limit.
class XRefResolverFileSystemVisitor : public qz::qzDirUtils::FileSystemVisitor {
public:
  /// searchFolder and index belong to the search path and must outlive the
  /// walk; the walk's root must be searchFolder as spelled on disk.
  XRefResolverFileSystemVisitor(const std::string* searchFolder, std::uint64_t fileLimit,
                                qz::qzXRefResolverSearchPath::tFileIndex* index);

  std::uint64_t getFileCount() const { return mFileCount; }

protected:
  bool onEnterFolder(const std::string& folder) override;
  bool onFile(const std::string& folder, const std::string& name) override;
  bool onFolder(const std::string& folder, const std::string& name) override;
  bool onLeaveFolder(const std::string& folder) override;

private:
  bool withinLimit() const { return mFileCount <= mFileLimit; }

  const std::string* mSearchFolder;
  std::uint64_t mFileLimit;
  qz::qzXRefResolverSearchPath::tFileIndex* mFileIndex;
  std::uint64_t mFileCount = 0;
};
