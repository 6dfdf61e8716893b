#pragma once

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzSceneGraphExport.h>
#include <qzSceneGraph/qzStreamKeyMap.h>
#include <qzSceneGraph/qzStreamLinkStore.h>
#include <qzSceneGraph/qzStreamObjectList.h>
#include <qzSceneGraph/qzStreamValueTraits.h>
#include <qzSceneGraph/qzStreamVersion.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include <xmmintrin.h>

namespace qz {

class qzDataStreamLoader;
class qzImage;
class qzProgressNotifierInterface;
class qzRttiCustomInformation;
class qzRttiInterface;
class qzRtti;

/// Writes a graph of scene objects into one binary buffer and reads it back.
///
/// Record of one object, all integers little-endian: the stream string
/// "Top Level" before each object of the top-level list; the type name as a
/// stream string (unsigned 32-bit length, then the bytes); from version 6.0
/// the record size (the object's GetDiskUsed, from the type name to the end of
/// the record); the key (the object's address when saved, 8 bytes); the
/// fields, root class first. A reference to another object is its key; 0 is
/// no object. Records follow one another in depth-first, first-visit order,
/// each object once and before the objects it refers to.
///
/// Reading is bounded: every typed read checks what is left, and counts read
/// from the stream are checked (checkRemaining) before anything is allocated.
/// A short or damaged read sets the stream error (isStreamError), logs a
/// WARNING "qzstream" line with the type and the offset (once per load), and
/// leaves the value zero or empty; later reads fail at once. Load then fails
/// and deletes every loaded object that nothing holds.
///
/// Ownership: the stream holds one reference on each top-level object; it
/// owns its links, its object map and the custom information records of one
/// save or load; registered stream loaders, the notifier and the buffer given
/// to Load are not owned. Used by one thread.
class QZSCENEGRAPH_EXPORT qzBaseStream {
public:
  /// The catalogue is copied (its images referenced) when given; otherwise
  /// the stream's catalogue is an empty one named "StreamImgCatalog".
  explicit qzBaseStream(const qzCatalog<qzImage>* catalog = nullptr);
  /// Copies the version, the catalogue, the file name, the notifier, the
  /// loaders and the top-level list (taking its own references); the state of
  /// a save or load in progress (links, maps, buffer) is not copied.
  qzBaseStream(const qzBaseStream& other);
  qzBaseStream& operator=(const qzBaseStream& other);
  /// Releases the top-level references and deletes links and custom records.
  virtual ~qzBaseStream();

  /// The file offset of the next byte when the buffer holds a file's records
  /// without its header: the position plus the header length of the version.
  virtual std::uint64_t GetImageBufferNext() const;
  virtual void setStreamError();
  virtual bool isStreamError() const;
  /// Advances the reading position by n; past the end sets the stream error.
  virtual void Skip(std::uint64_t n);

  // Typed reads. On failure the value is zero (strings empty, keys null).
  template <qzStreamValue T> void Read(T& value) { Read(1, &value); }
  template <qzStreamValue T> void Read(int count, T* values) {
    using Traits = qzStreamValueTraits<T>;
    if (count <= 0) return;
    constexpr int kSize = int(sizeof(typename Traits::Component));
    readValues(kSize, std::uint64_t(count) * Traits::kComponents, values, Traits::kName);
  }
  /// One byte; any non-zero byte reads as true.
  void Read(bool& value);
  void Read(int count, bool* values);
  /// A 32-bit length, then the bytes; a length of 0 or less is an empty string.
  void Read(std::string& value);
  void Read(int count, std::string* values);
  /// Matrix (9 floats), translation (3), scale (3), then the identity,
  /// rotation-scale and uniform-scale flags (1 byte each): 63 bytes, restored
  /// as stored without recomputing the flags.
  void Read(qzGenericTransformation<float>& value);
  void Read(int count, qzGenericTransformation<float>* values);
  /// An 8-byte key; hand it to addObjectReference, never dereference it.
  void Read(qzRttiInterface*& key);
  /// Four floats in lane order.
  void Read(__m128& value);

