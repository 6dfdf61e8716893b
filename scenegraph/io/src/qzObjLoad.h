#pragma once

#include "qzObjChunkVector.h"
#include "qzObjWeld.h"

#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzObjMeshDriver.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSystem/qzHugePageAllocator.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class qzVertexBuffer;

using qzChunkFaces = qzObjChunkVector<qzObjFaceOffset>;

/// Cuts a file into lines in place, over one block buffer: a line is read
/// where it lies in the buffer, never copied. A line longer than the line
/// capacity is reported as such and skipped to its end, so the reading goes
/// on after it.
class qzObjLineReader {
public:
  enum Status { LINE, TOO_LONG, END };
  /// Bytes at the buffer's end that are never filled, so that a word of
  /// eight bytes may be read at any byte of a line.
  static constexpr std::size_t kReadAhead = 8;
  /// Longer lines are reported TOO_LONG.
  static constexpr std::size_t kLineCapacity = 2046;
  /// buffer, size bytes that the caller owns, must be larger than the line
  /// capacity and kReadAhead; the byte before the read-ahead is kept free,
  /// so that the byte at a line's end is always writable. A run of digits
  /// in a line always ends inside it or at its end: the byte after the
  /// file's last line is kept NUL, and the read-ahead after it zero.
  qzObjLineReader(FILE* file, char* buffer, std::size_t size);
  Status next() {
    const char* start = mBuffer + mPos;
    if (const void* lf = std::memchr(start, '\n', mEnd - mPos))
      return take(std::size_t(static_cast<const char*>(lf) - start) + 1);
    return nextOrFill();
  }
  /// The last line, line end included, is [begin(), end()); the caller may
  /// split it in place and write the byte at end() too, until next().
  char* begin() const { return mLineBegin; }
  char* end() const { return mLineEnd; }
  std::uint64_t bytesRead() const { return mRead; }

private:
  Status take(std::size_t length) {
    mLineBegin = mBuffer + mPos;
    mLineEnd = mLineBegin + length;
    mPos += length;
    const bool tooLong = mSkipping || length > kLineCapacity;
    mSkipping = false;
    return tooLong ? TOO_LONG : LINE;
  }
  // next() once the held bytes hold no whole line.
  Status nextOrFill();
  void fill();

  FILE* mFile;
  char* mBuffer;
  std::size_t mSize;
  std::size_t mPos = 0;
  std::size_t mEnd = 0;
  std::uint64_t mRead = 0;
  bool mEof = false;
  // Inside a line already found too long: the rest of it is dropped.
  bool mSkipping = false;
  char* mLineBegin = nullptr;
  char* mLineEnd = nullptr;
};

struct qzObjGroup {
  std::string materialName;
  // Out of core, the corners as read; in memory, each corner's first-use
  // number in the weld, bit 31 set on the first corner of a marked
  // triangle.
  qzChunkFaces faces;
  qzObjWeld weld;
  qzObjChunkVector<std::uint32_t> corners;
  std::uint64_t cornerCount() const { return faces.size() + corners.size(); }
  qzObjFaceType faceType = OBJ_FACE_UNDEFINED;
  std::uint64_t polygonCount = 0;
  // Among the groups left behind with pages in memory, and what they hold.
  std::list<qzObjGroup*>::iterator behind;
  bool isBehind = false;
  std::uint64_t behindBytes = 0;
};

struct qzObjMaterial {
  qzPointer<qzMaterialState> material;
  std::map<std::int32_t, std::string> maps;
  qzPointer<qzTextureState> textures;
};

/// The state of one OBJ load; the driver's configuration is read only.
class qzObjLoad {
public:
  using tObjects = qzCoreMeshDriver::tObjects;
  qzObjLoad(const qzObjMeshDriver& driver, qzCatalog<qzImage>& images);
  ~qzObjLoad();
  bool run(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier);

  // The stages, reachable by the tests and the fuzz target; size is the
  // file's size when the caller knows it, else -1.
  bool readObj(FILE* file, std::int64_t size = -1);
  void readMtl(FILE* file, std::int64_t size = -1);
  /// Builds the groups read so far into one root appended to out, named
  /// after path; false when no group holds a face.
  bool finish(tObjects& out, const std::string& path);

private:
  void error(std::int64_t code, std::int64_t line, const std::string& text);
  // Numbers the lines from 0 and reports too long ones with the code.
  template <class Parse> bool forEachLine(FILE* file, std::int64_t fileSize, std::int64_t tooLongCode, Parse parse);
  // The lines of plain numbers, without splitting: true when the line was
  // read so (go then says whether the reading goes on), false when the
  // general reading must read it.
  bool parsePlainLine(const char* begin, const char* end, std::int64_t line, bool& go);
  // Any line, split in place; false when the reading must stop.
  bool parseObjLine(char* begin, char* end, std::int64_t line);
  bool pushVertex(bool normal, const qzObjVertex& v, std::int64_t line);
  bool pushTexCoord(const qzObjTCoord& t, std::int64_t line);
  void parseFace(std::int64_t line);
  // Splits the polygon of mCorners into triangles of the current group.
  void addFace(qzObjFaceType type, std::int64_t line);
  static std::int64_t resolve(std::int64_t index, std::uint64_t length);
  bool addTriangle(const qzObjFaceOffset& a, const qzObjFaceOffset& b, const qzObjFaceOffset& c,
                   qzObjFaceType type, bool marked, std::int64_t line);
  // In memory: f's first-use number into the group's corners; false when
  // it cannot be stored.
  bool addCorner(qzObjGroup& group, const qzObjFaceOffset& f, bool marked);
  static constexpr std::uint32_t kCornerMark = std::uint32_t(1) << 31;
  void setCurrentGeometry(const std::string& name);
  void leaveBehind(qzObjGroup& group);
  void takeBack(qzObjGroup& group);
  void setCurrentMaterial(const std::string& name);

