#pragma once

#include <qzSystem/qzDirUtils.h>

#include <string>
#include <vector>

/// The visitor behind qzDirUtils::GlobFileAndFolderUtf8: appends files and
/// folders to the caller's lists (not owned, either may be null), as full
/// paths or as bare names.
class GlobFileAndFolderFunctor : public qz::qzDirUtils::FileSystemVisitor {
public:
  GlobFileAndFolderFunctor(std::vector<std::string>* folders, std::vector<std::string>* files,
                           bool fullPaths);
  GlobFileAndFolderFunctor(const GlobFileAndFolderFunctor&) = default;
  GlobFileAndFolderFunctor& operator=(const GlobFileAndFolderFunctor&) = default;
  ~GlobFileAndFolderFunctor() override;

protected:
  bool onEnterFolder(const std::string& folder) override;
  bool onFile(const std::string& folder, const std::string& name) override;
  bool onFolder(const std::string& folder, const std::string& name) override;
  bool onLeaveFolder(const std::string& folder) override;

private:
  void add(std::vector<std::string>* list, const std::string& folder,
           const std::string& name) const;

  std::vector<std::string>* mFolders;
  std::vector<std::string>* mFiles;
  bool mFullPaths;
};