  template <qzStreamValue T> void Write(const T& value) { Write(1, &value); }
  template <qzStreamValue T> void Write(int count, const T* values) {
    using Traits = qzStreamValueTraits<T>;
    if (count > 0)
      writeElements(int(sizeof(typename Traits::Component)),
                    std::uint64_t(count) * Traits::kComponents, values, Traits::kName);
  }
  void Write(bool value);
  void Write(int count, const bool* values);
  void Write(const std::string& value);
  void Write(int count, const std::string* values);
  /// A zero-terminated text as a stream string (length, bytes, no terminator).
  void Write(const char* text);
  void Write(const qzGenericTransformation<float>& value);
  void Write(int count, const qzGenericTransformation<float>* values);
  /// The object's key: its address, 0 for null.
  void Write(const qzRttiInterface* object);
  void Write(const __m128& value);

  /// Whether count elements of bytesPerElement bytes can still be read; a
  /// negative count or one larger than what is left sets the stream error,
  /// logs, and gives false. Loads call it before allocating for a count.
  bool checkRemaining(std::int64_t count, std::uint64_t bytesPerElement, const char* what);
  /// The bytes left to read (for a device, to the end of the device).
  std::uint64_t getRemainingBytes() const { return remainingBytes(); }

  qzStreamVersion GetVersion() const { return mVersion; }
  void SetVersion(const qzStreamVersion& version) { mVersion = version; }
  qzCatalog<qzImage>& GetImgCatalog() { return mImgCatalog; }
  const qzCatalog<qzImage>& GetImgCatalog() const { return mImgCatalog; }
  std::uint64_t GetBufferSize() const { return mBufferSize; }
  std::uint64_t GetBufferNext() const { return mBufferNext; }
  qzProgressNotifierInterface* getNotifierInterface() const { return mNotifier; }
  void setNotifierInterface(qzProgressNotifierInterface* notifier) { mNotifier = notifier; }
  void setFilenameToLoad(const std::string& fileName) { mFileName = fileName; }
  const std::string& getFilenameLoading() const { return mFileName; }

  // Top-level list: the roots that a save writes and a load returns.
  /// False for null or an object already listed; otherwise appends it and
  /// takes a reference.
  bool InsertTopLevel(qzRttiInterface* object);
  bool IsTopLevel(const qzRttiInterface* object) const;
  /// False for null or absent; otherwise removes it (the others keep their
  /// order) and releases the reference.
  bool RemoveTopLevel(qzRttiInterface* object);
  void RemoveAllToLevel();
  int GetObjectCount() const { return int(mTopLevel.size()); }
  /// Null when the index is out of range.
  qzRttiInterface* GetObjectAt(int index) const;
  int GetOrderedQuantity() const { return int(mOrdered.size()); }
  const qzRttiInterface* GetOrderedObject(int index) const;

  // Registration, used by Register of the classes.
  /// True when the object was not registered yet in this save.
  bool registerObject(const qzRttiInterface* object);
  void InsertInOrdered(const qzRttiInterface* object);

  // Loading support, used by Load and Link of the classes.
  /// A link for the object that a factory is loading, owned by the stream
  /// until the load ends (clearObjectMap): the factory hands it to the
  /// object's Load, which registers it. A factory may instead give a link it
  /// made with new, which the stream then deletes.
  qzLink* makeLink(qzRttiInterface* object) { return mLinkStore.make(object); }
  /// Appends the link and makes the key resolve to the link's object.
  void registerLink(qzRttiInterface* key, qzLink* link);
  /// Records the key in the link and counts one more reference to it.
  void addObjectReference(qzLink* link, qzRttiInterface* key);
  /// The loaded object of the key (null for 0 or a key never loaded); counts
  /// one reference less, forgetting the key after its last one.
  qzRttiInterface* getFromMapAndRemove(qzRttiInterface* key);
  /// False when the object has a record already (the given one is then not
  /// stored, and stays the caller's). The stream deletes stored records.
  bool registerInformations(const qzRttiInterface* object, qzRttiCustomInformation* information);
  qzRttiCustomInformation* getInformations(const qzRttiInterface* object) const;
  void clearCustomInformations();
  /// False when the type has a loader already. Loaders are not owned.
  bool registerStreamLoader(const qzRtti* type, qzDataStreamLoader* loader);
  bool unregisterStreamLoader(const qzRtti* type);
  qzDataStreamLoader* getStreamLoader(const qzRtti* type) const;
  /// Call every loader in the map's order; the results are and-ed.
  bool onObjectLoad();
  bool waitForStreamLoaderEnd();
  void cancelStreamLoaders();
  /// Ends one save or load: links, object map, ordered list, registered set
  /// and custom records. The top-level list stays.
  void clearObjectMap();
  /// Forgets the keys that nothing refers to.
  void removeUnreferencedObjects();
  std::uint64_t getLinkSize() const { return mLinks.size(); }
  /// Null past the end.
  qzLink* getLinkFromOffset(std::uint64_t index) const;

