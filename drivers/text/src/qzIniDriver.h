#pragma once

#include <qzSceneGraph/qzCoreIniDriver.h>

#include <string>

namespace qz {

/// INI files ("ini" and "fx") in Qt's settings syntax, read into and written
/// from a map group -> (key -> value), UTF-8 throughout. Only top-level
/// groups and their direct keys belong to the map: keys outside any group
/// and nested groups are not read. Duplicates met while reading are
/// reported on the standard output. Stateless: any thread; several threads
/// or processes writing one file are not coordinated.
class qzIniDriver : public qzCoreIniDriver {
public:
  qzIniDriver();
  ~qzIniDriver() override;

  /// 2 for "ini" and "fx", else 0.
  HandleRequestResult canLoad(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;
  HandleRequestResult canSave(const std::string& extension,
                              const qzVariant::qzVariantMapImpl& options) const override;

  /// Adds the file's groups to sections. Groups already present stay as
  /// they are (a duplicate line, the file's group skipped); a group in which
  /// two keys coincide is dropped. A missing or unreadable file adds
  /// nothing; always true.
  bool readIniFile(tSections& sections, const std::string& path) const override;
  /// Replaces the file's content by sections. The file is replaced whole
  /// once the new content is written, so a failed write keeps the old file
  /// and answers false; its mode, its links and (where the writer may give
  /// it) its owner stay.
  bool saveIniFile(const tSections& sections, const std::string& path) const override;
};

} // namespace qz
