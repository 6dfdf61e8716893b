// Reading of OBJ files and their MTL libraries, and assembly of one indexed
// triangle geometry per group.
//
// Lines are cut and split in place in one block buffer. Corners are welded
// into vertices numbered in the order of their (texture-coordinate, normal,
// position) triples. A hash pass finds the distinct triples and an LSD
// radix sort of those alone numbers them: in memory the pass runs as the
// corners are read, so a corner is kept as its number alone; out of core it
// reads the group's pages once it is built. There a group of more distinct
// triples than the pass may hold has its corners themselves radix sorted,
// one byte a pass; both stream the paged list in file order and give the
// same buffers.
#include "qzObjLoad.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

constexpr std::int64_t kPolygonMark = std::int64_t(1) << 62;

// The system library's C locale exists once it is initialised; a reader
// used before that (a tool, the fuzz target) makes its own.
locale_t cLocale() {
  if (const locale_t system = qzStringUtils::GetCLocale()) return system;
  static const locale_t own = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return own;
}

// token ends with a NUL byte, for the C reader.
bool parseReal(std::string_view token, float& out) {
  const char* end = token.data() + token.size();
  const char* text = token.data();
  if (*text == '+') ++text; // from_chars refuses the sign strtod takes
  const auto [ptr, ec] = std::from_chars(text, end, out);
  if (ec == std::errc() && ptr == end) return true;
  if (ec == std::errc::result_out_of_range) return false;
  // Forms from_chars does not know (hexadecimal, "infinity" spellings).
  char* stop = nullptr;
  const double value = strtod_l(token.data(), &stop, cLocale());
  if (stop == token.data() || *stop != '\0') return false;
  out = float(value);
  return true;
}

bool parseIndex(std::string_view part, std::int64_t& out) {
  if (part.empty()) {
    out = 0;
    return true;
  }
  // Plain decimals, nearly every index of a real file, are read here; a
  // leading 0 (octal, hexadecimal), a sign other than "-" or anything odd
  // goes to the C reader, which knows every literal form.
  const char* p = part.data() + (part[0] == '-');
  const char* const end = part.data() + part.size();
  if (p != end && *p >= '1' && *p <= '9') {
    std::uint64_t value = 0;
    int digits = 0;
    for (; p != end && *p >= '0' && *p <= '9' && digits < 18; ++p, ++digits)
      value = value * 10 + std::uint64_t(*p - '0');
    if (p == end) {
      out = part[0] == '-' ? -std::int64_t(value) : std::int64_t(value);
      return true;
    }
  }
  const std::string text(part);
  char* stop = nullptr;
  errno = 0;
  const long long value = strtoll_l(text.c_str(), &stop, 0, cLocale());
  if (stop == text.c_str() || *stop != '\0' || errno == ERANGE) return false;
  out = value;
  return true;
}

// Bits 9, 10, 13 and 32: tab, line feed, carriage return and space.
bool isBlank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((0x100002600ull >> u) & 1) != 0;
}

// Splits [line, end) in place: each token ends with a NUL written over the
// blank after it (or over the free byte at end), so the tokens stay valid
// while the line does. A NUL byte in the line ends it.
void tokenize(char* line, char* end, std::vector<std::string_view>& tokens) {
  tokens.clear();
  char* p = line;
  for (;;) {
    while (p != end && isBlank(*p)) ++p;
    if (p == end || *p == '\0') return;
    char* const start = p;
    while (p != end && *p != '\0' && !isBlank(*p)) ++p;
    tokens.emplace_back(start, std::size_t(p - start));
    if (p == end || *p == '\0') {
      *p = '\0';
      return;
    }
    *p++ = '\0';
  }
}

// A token ends at a blank or a NUL byte: bits 0, 9, 10, 13 and 32.
[[gnu::always_inline]] inline bool endsTokenAt(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((0x100002601ull >> u) & 1) != 0;
}

// A plain token ends at a blank, a NUL byte or the line's end.
bool endsToken(const char* p, const char* end) { return p == end || endsTokenAt(*p); }

const char* skipBlanks(const char* p, const char* end) {
  while (p != end && isBlank(*p)) ++p;
  return p;
}

