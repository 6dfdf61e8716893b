#pragma once

#include <qzFBX/qzFBXExport.h>

#include <fbxsdk/FbxPeripheral.h>

#include <cstdint>
#include <memory>
#include <string>

/// Sizes of an out-of-core store, fixed at its construction.
struct qzFbxPeripheralSettings {
  /// Bytes of every block and block file: a power of two, 4096 or more
  /// (default 1 MiB).
  std::uint32_t blockSize = 1u << 20;
  /// Blocks held in memory at most, 2 or more (default 100).
  std::uint32_t inMemoryLimit = 100;
};

/// The out-of-core store of FBX mesh content: attached to a scene as its
/// peripheral, it takes the content of every mesh that is unloaded, appends
/// it to one growing byte sequence kept in blocks, and gives it back when
/// the mesh is loaded again. At most `inMemoryLimit` blocks stay in memory;
/// the saver thread (qz::qzFBXThreadSaver) writes blocks to files named
/// "file_<n>.dat" in the store's folder, and a block whose file is written
/// may leave memory (least recently used first) and is read back when
/// needed.
///
/// Ownership: the store owns its folder (made at construction, emptied by
/// Reset, removed with everything in it at destruction), so a folder given
/// to it must be dedicated to it; without one it makes a private folder
/// under the temporary folder ("qzFBX", the process id, a random tail). The
/// store must outlive every scene it is attached to.
///
/// Threads: every operation is called by one thread (the one that runs the
/// import or export); the saver thread only takes queued blocks, under the
/// store's mutex. Failures: a block file that cannot be written is logged
/// and leaves its block in memory; when a block must leave memory and no
/// held block is saved or waiting to be, the unload or load that needed the
/// room fails (false) instead of waiting for ever. Content may be unloaded
/// again after loads began: a block that receives bytes is saved again, and
/// the block being written never leaves memory.
class QZFBX_EXPORT qzFbxPeripheral : public FbxPeripheral {
public:
  using Settings = qzFbxPeripheralSettings;

  /// `folderUtf8` empty: a private folder under the temporary folder.
  explicit qzFbxPeripheral(const std::string& folderUtf8, const Settings& settings = Settings());
  ~qzFbxPeripheral() override;

  /// Forgets every content and block and empties the folder; the store can
  /// be used again afterwards.
  void Reset() override;
  /// Appends the content of a mesh (once: a mesh already stored answers
  /// true and writes nothing). False for other objects, or when the content
  /// could not be written.
  bool UnloadContentOf(FbxObject* object) override;
  bool LoadContentOf(FbxObject* object) override;
  /// True for meshes (FbxMesh and its subclasses).
  bool CanUnloadContentOf(FbxObject* object) override;
  /// True for objects whose content the store holds.
  bool CanLoadContentOf(FbxObject* object) override;
  void ObjectAdded(FbxObject* object) override;
  void ObjectRemoved(FbxObject* object) override;

  /// The folder of the block files ("" when no folder could be made).
  const std::string& getFolderUtf8() const;

  /// The store's state and steps, defined inside the library (its stream,
  /// its saver thread and the tests reach it).
  struct tData;

private:
  std::unique_ptr<tData> mData;
};
