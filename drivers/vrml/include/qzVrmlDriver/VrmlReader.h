#pragma once

#include <qzVrmlDriver/qzVrmlDriverExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {

class qzMaterialState;
class qzObject;
class qzProgressNotifierInterface;
class qzSpatial;
class VrmlReaderOwner;
class VrmlReaderPrivate;

/// Reads one VRML 97 file (plain text, or gzip-compressed: told apart by
/// the content) into scene objects. Nodes are built while the file is
/// parsed: groups, transforms, level-of-detail nodes, inlines (as unloaded
/// external references), shapes with materials and image textures, boxes,
/// cylinders, spheres and indexed face sets. DEF and USE share or copy what
/// they name; prototypes, routes and scripts are read and dropped.
///
/// Problems go to the owner's addErrorMessage; the load goes on after all
/// but a syntax error or exhausted memory (kind 4), which make it fail with
/// no result. A load cancelled through the notifier fails too.
///
/// One load at a time, on the caller's thread; the owner must outlive the
/// reader. The objects of the last load stay until clearObjects or the next
/// load; the caller takes its own references to those it keeps.
class QZVRMLDRIVER_EXPORT VrmlReader {
public:
  struct tSettings {
    /// Bytes that copies made for DEF/USE sharing may take in one load,
    /// counted over the spatials they make (a DEF'd group that already has
    /// a parent is copied at every USE, so nested USEs multiply quickly;
    /// copies share their geometry's buffers). Past it the load fails with
    /// "memory exhausted". The default keeps such a file to a few hundred
    /// megabytes and about a second.
    std::uint64_t maxCopyBytes = std::uint64_t(256) << 20;
  };

  explicit VrmlReader(VrmlReaderOwner& owner);
  ~VrmlReader();
  VrmlReader(const VrmlReader&) = delete;
  VrmlReader& operator=(const VrmlReader&) = delete;

  const tSettings& getSettings() const;
  void setSettings(const tSettings& settings);

  /// Reads the UTF-8 path. Materials the file does not give fully start
  /// from a clone of defaultMaterial (a freshly built one when null). True
  /// when the file has a "#VRML <version> <encoding>" header and parses whole
  /// (an encoding other than "utf8" prints "Warning, unknown format").
  bool load(const std::string& path, const qzMaterialState* defaultMaterial,
            qzProgressNotifierInterface* progress);
  /// The top-level objects of the last successful load, in file order:
  /// spatials, and top-level materials, texture states and arrays.
  const std::vector<qzPointer<qzObject>>& getObjects() const;
  /// Counts a copy of spatial (and of everything below it) that the caller
  /// makes from the last load's objects against that load's copy budget,
  /// which the reader's own copies spent from; false once it is passed.
  bool spendCopyBudget(const qzSpatial& spatial);
  void clearObjects();
  /// Closes the input and frees everything a parse holds; done by load
  /// before and after it reads.
  void reset();

private:
  std::unique_ptr<VrmlReaderPrivate> mPrivate;
};

} // namespace qz