// The leading decimal digits of the eight bytes at p: how many there are,
// and the number they make. p lies inside a line of the reader's buffer or
// at its end, whose read-ahead keeps the eight bytes readable, and a run of
// digits never passes the line's end (see qzObjLineReader). With '0' taken
// from every byte, a digit is a byte below 10: adding 0x76 sets the top bit
// of every other byte below 0x80, and the top bit is set already in those
// above. A borrow or carry between bytes only starts at a non-digit, so it
// only reaches bytes past the first one.
[[gnu::always_inline]] inline unsigned leadingDigits(const char* p, std::uint64_t& value) {
  static_assert(std::endian::native == std::endian::little,
                "the first byte read is the word's lowest");
  static_assert(qzObjLineReader::kReadAhead >= 7, "eight bytes from a line's last byte");
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  const std::uint64_t values = word - 0x30 * kOnes;
  const std::uint64_t nonDigit = (values | (values + 0x76 * kOnes)) & (0x80 * kOnes);
  const unsigned count = nonDigit == 0 ? 8u : unsigned(__builtin_ctzll(nonDigit)) / 8;
  value = 0;
  if (count == 0) return 0;
  // The digits to the top bytes, zeros before them: an eight-digit number.
  std::uint64_t digits = values << (8 * (8 - count));
  digits = ((digits & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  digits = ((digits & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  value = ((digits & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  return count;
}

constexpr std::uint64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

// Appends the run of decimal digits at p to m and counts them in run and in
// digits; false once digits passes limit (at most 19, so m cannot overflow).
[[gnu::always_inline]] inline bool digitRun(const char*& p, std::uint64_t& m, int& digits, int& run,
                                            int limit) {
  run = 0;
  for (;;) {
    std::uint64_t part = 0;
    const unsigned count = leadingDigits(p, part);
    digits += int(count);
    if (digits > limit) return false;
    m = m * kScale[count] + part;
    run += int(count);
    p += count;
    if (count < 8) return true;
  }
}

// A decimal without exponent whose digits, trailing zeros dropped, make an
// integer m below 2^24 over at most ten decimals: m and the power of ten are
// exact floats, so their one correctly rounded division is the float nearest
// the decimal, the value from_chars gives. Most reals of real files are such.
// Trailing zeros are only dropped when needed: with or without them the
// quotient is the same real, so the same float.
bool shortDecimal(const char*& p, float& out) {
  const char* q = p;
  const bool negative = *q == '-';
  if (negative) ++q;
  std::uint64_t m = 0;
  int digits = 0, whole = 0, decimals = 0;
  if (!digitRun(q, m, digits, whole, 19)) return false;
  if (*q == '.') {
    ++q;
    if (!digitRun(q, m, digits, decimals, 19)) return false;
  }
  if (digits == 0 || !endsTokenAt(*q)) return false;
  if (m >= (std::uint64_t(1) << 24) || decimals > 10) {
    while (decimals > 0 && m % 10 == 0 && m != 0) {
      m /= 10;
      --decimals;
    }
    if (m >= (std::uint64_t(1) << 24) || decimals > 10) return false;
  }
  const float value = float(m) / kPowers[decimals];
  out = negative ? -value : value;
  p = q;
  return true;
}

// The usual short decimal, at most seven digits on each side of the point
// and below 2^24 together; anything else goes to shortDecimal. The whole
// part, mostly a digit or two, is read digit by digit, the decimals as one
// word.
[[gnu::always_inline]] inline bool quickDecimal(const char*& p, float& out) {
  const char* q = p;
  const bool negative = *q == '-';
  q += negative;
  std::uint64_t whole = 0, fraction = 0;
  unsigned wholeDigits = 0;
  for (unsigned digit; (digit = unsigned(static_cast<unsigned char>(*q)) - '0') <= 9 && wholeDigits < 8; ++q) {
    whole = whole * 10 + digit;
    ++wholeDigits;
  }
  unsigned decimals = 0;
  if (*q == '.') {
    ++q;
    decimals = leadingDigits(q, fraction);
    q += decimals;
  }
  const std::uint64_t m = whole * kScale[decimals] + fraction;
  if (wholeDigits == 8 || decimals == 8 || wholeDigits + decimals == 0 || m >= (std::uint64_t(1) << 24) ||
      !endsTokenAt(*q))
    return false;
  const float value = float(m) / kPowers[decimals];
  out = negative ? -value : value;
  p = q;
  return true;
}

// The next token when from_chars takes all of it, as parseReal would.
[[gnu::always_inline]] inline bool plainReal(const char*& p, const char* end, float& out) {
  p = skipBlanks(p, end);
  if (p == end || *p == '+') return false;
  if (quickDecimal(p, out) || shortDecimal(p, out)) return true;
  const auto [stop, ec] = std::from_chars(p, end, out);
  if (ec != std::errc() || !endsToken(stop, end)) return false;
  p = stop;
  return true;
}

// One index of a corner, empty or a plain decimal that parseIndex reads
// without the C reader; it ends at a slash or at the token's end.
[[gnu::always_inline]] inline bool plainIndex(const char*& p, std::int64_t& out, bool& empty) {
  empty = *p == '/' || endsTokenAt(*p);
  out = 0;
  if (empty) return true;
  const bool negative = *p == '-';
  p += negative;
  if (*p < '1' || *p > '9') return false;
  std::uint64_t value = 0;
  int digits = 0, run = 0;
  if (!digitRun(p, value, digits, run, 17)) return false;
  if (*p != '/' && !endsTokenAt(*p)) return false;
  out = negative ? -std::int64_t(value) : std::int64_t(value);
  return true;
}

std::string trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A FIFO or a device named in a file must not block the load: only regular
// files are opened, and the open itself cannot wait. size: the file's size
// when it opened.
FILE* openRegularFile(const std::string& path, std::int64_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  size = std::int64_t(info.st_size);
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return nullptr;
  }
  // The reader reads whole blocks into a buffer of its own: a stdio buffer
  // would cost an allocation and a status call a load and hold nothing.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

std::uint64_t lowestBit(std::uint64_t word) { return std::uint64_t(__builtin_ctzll(word)); }

// Sets the bit of the triangle of corner i when that corner is its first
// and marked.
void takeMark(std::uint64_t* marks, std::uint64_t i, bool marked) {
  if (i % 3 == 0 && marked) marks[i / 192] |= std::uint64_t(1) << (i / 3 % 64);
}

} // namespace

// ------------------------------------------------------------ line reading

qzObjLineReader::qzObjLineReader(FILE* file, char* buffer, std::size_t size)
    : mFile(file), mBuffer(buffer), mSize(size) {}


// Keeps the unread start of a line and reads after it.
void qzObjLineReader::fill() {
  char* data = mBuffer;
  if (mPos != 0) std::memmove(data, data + mPos, mEnd - mPos);
  mEnd -= mPos;
  mPos = 0;
  // Once the file's end was met, unbuffered stdio would ask the system again.
  const std::size_t read =
      std::feof(mFile) ? 0 : std::fread(data + mEnd, 1, mSize - 1 - kReadAhead - mEnd, mFile);
  mRead += read;
  mEnd += read;
  // The free byte after what is held ends the last line of the file, and
  // the read-ahead after it is never left unwritten.
  std::memset(data + mEnd, 0, kReadAhead + 1);
  if (read == 0) mEof = true;
}

qzObjLineReader::Status qzObjLineReader::nextOrFill() {
  for (;;) {
    const char* start = mBuffer + mPos;
    if (const void* lf = std::memchr(start, '\n', mEnd - mPos))
      return take(std::size_t(static_cast<const char*>(lf) - start) + 1);
    if (mEof) {
      if (mPos != mEnd || mSkipping) return take(mEnd - mPos);
      return END;
    }
    // What is held of a line already too long need not be kept.
    if (mEnd - mPos > kLineCapacity) {
      mSkipping = true;
      mPos = mEnd;
    }
    fill();
  }
}

// ------------------------------------------------------------------- load

qzObjLoad::qzObjLoad(const qzObjMeshDriver& driver, qzCatalog<qzImage>& images)
    : mDriver(driver), mImages(images) {}

qzObjLoad::~qzObjLoad() {
  // The lists remove their page files; the folder goes after them.
  mPositions.clear();
  mNormals.clear();
  mTexCoords.clear();
  mGroups.clear();
}

// The page folder is made only when a page first leaves memory, so a load
// that fits its budgets touches no folder at all.
void qzObjLoad::preparePaging() {
  if (!mDriver.mUseOutOfCore) return;
  mPageFolder.emplace(mDriver.mUtf8TempFolder);
  mPositions.pageTo(*mPageFolder, "vertices_", mDriver.mAttributeMaxPages);
  mNormals.pageTo(*mPageFolder, "normals_", mDriver.mAttributeMaxPages);
  mTexCoords.pageTo(*mPageFolder, "TCoords_", mDriver.mAttributeMaxPages);
}

void qzObjLoad::error(std::int64_t code, std::int64_t line, const std::string& text) {
  mDriver.addErrorMessage(code, line, text);
}

template <class Parse>
bool qzObjLoad::forEachLine(FILE* file, std::int64_t fileSize, std::int64_t tooLongCode, Parse parse) {
  // A file smaller than the configured buffer gets a buffer of its size: a
  // load of a few kilobytes would otherwise spend more on the buffer than on
  // its lines.
  std::size_t size = std::max<std::size_t>(mDriver.mFileBufferSize, 4096);
  if (fileSize < 0) {
    struct stat info {};
    if (::fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) fileSize = std::int64_t(info.st_size);
  }
  if (fileSize >= 0 && std::uint64_t(fileSize) + 2 < size)
    size = std::max<std::size_t>(std::size_t(fileSize) + 2, 4096);
  size += qzObjLineReader::kReadAhead;
  // Left unset: the reader writes what it reads and the bytes after it.
  if (mFileBufferBytes < size) {
    mFileBuffer.reset(new char[size]);
    mFileBufferBytes = size;
  }
  qzObjLineReader reader(file, mFileBuffer.get(), mFileBufferBytes);
  mLineNumber = 0;
  // Progress and cancellation at most every 500 ms, OBJ bytes only.
  const bool report = mNotifier && tooLongCode == 1;
  auto nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  std::uint64_t reported = 0;
  for (;;) {
    const auto status = reader.next();
    if (status == qzObjLineReader::END) return true;
    if (report && std::chrono::steady_clock::now() >= nextCheck) {
      mNotifier->incrementCurrentStepProgress(double(reader.bytesRead() - reported));
      reported = reader.bytesRead();
      if (mNotifier->shouldCancel()) return false;
      nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
    const std::int64_t line = std::int64_t(mLineNumber++);
    if (status == qzObjLineReader::TOO_LONG)
      error(tooLongCode, line, "");
    else if (!parse(reader.begin(), reader.end(), line))
      return false;
  }
}

bool qzObjLoad::readObj(FILE* file, std::int64_t size) {
  if (!mPageFolder) preparePaging();
  setCurrentGeometry(mDriver.mDefaultGeometryName);
  return forEachLine(file, size, 1,
                     [this](char* begin, char* end, std::int64_t line) {
                       bool go = true;
                       return parsePlainLine(begin, end, line, go) ? go : parseObjLine(begin, end, line);
                     });
}

bool qzObjLoad::pushVertex(bool normal, const qzObjVertex& v, std::int64_t line) {
  if ((normal ? mNormals : mPositions).push_back(v)) return true;
  error(15, line, "");
  return false;
}

bool qzObjLoad::pushTexCoord(const qzObjTCoord& t, std::int64_t line) {
  if (mTexCoords.push_back(t)) return true;
  error(15, line, "");
  return false;
}

// Nearly every line of a large file is a comment or a "v", "vn", "vt" or
// "f" line of plain numbers: those are read in one pass, without splitting
// the line. Anything else, or anything odd on such a line, is left as it was
// for the general reading, which knows every form and says what is wrong.
bool qzObjLoad::parsePlainLine(const char* begin, const char* end, std::int64_t line, bool& go) {
  const char* p = skipBlanks(begin, end);
  if (p == end || *p == '\0') return false;
  if (*p == '#') return true;
  const char* key = p;
  while (!endsToken(p, end)) ++p;
  // Compared by hand: a library compare call per line shows in the profile.
  const std::size_t length = std::size_t(p - key);
  const char second = length == 2 ? key[1] : '\0';
  if (key[0] == 'v' && (length == 1 || second == 'n')) {
    qzObjVertex v{0, 0, 0};
    if (!plainReal(p, end, v.x) || !plainReal(p, end, v.y) || !plainReal(p, end, v.z)) return false;
    go = pushVertex(length == 2, v, line);
    return true;
  }
  if (key[0] == 'v' && second == 't') {
    qzObjTCoord t{0, 0, 0, 0};
    float* slots[3] = {&t.u, &t.v, &t.w};
    for (; t.count < 3; ++t.count) {
      p = skipBlanks(p, end);
      if (p == end || *p == '\0' || *p == '#') break;
      if (!plainReal(p, end, *slots[t.count])) return false;
    }
    if (t.count == 0) return false;
    go = pushTexCoord(t, line);
    return true;
  }
  if (key[0] != 'f' || length != 1) return false;
  mCorners.clear();
  qzObjFaceType type = OBJ_FACE_UNDEFINED;
  for (;;) {
    p = skipBlanks(p, end);
    if (p == end || *p == '\0') break;
    std::int64_t index[3] = {0, 0, 0};
    bool emptyMiddle = false;
    int count = 0;
    for (;;) {
      bool empty = false;
      if (!plainIndex(p, index[count], empty)) return false;
      if (count == 1) emptyMiddle = empty;
      ++count;
      // An index ends before the line's end, or at the NUL after the last line.
      if (*p != '/') break;
      if (count == 3) return false;
      ++p;
    }
    const qzObjFaceType form = count == 1    ? OBJ_FACE_V
                               : count == 2  ? OBJ_FACE_V_VT
                               : emptyMiddle ? OBJ_FACE_V_VN
                                             : OBJ_FACE_V_VT_VN;
    if (type != OBJ_FACE_UNDEFINED && form != type) return false;
    type = form;
    mCorners.push_back({index[0], index[2], index[1]});
  }
  if (mCorners.size() < 2) return false;
  addFace(type, line);
  return true;
}

bool qzObjLoad::parseObjLine(char* begin, char* end, std::int64_t line) {
  // Only a library line needs the line as written, blanks and all.
  const char* lead = begin;
  while (lead != end && (*lead == ' ' || *lead == '\t')) ++lead;
  if (lead != end && *lead == 'm') mRawLine.assign(begin, end);
  tokenize(begin, end, mTokens);
  if (mTokens.empty() || mTokens[0][0] == '#') return true;
  const std::string_view key = mTokens[0];
  const std::size_t n = mTokens.size();
  if (key == "v" || key == "vn") {
    const bool normal = key == "vn";
    qzObjVertex v{0, 0, 0};
    if (n < 4 || !parseReal(mTokens[1], v.x) || !parseReal(mTokens[2], v.y) || !parseReal(mTokens[3], v.z)) {
      error(normal ? 4 : 3, line, "");
      v = normal ? qzObjVertex{1, 0, 0} : qzObjVertex{0, 0, 0};
    }
    if (!pushVertex(normal, v, line)) return false;
  } else if (key == "vt") {
    qzObjTCoord t{0, 0, 0, 0};
    float* slots[3] = {&t.u, &t.v, &t.w};
    bool bad = false;
    for (std::size_t i = 1; i < n && t.count < 3; ++i) {
      if (mTokens[i][0] == '#') break;
      if (!parseReal(mTokens[i], *slots[t.count])) {
        bad = true;
        break;
      }
      ++t.count;
    }
    if (bad || t.count == 0) {
      error(5, line, "");
      t = qzObjTCoord{0, 0, 0, 2};
    }
    if (!pushTexCoord(t, line)) return false;
  } else if (key == "mtllib") {
    // The name is the rest of the raw line, blanks included.
    const std::string text = trim(mRawLine);
    if (text.size() < 8 || text.compare(0, 7, "mtllib ") != 0)
      error(6, line, "");
    else
      mMaterialLibraries.push_back(text.substr(7));
  } else if (key == "usemtl") {
    if (n < 2)
      error(7, line, "");
    else
      setCurrentMaterial(std::string(mTokens[1]));
  } else if (key == "g") {
    if (n < 2)
      error(8, line, "");
    else
      setCurrentGeometry(std::string(mTokens[1]));
  } else if (key == "f") {
    parseFace(line);
  } else if (key == "s") {
  } else {
    error(2, line, std::string(key));
  }
  return true;
}

void qzObjLoad::parseFace(std::int64_t line) {
  const std::size_t n = mTokens.size();
  if (n < 3) {
    error(9, line, "");
    return;
  }
  mCorners.clear();
  qzObjFaceType type = OBJ_FACE_UNDEFINED;
  std::size_t parts = 0;
  bool emptyMiddle = false;
  for (std::size_t c = 1; c < n; ++c) {
    const std::string_view token = mTokens[c];
    std::string_view pieces[3];
    std::size_t count = 1;
    std::size_t from = 0;
    for (std::size_t k = 0; k < token.size(); ++k) {
      if (token[k] != '/') continue;
      if (count == 3) {
        count = 4;
        break;
      }
      pieces[count++ - 1] = token.substr(from, k - from);
      from = k + 1;
    }
    if (count <= 3) pieces[count - 1] = token.substr(from);
    const bool middleEmpty = count == 3 && pieces[1].empty();
    if (c == 1) {
      if (count == 1) type = OBJ_FACE_V;
      else if (count == 2) type = OBJ_FACE_V_VT;
      else if (count == 3) type = middleEmpty ? OBJ_FACE_V_VN : OBJ_FACE_V_VT_VN;
      else {
        error(9, line, "");
        return;
      }
      parts = count;
      emptyMiddle = middleEmpty;
    } else if (count != parts || middleEmpty != emptyMiddle) {
      error(9, line, "");
      return;
    }
    std::int64_t v = 0, vt = 0, vn = 0;
    if (!parseIndex(pieces[0], v) || (count >= 2 && !parseIndex(pieces[1], vt)) ||
        (count == 3 && !parseIndex(pieces[2], vn))) {
      error(9, line, "");
      return;
    }
    mCorners.push_back({v, vn, vt});
  }
  addFace(type, line);
}

void qzObjLoad::addFace(qzObjFaceType type, std::int64_t line) {
  const std::size_t corners = mCorners.size();
  if (corners < 3) return;
  const std::size_t triangles = corners - 2;
  if (triangles >= 2) ++mCurrentGroup->polygonCount;
  for (std::size_t k = 2; k < corners; ++k) {
    qzObjFaceOffset a = mCorners[0];
    const bool marked = triangles >= 2 && (k == 2 || k == corners - 1);
    addTriangle(a, mCorners[k - 1], mCorners[k], type, marked, line);
  }
}

// Counted from 1 at the list's start, back from its end when negative; 0
// (none given) stays 0.
std::int64_t qzObjLoad::resolve(std::int64_t index, std::uint64_t length) {
  return index + (index < 0 ? std::int64_t(length) : -std::int64_t(index > 0));
}

bool qzObjLoad::addTriangle(const qzObjFaceOffset& a, const qzObjFaceOffset& b, const qzObjFaceOffset& c,
                            qzObjFaceType type, bool marked, std::int64_t line) {
  qzObjGroup& group = *mCurrentGroup;
  if (group.faceType == OBJ_FACE_UNDEFINED) group.faceType = type;
  if (group.faceType != type) {
    error(0, line, "");
    return true;
  }
  const qzObjFaceOffset* corners[3] = {&a, &b, &c};
  const std::uint64_t vertices = group.weld.size();
  for (int k = 0; k < 3; ++k) {
    qzObjFaceOffset f;
    // An index that names no vertex stays out of range without bit 62:
    // a negative one has it set and would pass for a polygon mark.
    std::int64_t p = resolve(corners[k]->position, mPositions.size());
    if (p >= kPolygonMark || p < 0) p = INT64_MAX & ~kPolygonMark;
    f.position = p;
    f.normal = resolve(corners[k]->normal, mNormals.size());
    f.texCoord = resolve(corners[k]->texCoord, mTexCoords.size());
    if (weldsAsRead()) {
      if (addCorner(group, f, marked && k == 0)) continue;
      for (int undo = 0; undo < k; ++undo) group.corners.pop_back();
      // The vertices of the triangle's first corners go with them.
      group.weld.truncate(vertices);
      error(14, line, "");
      return false;
    }
    if (marked) f.position ^= kPolygonMark;
    if (!group.faces.push_back(f)) {
      for (int undo = 0; undo < k; ++undo) group.faces.pop_back();
      error(14, line, "");
      return false;
    }
  }
  return true;
}

bool qzObjLoad::addCorner(qzObjGroup& group, const qzObjFaceOffset& f, bool marked) {
  try {
    const std::uint32_t vertex = group.weld.add(f);
    // First-use numbers stay below 2^31: a group past 2^31 / 4 corners is
    // never built.
    return vertex < kCornerMark && group.corners.push_back(vertex | (marked ? kCornerMark : 0));
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void qzObjLoad::setCurrentGeometry(const std::string& name) {
  auto found = mGroups.find(name);
  if (found == mGroups.end()) {
    found = mGroups.emplace(name, qzObjGroup{}).first;
    found->second.materialName = mCurrentMaterialName;
    if (mPageFolder)
      found->second.faces.pageTo(*mPageFolder, "faces" + std::to_string(mGroups.size()) + "_",
                                 mDriver.mGroupMaxPages);
  }
  if (mCurrentGroup == &found->second) return;
  if (mCurrentGroup) leaveBehind(*mCurrentGroup);
  mCurrentGroup = &found->second;
  takeBack(*mCurrentGroup);
}

// The groups left behind keep their pages in memory up to one group's page
// budget between them, the most recently left first: a file of many small
// groups then writes no page file at all, and one of many large groups
// stays within two groups' budgets. A group that goes over writes only the
// records its files do not hold yet.
void qzObjLoad::leaveBehind(qzObjGroup& group) {
  if (!mPageFolder) return;
  group.behindBytes = group.faces.residentBytes();
  if (group.behindBytes == 0) return;
  mBehind.push_front(&group);
  group.behind = mBehind.begin();
  group.isBehind = true;
  mBehindBytes += group.behindBytes;
  const std::uint64_t budget = mDriver.mGroupMaxPages * qzChunkFaces::kPageRecords * sizeof(qzObjFaceOffset);
  while (mBehindBytes > budget) {
    qzObjGroup& oldest = *mBehind.back();
    takeBack(oldest);
    oldest.faces.releasePages();
  }
}

void qzObjLoad::takeBack(qzObjGroup& group) {
  if (!group.isBehind) return;
  mBehind.erase(group.behind);
  group.isBehind = false;
  mBehindBytes -= group.behindBytes;
  group.behindBytes = 0;
}

void qzObjLoad::setCurrentMaterial(const std::string& name) {
  mCurrentGroup->materialName = name;
  mCurrentMaterialName = name;
}

// ------------------------------------------------------------------- MTL

bool qzObjLoad::importMaterials(const std::string& folder) {
  bool all = true;
  for (const std::string& name : mMaterialLibraries)
    if (!importMaterial(folder.empty() ? name : folder + "/" + name)) all = false;
  if (!buildAllTextures(folder)) all = false;
  return all;
}

bool qzObjLoad::importMaterial(const std::string& path) {
  std::int64_t size = -1;
  FILE* file = openRegularFile(path, size);
  if (!file) {
    error(17, -1, path);
    return false;
  }
  readMtl(file, size);
  std::fclose(file);
  return true;
}

void qzObjLoad::readMtl(FILE* file, std::int64_t size) {
  setMtlCurrent("");
  forEachLine(file, size, 16, [this](char* begin, char* end, std::int64_t line) {
    parseMtlLine(begin, end, line);
    return true;
  });
}

void qzObjLoad::setMtlCurrent(const std::string& name) {
  mCurrentMaterial = &mMaterials[name];
  mCurrentMaterialName = name;
}

qzMaterialState* qzObjLoad::currentMaterialState() {
  if (!mCurrentMaterial->material) {
    mCurrentMaterial->material = new qzMaterialState();
    mCurrentMaterial->material->SetName(mCurrentMaterialName);
  }
  return mCurrentMaterial->material.get();
}

void qzObjLoad::parseMtlLine(char* begin, char* end, std::int64_t line) {
  tokenize(begin, end, mTokens);
  if (mTokens.empty() || mTokens[0][0] == '#') return;
  const std::string_view key = mTokens[0];
  const std::size_t n = mTokens.size();
  struct Colour {
    const char* key;
    int code;
    void (qzMaterialState::*set)(const Wm4::ColorRGB&);
  };
  static const Colour colours[] = {{"Ka", 21, &qzMaterialState::setAmbient},
                                   {"Kd", 22, &qzMaterialState::setDiffuse},
                                   {"Ks", 23, &qzMaterialState::setSpecular},
                                   {"Ke", 24, &qzMaterialState::setEmissive}};
  struct Map {
    const char* key;
    int code;
    std::int32_t type;
  };
  static const Map maps[] = {{"map_Kd", 27, qzTexture::DIFFUSE},        {"map_Ks", 32, qzTexture::SPECULAR},
                             {"map_Ke", 34, qzTexture::SELF_ILLUM},     {"map_Ns", 33, qzTexture::SPECULAR_LEVEL},
                             {"map_d", 31, qzTexture::OPACITY},         {"map_bump", 30, qzTexture::BUMP}};
  if (key == "newmtl") {
    if (n < 2) {
      error(20, line, "");
      mCurrentMaterial = nullptr;
    } else {
      setMtlCurrent(std::string(mTokens[1]));
    }
    return;
  }
  for (const Colour& c : colours) {
    if (key != c.key) continue;
    float r = 0, g = 0, b = 0;
    if (n < 4 || !mCurrentMaterial || !parseReal(mTokens[1], r) || !parseReal(mTokens[2], g) ||
        !parseReal(mTokens[3], b)) {
      error(c.code, line, "");
      return;
    }
    qzMaterialState* state = currentMaterialState();
    (state->*c.set)(Wm4::ColorRGB(r, g, b));
    if (c.code == 23) state->setSpecularLevel(1.0f);
    return;
  }
  if (key == "Ns" || key == "d") {
    const bool alpha = key == "d";
    float value = 0;
    if (n < 2 || !mCurrentMaterial || !parseReal(mTokens[1], value)) {
      error(alpha ? 26 : 25, line, "");
      return;
    }
    if (alpha)
      currentMaterialState()->setAlpha(value);
    else
      currentMaterialState()->setShininess(value);
    return;
  }
  for (const Map& m : maps) {
    if (key != m.key) continue;
    if (n < 2)
      error(m.code, line, "");
    else
      setMtlMap(std::string(mTokens[1]), m.type, line);
    return;
  }
  if (key == "refl") {
    if (n < 4) {
      error(29, line, "");
      return;
    }
    if (mTokens[1] != "-type") error(28, line, "");
    if (mTokens[2] != "sphere") error(28, line, "");
    setMtlMap(std::string(mTokens[3]), qzTexture::REFLECTION, line);
    return;
  }
  static const char* const ignored[] = {"illum", "Tr", "Ni", "Tf", "bump", "map_Ka", "map_refl"};
  for (const char* i : ignored)
    if (key == i) return;
  error(19, line, std::string(key));
}

void qzObjLoad::setMtlMap(const std::string& path, std::int32_t type, std::int64_t line) {
  if (!mCurrentMaterial) {
    error(23, line, "");
    return;
  }
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (!mCurrentMaterial->maps.emplace(type, slashed).second) error(18, -1, path);
}

bool qzObjLoad::buildAllTextures(const std::string& folder) {
  bool all = true;
  std::map<std::string, qzPointer<qzImage>> loaded;
  std::set<std::string> names;
  const qzImageIOManager* images = qzIoManager::exists() ? &qzIoManager::get().getImageIOManager() : nullptr;
  for (auto& [materialName, record] : mMaterials) {
    if (record.maps.empty()) continue;
    std::vector<qzPointer<qzTexture>> textures;
    for (const auto& [type, mapPath] : record.maps) {
      const std::string canonical = qzObjMeshDriver::GetCanonicalName(mapPath, folder);
      qzPointer<qzImage> image;
      const auto seen = loaded.find(canonical);
      if (seen != loaded.end()) {
        image = seen->second;
      } else {
        // Only regular files reach the image drivers.
        struct stat info {};
        const bool regular = ::stat(canonical.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::string name = GetUniqueNameOnce(qzDirUtils::ExtractFileBaseName(canonical), names);
        if (!regular || !images ||
            !images->loadImage(image, canonical, name, qzImage::FormatMode(36)) || !image) {
          all = false;
          continue;
        }
        loaded.emplace(canonical, image);
        if (!mImages.find(image->GetName())) mImages.insert(image.get());
      }
      qzPointer<qzTexture> texture(new qzTexture(image->GetName().c_str(), image.get(), qzTexture::CT_STANDARD, true));
      texture->setBaseTexType(type);
      texture->SetChannel(1);
      textures.push_back(texture);
    }
    record.maps.clear();
    if (!textures.empty()) {
      record.textures = new qzTextureState();
      record.textures->SetName(materialName);
      for (auto& t : textures) record.textures->addTexture(t.get());
    }
  }
  return all;
}

std::string qzObjLoad::GetUniqueNameOnce(const std::string& name, std::set<std::string>& used) {
  return qzObjMeshDriver::GetUniqueName(name, used);
}

// --------------------------------------------------------------- assembly

qzPointer<qzGeometry> qzObjLoad::buildGeometry(const std::string& name, qzObjGroup& group) {
  qzChunkFaces& faces = group.faces;
  const std::uint64_t corners = group.cornerCount();
  // A buffer counts in signed 32 bits.
  if (corners > std::uint64_t(INT_MAX) / 4) return {};

  qzMaterialState* material = mDefaultMaterialCopy.get();
  qzTextureState* textureState = nullptr;
  bool tangents = false;
  const auto found = mMaterials.find(group.materialName);
  if (found != mMaterials.end()) {
    textureState = found->second.textures.get();
    if (found->second.material) material = found->second.material.get();
    if (textureState)
      for (int i = 0; i < textureState->getNbTexture(); ++i)
        if (textureState->editTexture(std::uint32_t(i))->getBaseTexType() == qzTexture::BUMP) tangents = true;
  }
  const qzObjFaceType type = group.faceType;
  const bool withUv = type == OBJ_FACE_V_VT || type == OBJ_FACE_V_VT_VN;
  const bool withNormals = type == OBJ_FACE_V_VN || type == OBJ_FACE_V_VT_VN;
  qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  if (withUv) layout.SetTCoordChannels(0, 2);
  // Tangent space is computed only into slots the layout holds.
  if (tangents) {
    layout.SetTangentChannels(3);
    layout.SetBitangentChannels(3);
  }

  const std::uint64_t triangles = corners / 3;
  qzPointer<qzIndexBuffer> indices(new qzIndexBuffer(int(corners), qzIndexBuffer::IBT_32));
  // The polygon marks are taken in the weld's pass, or in a pass of their
  // own before the sort.
  std::uint64_t* const marks = group.polygonCount != 0 ? mPolygonMarks.data() : nullptr;
  if (marks) {
    const std::uint64_t words = (triangles + 63) / 64;
    std::fill(marks, marks + words, 0);
    marks[words] = ~std::uint64_t(0);
  }
  std::int32_t* index = indices->getData();
  const qzObjWeld* weld = &group.weld;
  std::uint64_t vertexCount = 0;
  if (weldsAsRead()) {
    // Welded as read: the first-use numbers become ranks, the marks come
    // from the corners' top bit.
    rankVertices(group.weld);
    vertexCount = group.weld.size();
    group.corners.forEachInOrder([&](std::uint64_t i, std::uint32_t corner) {
      if (marks) takeMark(marks, i, (corner & kCornerMark) != 0);
      index[i] = mWeldRanks[corner & ~kCornerMark];
      return true;
    });
  } else {
    // Out of core the weld reads the pages once, where the sort reads them a
    // pass per varying byte, but its tables take some 64 bytes a vertex:
    // past a quarter of the corners (and a few thousand vertices) they would
    // pass the 16 bytes a corner of the sort's permutations, and the weld
    // gives way to the sort.
    const std::uint64_t maxVertices = pagedOut() ? std::max<std::uint64_t>(corners / 4, 4096) : corners;
    vertexCount = weldCorners(index, faces, maxVertices, marks);
    weld = vertexCount != kWeldGaveUp ? &mWeld : nullptr;
  }
  if (faces.failed()) return {};
  if (!weld) {
    if (marks)
      faces.forEachInOrder([&](std::uint64_t i, const qzObjFaceOffset& f) {
        takeMark(marks, i, (f.position & kPolygonMark) != 0);
        return true;
      });
    if (mSortA.size() < corners) {
      mSortA.assign(mLargestGroup, 0);
      mSortB.assign(mLargestGroup, 0);
    }
    sortCorners(faces);
    vertexCount = findUniqueVertices(index, faces);
  }
  if (vertexCount > std::uint64_t(INT_MAX) / std::uint64_t(layout.GetChannelQuantityByte())) return {};
  qzPointer<qzVertexBuffer> vertices(new qzVertexBuffer(layout, int(vertexCount)));
  addVBufferData(*vertices, index, faces, type, weld);
  if (faces.failed() || mPositions.failed() || mNormals.failed() || mTexCoords.failed()) return {};

  if (group.polygonCount != 0) {
    auto nextMark = [&](std::uint64_t from) {
      std::uint64_t w = from / 64;
      std::uint64_t word = mPolygonMarks[w] & (~std::uint64_t(0) << (from % 64));
      while (word == 0) word = mPolygonMarks[++w];
      return w * 64 + lowestBit(word);
    };
    std::uint64_t t = nextMark(0);
    while (t < triangles) {
      const std::uint64_t o = nextMark(t + 1);
      if (o >= triangles) break;
      const std::uint64_t n = o - t + 3;
      mPolygonCorners.assign(index + 3 * t, index + 3 * t + 3);
      for (std::uint64_t k = t + 1; k <= o; ++k) mPolygonCorners.push_back(index[3 * k + 2]);
      // A polygon kept as its fan is reported: 38 past the clipping limit,
      // 39 for a corner that is not finite.
      const qzMeshUtils::tPolygonCut cut =
          qzMeshUtils::TriangulatePolygon(vertices.get(), mPolygonCorners.data(), index + 3 * t, std::uint32_t(n));
      if (cut == qzMeshUtils::tPolygonCut::FanTooLarge || cut == qzMeshUtils::tPolygonCut::FanNotFinite)
        error(cut == qzMeshUtils::tPolygonCut::FanTooLarge ? 38 : 39, -1,
              name + " (" + std::to_string(n) + " corners)");
      t = nextMark(o + 1);
    }
  }

  qzPointer<qzGeometry> geometry(new qzGeometry(vertices.get(), indices.get()));
  geometry->UpdateMS(!withNormals, tangents ? -1 : -2);
  geometry->setMaterialState(material, true);
  geometry->setTextureState(textureState, true);
  geometry->SetName(name);
  return geometry;
}

namespace {

// Stably sorts keys (carrying ids) on their low bits by an LSD radix sort
// whose digits' counts are all taken in one pass. Digits of up to 16 bits:
// the passes over the keys cost more than count tables that leave the
// first-level cache (the 57-bit keys of 490,000 vertices sort in 31 ms in
// six passes of 10 bits, in 14 ms in four of 15). Few keys get narrower
// digits, so that many small groups do not pay for large tables. The
// buffers are scratch; the result ends in keys and ids.
template <class Keys, class Ids> void sortByLowBits(Keys& keys, Ids& ids, Keys& keyBuffer, Ids& idBuffer, unsigned bits) {
  const std::size_t n = keys.size();
  const unsigned maxDigitBits = std::clamp(unsigned(std::bit_width(n)), 4u, 16u);
  const unsigned passes = (bits + maxDigitBits - 1) / maxDigitBits;
  if (passes == 0 || n < 2) return;
  const unsigned digitBits = (bits + passes - 1) / passes;
  const std::size_t digits = std::size_t(1) << digitBits;
  const std::uint64_t mask = digits - 1;
  std::vector<std::uint32_t> counts(passes * digits, 0);
  for (const std::uint64_t key : keys)
    for (unsigned p = 0; p < passes; ++p) ++counts[p * digits + ((key >> (digitBits * p)) & mask)];
  keyBuffer.resize(n);
  idBuffer.resize(n);
  for (unsigned p = 0; p < passes; ++p) {
    std::uint32_t* const at = counts.data() + p * digits;
    const unsigned shift = digitBits * p;
    std::uint32_t sum = 0;
    for (std::size_t d = 0; d < digits; ++d) {
      const std::uint32_t c = at[d];
      at[d] = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t to = at[(keys[i] >> shift) & mask]++;
      keyBuffer[to] = keys[i];
      idBuffer[to] = ids[i];
    }
    keys.swap(keyBuffer);
    ids.swap(idBuffer);
  }
}

std::uint64_t recordByte(const qzObjFaceOffset& f, int byte) {
  std::uint64_t word;
  switch (byte / 8) {
  case 0: word = std::uint64_t(f.position & ~kPolygonMark); break;
  case 1: word = std::uint64_t(f.normal); break;
  default: word = std::uint64_t(f.texCoord); break;
  }
  return (word >> (8 * (byte % 8))) & 0xFF;
}
} // namespace

// The out-of-core weld: one pass over the group's pages in file order.
std::uint64_t qzObjLoad::weldCorners(std::int32_t* index, const qzChunkFaces& faces, std::uint64_t maxVertices,
                                     std::uint64_t* marks) {
  mWeld.clear();
  const bool whole = faces.forEachInOrder([&](std::uint64_t i, qzObjFaceOffset f) {
    if (marks) takeMark(marks, i, (f.position & kPolygonMark) != 0);
    f.position &= ~kPolygonMark;
    const std::uint64_t before = mWeld.size();
    const std::uint32_t vertex = mWeld.add(f);
    index[i] = std::int32_t(vertex);
    return !(vertex == before && before == maxVertices);
  });
  // Stopped past the bound, or at a page that could not be read.
  if (!whole) {
    mWeld.clear();
    return kWeldGaveUp;
  }
  rankVertices(mWeld);
  for (std::uint64_t i = 0; i < faces.size(); ++i) index[i] = mWeldRanks[std::size_t(index[i])];
  return mWeld.size();
}

void qzObjLoad::rankVertices(const qzObjWeld& weld) {
  // Numbers in first-use order become ranks in triple order. Each field
  // less its smallest value takes as many bits as its spread needs; the
  // fields, position lowest and texture coordinate highest, are packed into
  // as few words as hold them (one in nearly every file), and the words are
  // sorted in turn, least significant first. Field values compare as
  // unsigned words, as they always have.
  const auto& weldKeys = weld.keys();
  const std::uint64_t unique = weldKeys.size();
  static constexpr std::int64_t qzObjFaceOffset::*kFields[] = {&qzObjFaceOffset::position, &qzObjFaceOffset::normal,
                                                               &qzObjFaceOffset::texCoord};
  std::uint64_t low[3] = {UINT64_MAX, UINT64_MAX, UINT64_MAX}, high[3] = {0, 0, 0};
  for (const qzObjFaceOffset& key : weldKeys)
    for (int f = 0; f < 3; ++f) {
      low[f] = std::min(low[f], std::uint64_t(key.*kFields[f]));
      high[f] = std::max(high[f], std::uint64_t(key.*kFields[f]));
    }
  struct Word {
    unsigned bits = 0;
    unsigned shift[3] = {0, 0, 0};
    bool holds[3] = {false, false, false};
  };
  std::vector<Word> words(1);
  for (int f = 0; f < 3; ++f) {
    const unsigned width = unique == 0 ? 0u : unsigned(std::bit_width(high[f] - low[f]));
    if (width == 0) continue;
    if (words.back().bits + width > 64) words.emplace_back();
    Word& word = words.back();
    word.shift[f] = word.bits;
    word.holds[f] = true;
    word.bits += width;
  }
  auto& keys = mWeldSortKeys;
  auto& order = mWeldOrder;
  keys.resize(unique);
  order.resize(unique);
  for (std::uint32_t k = 0; k < unique; ++k) order[k] = k;
  for (const Word& word : words) {
    for (std::uint64_t k = 0; k < unique; ++k) {
      const qzObjFaceOffset& f = weldKeys[order[k]];
      std::uint64_t key = 0;
      for (int field = 0; field < 3; ++field)
        if (word.holds[field]) key |= (std::uint64_t(f.*kFields[field]) - low[field]) << word.shift[field];
      keys[k] = key;
    }
    sortByLowBits(keys, order, mWeldKeyBuffer, mWeldOrderBuffer, word.bits);
  }
  mWeldRanks.resize(unique);
  for (std::uint64_t r = 0; r < unique; ++r) mWeldRanks[order[r]] = std::int32_t(r);
}

// Every pass reads the paged list in file order into one byte per corner,
// so a list larger than memory is streamed, never read at random.
void qzObjLoad::extractByte(const qzChunkFaces& faces, int byte) {
  for (std::uint64_t i = 0; i < faces.size(); ++i) mPassBytes[i] = std::uint8_t(recordByte(faces[i], byte));
}

void qzObjLoad::sortCorners(const qzChunkFaces& faces) {
  const std::uint64_t count = faces.size();
  mPassBytes.resize(count);
  std::vector<std::array<std::uint64_t, 256>> histograms(24);
  for (auto& h : histograms) h.fill(0);
  for (std::uint64_t i = 0; i < count; ++i) {
    const qzObjFaceOffset f = faces[i];
    for (int b = 0; b < 24; ++b) ++histograms[std::size_t(b)][recordByte(f, b)];
  }
  for (std::uint64_t i = 0; i < count; ++i) mSortA[i] = i;
  mVaryingBytes.clear();
  for (int b = 0; b < 24; ++b) {
    auto& h = histograms[std::size_t(b)];
    // A byte equal in every record leaves the order as it is.
    if (std::find(h.begin(), h.end(), count) != h.end()) continue;
    mVaryingBytes.push_back(b);
    std::uint64_t sum = 0;
    for (auto& slot : h) {
      const std::uint64_t c = slot;
      slot = sum;
      sum += c;
    }
    extractByte(faces, b);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = mSortA[i];
      mSortB[h[mPassBytes[at]]++] = at;
    }
    std::swap(mSortA, mSortB);
  }
}

std::uint64_t qzObjLoad::findUniqueVertices(std::int32_t* index, const qzChunkFaces& faces) {
  const std::uint64_t count = faces.size();
  // A corner starts a new vertex when any varying byte differs from its
  // predecessor's in sorted order; mSortB collects that, then becomes the
  // first-corner flags in file order.
  std::fill(mSortB.begin(), mSortB.begin() + std::ptrdiff_t(count), 0);
  for (const int b : mVaryingBytes) {
    extractByte(faces, b);
    for (std::uint64_t i = 1; i < count; ++i)
      if (mPassBytes[mSortA[i]] != mPassBytes[mSortA[i - 1]]) mSortB[i] = 1;
  }
  std::uint64_t vertex = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i != 0 && mSortB[i]) ++vertex;
    index[mSortA[i]] = std::int32_t(vertex);
  }
  // Flags by file position: one pass marks the first corner of each vertex.
  auto& first = mPassBytes;
  std::fill(first.begin(), first.end(), 0);
  for (std::uint64_t i = 0; i < count; ++i)
    if (i == 0 || mSortB[i]) first[mSortA[i]] = 1;
  return count == 0 ? 0 : vertex + 1;
}

void qzObjLoad::addVBufferData(qzVertexBuffer& vertices, const std::int32_t* index, const qzChunkFaces& faces,
                               qzObjFaceType type, const qzObjWeld* weld) {
  const bool withUv = type == OBJ_FACE_V_VT || type == OBJ_FACE_V_VT_VN;
  const bool withNormals = type == OBJ_FACE_V_VN || type == OBJ_FACE_V_VT_VN;
  const auto set = [&](int v, const qzObjFaceOffset& f) {
    const std::uint64_t p = std::uint64_t(f.position & ~kPolygonMark);
    const qzObjVertex pos = p < mPositions.size() ? mPositions[p] : qzObjVertex{0, 0, 0};
    vertices.Position3(v) = Wm4::Vector3<float>(pos.x, pos.y, pos.z);
    if (withNormals) {
      const std::uint64_t n = std::uint64_t(f.normal);
      const qzObjVertex nor = n < mNormals.size() ? mNormals[n] : qzObjVertex{1, 0, 0};
      vertices.Normal3(v) = Wm4::Vector3<float>(nor.x, nor.y, nor.z);
    }
    if (withUv) {
      const std::uint64_t t = std::uint64_t(f.texCoord);
      const qzObjTCoord uv = t < mTexCoords.size() ? mTexCoords[t] : qzObjTCoord{0, 0, 0, 2};
      vertices.TCoord2(0, v) = Wm4::Vector2<float>(uv.u, uv.v);
    }
  };
  // The weld kept every vertex's triple, by first-use number: the corners
  // need not be read again.
  if (weld) {
    for (std::uint64_t k = 0; k < weld->size(); ++k) set(mWeldRanks[k], weld->keys()[k]);
    return;
  }
  for (std::uint64_t i = 0; i < faces.size(); ++i)
    if (mPassBytes[i]) set(index[i], faces[i]);
}

// ------------------------------------------------------------- whole load

bool qzObjLoad::run(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier) {
  const auto started = std::chrono::steady_clock::now();
  std::string slashed = path;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::int64_t size = -1;
  FILE* file = openRegularFile(slashed, size);
  if (!file) {
    error(12, -1, "");
    return false;
  }
  mNotifier = notifier;
  mFileSize = std::uint64_t(size);
  qzProgressNotifierGroupCloser closer;
  if (notifier) notifier->beginStepGroup(1, 2.0 * double(mFileSize), &closer);
  const bool read = readObj(file, size);
  std::fclose(file);
  if (!read) return false;
  mCurrentMaterialName.clear();
  importMaterials(qzDirUtils::ExtractFolder(slashed));
  const bool built = finish(out, path);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (built) std::cout << "Time to parse file " << elapsed.count() << " ms\n";
  return built;
}

bool qzObjLoad::finish(tObjects& out, const std::string& path) {
  mFileBuffer.reset();
  mFileBufferBytes = 0;
  // Reading is over: no group is left behind any more, and the groups go
  // one by one below.
  for (qzObjGroup* group : mBehind) group->isBehind = false;
  mBehind.clear();
  mBehindBytes = 0;

  std::uint64_t largest = 0;
  for (const auto& [name, group] : mGroups) largest = std::max(largest, group.cornerCount());
  if (largest == 0) {
    error(13, -1, "");
    return false;
  }
  qzPointer<qzNode> root(new qzNode());
  root->SetName(qzDirUtils::ExtractFileBaseName(path));
  qzRttiInterface* copy = nullptr;
  if (mDriver.mDefaultMaterial && mDriver.mDefaultMaterial->Clone(copy) && copy)
    mDefaultMaterialCopy = static_cast<qzMaterialState*>(copy);
  // The sort's permutations are made when a group first needs them.
  mLargestGroup = largest;
  mPolygonMarks.assign((largest / 3 + 63) / 64 + 1, 0);
  const std::size_t groupCount = mGroups.size();
  for (auto it = mGroups.begin(); it != mGroups.end(); it = mGroups.erase(it)) {
    if (it->second.cornerCount() == 0) continue;
    qzPointer<qzGeometry> geometry = buildGeometry(it->first, it->second);
    if (mNotifier) {
      mNotifier->incrementCurrentStepProgress(double(mFileSize) / double(groupCount));
      if (mNotifier->shouldCancel()) return false;
    }
    if (!geometry) continue;
    if (mDriver.mAddNodeInBetween) {
      auto* between = new qzNode();
      between->SetName(it->first);
      between->attachChild(geometry.get());
      root->attachChild(between);
    } else {
      root->attachChild(geometry.get());
    }
  }
  mSortA = {};
  mSortB = {};
  mWeld = qzObjWeld();
  mWeldRanks = {};
  mWeldSortKeys = {};
  mWeldKeyBuffer = {};
  mWeldOrder = {};
  mWeldOrderBuffer = {};
  out.emplace_back(root.get());
  root->UpdateGS_Flags();
  return true;
}

} // namespace qz
