#pragma once

// The plain types of the CAD kit stand-in: object ids, texts, object lists,
// colours and the kit's codes. No Open CASCADE type appears here.

#include <cstdint>
#include <string>
#include <vector>

using CT_OBJECT_ID = std::uint64_t;
using CT_MATERIAL_ID = std::uint32_t;
using CT_COLOR_ID = std::uint32_t;
using CT_LOGICAL = int;
using CT_IO_ERROR = int;

constexpr CT_LOGICAL CT_FALSE = 0;
constexpr CT_LOGICAL CT_TRUE = 1;

/// The codes every kit call answers; README.md says when each comes.
enum CtIoError : CT_IO_ERROR {
  IO_OK = 0,
  IO_ERROR = 1,
  IO_ERROR_NOT_STARTED = 2,
  IO_ERROR_FILE_NOT_FOUND = 3,
  IO_ERROR_UNSUPPORTED_FORMAT = 4,
  IO_ERROR_READING_FILE = 5,
  IO_ERROR_WRITING_FILE = 6,
  IO_ERROR_UNKNOWN_OBJECT = 7,
  IO_ERROR_WRONG_TYPE = 8,
  IO_ERROR_NOT_FOUND = 9,
  IO_ERROR_BAD_ARGUMENT = 10,
  IO_ERROR_NO_MODEL = 11,
  IO_ERROR_MODEL_LOADED = 12,
  IO_ERROR_NOT_SUPPORTED = 13,
  IO_ERROR_EMPTY_ASSEMBLY = 1202,
};

/// Object type codes. A code "is a" another when it derives from it:
/// part, assembly and unloaded component are components; an unloaded
/// assembly is an assembly, an unloaded part a part.
enum CtObjectType : int {
  CT_COMPONENT_TYPE = 17,
  CT_BODY_TYPE = 18,
  CT_INSTANCE_TYPE = 33,
  CT_SHELL_TYPE = 34,
  CT_VIEW_TYPE = 37,
  CT_FACE_TYPE = 50,
  CT_ASSEMBLY_TYPE = 273,
  CT_HLEAF_TYPE = 292,
  CT_PART_TYPE = 529,
  CT_HBRANCH_TYPE = 548,
  CT_UNLOADED_COMPONENT_TYPE = 785,
  CT_UNLOADED_ASSEMBLY_TYPE = 4881,
  CT_UNLOADED_PART_TYPE = 8977,
};

/// Data types of tessellation arrays.
enum CtTessDataType : int {
  CT_TESS_NONE = 0,
  CT_TESS_UBYTE = 2,
  CT_TESS_BYTE = 3,
  CT_TESS_USHORT = 4,
  CT_TESS_SHORT = 5,
  CT_TESS_UINT = 6,
  CT_TESS_INT = 7,
  CT_TESS_ULONG = 8,
  CT_TESS_LONG = 9,
  CT_TESS_FLOAT = 10,
  CT_TESS_DOUBLE = 11,
};

/// Attribute field types.
enum CtFieldType : int { CT_FIELD_INTEGER = 1, CT_FIELD_DOUBLE = 2, CT_FIELD_STRING = 3 };

/// A colour as three bytes.
struct CT_COLOR {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

/// A kit text, UTF-8.
class CT_STR {
public:
  CT_STR() = default;
  CT_STR(const char* text) : mText(text ? text : "") {}
  CT_STR(std::string text) : mText(std::move(text)) {}
  const char* toASCII() const { return mText.c_str(); }
  const std::string& str() const { return mText; }
  bool IsEmpty() const { return mText.empty(); }
  std::size_t Length() const { return mText.size(); }

private:
  std::string mText;
};

/// An ordered list of object ids with a read cursor, filled by the kit's
/// list queries.
class CT_LIST_IO {
public:
  std::uint32_t Count() const { return static_cast<std::uint32_t>(mIds.size()); }
  void PushBack(CT_OBJECT_ID id) { mIds.push_back(id); }
  void Clear() {
    mIds.clear();
    mCursor = 0;
  }
  void IteratorInitialize() { mCursor = 0; }
  /// The next id, 0 after the last.
  CT_OBJECT_ID IteratorIter() { return mCursor < mIds.size() ? mIds[mCursor++] : 0; }
  const std::vector<CT_OBJECT_ID>& ids() const { return mIds; }

private:
  std::vector<CT_OBJECT_ID> mIds;
  std::size_t mCursor = 0;
};