  bool importMaterials(const std::string& folder);
  bool importMaterial(const std::string& path);
  void parseMtlLine(char* begin, char* end, std::int64_t line);
  void setMtlCurrent(const std::string& name);
  qzMaterialState* currentMaterialState();
  void setMtlMap(const std::string& path, std::int32_t type, std::int64_t line);
  bool buildAllTextures(const std::string& folder);
  static std::string GetUniqueNameOnce(const std::string& name, std::set<std::string>& used);

  qzPointer<qzGeometry> buildGeometry(const std::string& name, qzObjGroup& group);
  void preparePaging();
  // Whether a page left memory: then the groups are built by sorting their
  // corners page by page; else every list is in memory and they are welded.
  bool pagedOut() const { return mPageFolder && !mPageFolder->path().empty(); }
  bool weldsAsRead() const { return !mPageFolder; }
  // Numbers the corners' distinct triples as the sort does, and sets the
  // bits of marks (when given) of the triangles marked; kWeldGaveUp, with
  // no vertex kept, once more than maxVertices are met.
  static constexpr std::uint64_t kWeldGaveUp = UINT64_MAX;
  std::uint64_t weldCorners(std::int32_t* index, const qzChunkFaces& faces, std::uint64_t maxVertices,
                            std::uint64_t* marks);
  // mWeldRanks: the rank in triple order of each of weld's first-use numbers.
  void rankVertices(const qzObjWeld& weld);
  void extractByte(const qzChunkFaces& faces, int byte);
  void sortCorners(const qzChunkFaces& faces);
  std::uint64_t findUniqueVertices(std::int32_t* index, const qzChunkFaces& faces);
  // weld: the vertices' triples, ranked in mWeldRanks; null: the sort's
  // first corners give them.
  void addVBufferData(qzVertexBuffer& vertices, const std::int32_t* index, const qzChunkFaces& faces,
                      qzObjFaceType type, const qzObjWeld* weld);

  const qzObjMeshDriver& mDriver;
  qzCatalog<qzImage>& mImages;
  std::unique_ptr<char[]> mFileBuffer;
  std::size_t mFileBufferBytes = 0;
  std::uint64_t mLineNumber = 0;
  std::string mRawLine;
  std::vector<std::string_view> mTokens;
  std::vector<qzObjFaceOffset> mCorners;
  // Out of core, the folder of every list's page files; it outlives them.
  std::optional<qzObjPageFolder> mPageFolder;
  qzObjChunkVector<qzObjVertex> mPositions;
  qzObjChunkVector<qzObjVertex> mNormals;
  qzObjChunkVector<qzObjTCoord> mTexCoords;
  std::vector<std::string> mMaterialLibraries;
  std::map<std::string, qzObjGroup> mGroups;
  qzObjGroup* mCurrentGroup = nullptr;
  // Groups left behind that keep pages in memory, most recently left first,
  // and the bytes they keep; past one group's page budget the oldest go to
  // their files.
  std::list<qzObjGroup*> mBehind;
  std::uint64_t mBehindBytes = 0;
  std::string mCurrentMaterialName;
  std::map<std::string, qzObjMaterial> mMaterials;
  qzObjMaterial* mCurrentMaterial = nullptr;
  qzPointer<qzMaterialState> mDefaultMaterialCopy;
  std::vector<std::uint64_t> mSortA, mSortB, mPolygonMarks;
  std::uint64_t mLargestGroup = 0;
  // The weld's tables, of the size of a group's corners or vertices, go on
  // huge pages when they are large.
  template <class T> using tLargeTable = std::vector<T, qzHugePageAllocator<T>>;
  // Out of core a group is welded when it is built (in memory each group
  // welds its corners as they are read).
  qzObjWeld mWeld;
  tLargeTable<std::int32_t> mWeldRanks;
  // The weld's ranking sort: packed keys, first-use numbers, and scratch.
  tLargeTable<std::uint64_t> mWeldSortKeys, mWeldKeyBuffer;
  tLargeTable<std::uint32_t> mWeldOrder, mWeldOrderBuffer;
  std::vector<std::int32_t> mPolygonCorners;
  tLargeTable<std::uint8_t> mPassBytes;
  std::vector<int> mVaryingBytes;
  qzProgressNotifierInterface* mNotifier = nullptr;
  std::uint64_t mFileSize = 0;
};

} // namespace qz
