/*
 * Sorts what a directory walk reports into two caller-supplied vectors, one for files and one for
 * folders. Both entry callbacks go through add, and every callback returns true, so this visitor
 * never asks the walk to end early.
 */
#include "GlobFileAndFolderFunctor.h"

GlobFileAndFolderFunctor::GlobFileAndFolderFunctor(std::vector<std::string>* folders,
                                                   std::vector<std::string>* files, bool fullPaths)
    : mFolders(folders), mFiles(files), mFullPaths(fullPaths) {}

GlobFileAndFolderFunctor::~GlobFileAndFolderFunctor() = default;

bool GlobFileAndFolderFunctor::onEnterFolder(const std::string&) { return true; }

bool GlobFileAndFolderFunctor::onLeaveFolder(const std::string&) { return true; }

bool GlobFileAndFolderFunctor::onFile(const std::string& folder, const std::string& name) {
  add(mFiles, folder, name);
  return true;
}

bool GlobFileAndFolderFunctor::onFolder(const std::string& folder, const std::string& name) {
  add(mFolders, folder, name);
  return true;
}

void GlobFileAndFolderFunctor::add(std::vector<std::string>* list, const std::string& folder,
                                   const std::string& name) const {
  // A null list means that kind of entry is dropped. The lists are only appended to, so entries
  // already there stay.
  if (list) list->push_back(mFullPaths ? qz::qzDirUtils::JoinPath(folder, name) : name);
}