  /// Writes every object reachable from the top-level list into a new buffer
  /// of exactly the announced size, which the caller frees with delete[].
  /// False, with a null buffer and size 0, when the buffer cannot be allocated,
  /// when an object writes more or fewer bytes than its GetDiskUsed, or when
  /// the stream error is set.
  bool Save(char*& buffer, std::uint64_t& size);
  /// The same save in two steps into memory that the caller allocates: the
  /// size to allocate (-1 when it does not fit an int), then the writing; the
  /// second step is true only when exactly size bytes were written.
  int initializeClientBufferSave();
  bool finalizeClientBufferSave(char* buffer, int size);
  /// Reads the records of the buffer (no header; SetVersion first), links
  /// them and makes the top-level objects the new top-level list. The buffer
  /// is only read and not kept. False on a damaged stream, an unknown type
  /// before 6.0 or a loader's failure; every loaded object that nothing holds
  /// is deleted in every case. While Link and PostLink run, the stream holds
  /// one reference on each loaded object, so one that is let go of there is
  /// deleted only at the end.
  bool Load(const char* buffer, std::uint64_t size);
  /// The length of a header string, terminator included, looking at no more
  /// than min(length, 28) bytes; that number when no terminator lies within.
  int getVersionSize(const char* text, int length) const;

protected:
  /// Moves count elements of elementSize bytes (1, 2, 4 or 8) between the
  /// stream and memory, putting them into little-endian order; reads come
  /// here through readValues, for what the read window does not hold. A
  /// short read zero-fills the destination, sets the error and returns
  /// false; a write beyond the buffer sets the error and returns false.
  virtual bool readElements(int elementSize, std::uint64_t count, void* destination,
                            const char* what);
  virtual bool writeElements(int elementSize, std::uint64_t count, const void* source,
                             const char* what);
  virtual std::uint64_t remainingBytes() const;
  /// Whether the stream reads a device: such a stream measures and reads
  /// through its device and cannot load a buffer.
  virtual bool readsDevice() const { return false; }
  /// Whether another record follows.
  virtual bool hasMoreRecords();
  /// Whether the next bytes can really be read, for a count that passed the
  /// check against what is left: a stream whose length is only claimed (a
  /// filtered payload) reads them ahead, so that a hostile count allocates
  /// no more than the data holds. True by default.
  virtual bool ensureReadable(std::uint64_t) { return true; }
  /// The offset that failure messages give.
  virtual std::uint64_t currentOffset() const { return mBufferNext; }

  /// Byte-order conversion between memory and the stream (nothing on a
  /// little-endian processor).
  static void toLittleEndian(int elementSize, std::uint64_t count, void* data);

  /// Where every read of the stream's values goes (typed reads, strings,
  /// skips), so that each is bounded once: elements the read window holds
  /// are copied from it, advancing the window and the position; any other
  /// read takes the virtual readElements, whose result it returns. The count
  /// comes from an int count of values, so its bytes cannot overflow.
  bool readValues(int elementSize, std::uint64_t count, void* destination, const char* what) {
    return takeFromWindow(std::uint64_t(elementSize) * count, destination) ||
           readElements(elementSize, count, destination, what);
  }

  /// Logs the first failed read of a load and sets the stream error.
  void reportDamage(const char* what, std::uint64_t bytes);
  /// Clears the stream error: every save starts clean, whatever an earlier
  /// load or save of the stream left.
  void clearStreamError() { mStreamError = false; }

  // Steps shared by the buffer save and the device save.
  /// Registers every top-level object, filling the ordered list.
  void registerTopLevel();
  /// registerTopLevel, then the bytes to write, or -1 when an object reports
  /// a negative size.
  std::int64_t registerAndMeasure();
  /// Writes the ordered objects, the marker before top-level ones; with
  /// progress, reports each object to the notifier and stops on cancellation.
  bool writeOrderedObjects(bool withProgress);
  /// Reads records until none is left or the stream fails, links, post-links
  /// and deletes the loaded objects that nothing holds. deviceForm selects
  /// the messages and the loader and cancellation rules of device streams.
  bool loadRecords(bool deviceForm);

  // Access into a transformation, so that a stream restores it field by
  // field without recomputing its flags.
  static Wm4::Matrix3<float>& GetMatrix(qzGenericTransformation<float>& t) { return t.mMatrix; }
  static Wm4::Vector3<float>& GetTranslate(qzGenericTransformation<float>& t) { return t.mTranslate; }
  static Wm4::Vector3<float>& GetScale(qzGenericTransformation<float>& t) { return t.mScale; }
  static bool& GetIdentityStatus(qzGenericTransformation<float>& t) { return t.mIsIdentity; }
  static bool& GetRSMatrixStatus(qzGenericTransformation<float>& t) { return t.mIsRSMatrix; }
  static bool& GetUniformScaleStatus(qzGenericTransformation<float>& t) { return t.mIsUniformScale; }

  std::uint64_t mBufferSize = 0;
  std::uint64_t mBufferNext = 0;
  /// Bytes that the next reads consume, in order, from mWindow: the rest of
  /// the buffer during a buffer Load, or decoded bytes that a derived stream
  /// has read ahead; empty (or with mWindowEnd behind mWindow) when reads
  /// must take the virtual path. Whoever opens the window owns the memory
  /// and keeps the window within what is left of the stream.
  const char* mWindow = nullptr;
  const char* mWindowEnd = nullptr;

private:
  /// Copies bytes from the read window when it holds all of them; false
  /// (nothing moved) otherwise. Only on a little-endian processor, where the
  /// stream's bytes are the values: the typed reads of a load are mostly a
  /// few bytes each, and this spares them the virtual read path.
  bool takeFromWindow(std::uint64_t bytes, void* destination) {
    if constexpr (std::endian::native != std::endian::little) return false;
    const std::ptrdiff_t room = mWindowEnd - mWindow;
    if (mStreamError || room <= 0 || bytes > std::uint64_t(room)) return false;
    std::memcpy(destination, mWindow, bytes);
    mWindow += bytes;
    mBufferNext += bytes;
    return true;
  }

  void copyFrom(const qzBaseStream& other);
  void deleteLinks();

  qzStreamVersion mVersion;
  qzCatalog<qzImage> mImgCatalog;
  std::vector<qzRttiInterface*> mTopLevel;
  // The same objects, hashed: a load of many top-level records asks for
  // each one whether it is in the list already.
  std::unordered_set<const qzRttiInterface*> mTopLevelSet;
  std::vector<const qzRttiInterface*> mOrdered;
  // Hashed: saves and loads of millions of objects look keys up per
  // reference; nothing depends on their order.
  std::unordered_set<const qzRttiInterface*> mRegistered;
  qzStreamObjectList<qzLink*> mLinks;
  qzStreamLinkStore mLinkStore;
  qzStreamKeyMap mObjectMap;
  std::map<const qzRttiInterface*, qzRttiCustomInformation*> mInformations;
  std::string mFileName;
  std::map<const qzRtti*, qzDataStreamLoader*> mLoaders;
  char* mBuffer = nullptr;
  const char* mReadBuffer = nullptr;
  qzProgressNotifierInterface* mNotifier = nullptr;
  bool mStreamError = false;
  bool mDamageLogged = false;
};

} // namespace qz
