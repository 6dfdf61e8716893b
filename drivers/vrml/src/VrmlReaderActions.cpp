// The scanner's conversions and the grammar actions over the reader's
// tables. Ownership follows the indices: an action that consumes an index
// moves its element into what it builds, or frees it.

#include "UnifiedParser.h"
#include "VrmlReaderHooks.h"
#include "VrmlReaderPrivate.h"
#include "tBoolElement.h"
#include "tNodeArray.h"
#include "tNodeBody.h"
#include "tNumericArrayElement.h"
#include "tStringArrayElement.h"

#include <qzVrmlDriver/VrmlReaderOwner.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <zlib.h>

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace qz {

namespace {

// Created once at the first call and kept for the life of the process. Number conversions take it
// explicitly, so a process locale with a decimal comma cannot change how a file is read.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Borrows the element: it stays in the reader's table, and the index must still be consumed. A
// missing element and one of another kind both give null, so callers handle them alike.
template <class T> T* elementAs(VrmlReaderPrivate& reader, std::int64_t index, std::uint32_t kind) {
  tParseElement* element = reader.elementAt(index);
  return element && element->is(kind) ? static_cast<T*>(element) : nullptr;
}

/// Moves element into container when it has the bit, else frees it.
template <class Container, class Element>
void moveInto(VrmlReaderPrivate& reader, Container& container, std::int64_t element,
              std::uint32_t bit) {
  // The bit is tested before the element leaves the table, and the index is spent on either path.
  // The cast below trusts the caller to pair Element with the bit that marks it.
  tParseElement* found = reader.elementAt(element);
  if (!found || !found->has(bit)) {
    reader.freeElement(element);
    return;
  }
  std::unique_ptr<tParseElement> taken = reader.takeElement(element);
  container.emplace_back(static_cast<Element*>(taken.release()));
}

void reportProgress(VrmlReaderPrivate& reader) {
  // A cancelled load has both handles null, so later nodes stop here and the notifier is not asked
  // again.
  if (!reader.mProgress || (!reader.mPlainFile && !reader.mGzipFile)) return;
  // For gzip input this is the offset in the compressed file, so the advances add up to bytes on
  // disk in both cases.
  const float position = reader.mGzipFile ? float(gzoffset(reader.mGzipFile))
                                          : float(std::ftell(reader.mPlainFile));
  const float advance = position - reader.mLastReportedPosition;
  // Small advances are held back, not lost: from 0, a position of 98304 reports nothing, and a
  // following 106496 reports 106496 in one step.
  if (advance < 102400.0f) return;
  reader.mLastReportedPosition = position;
  reader.mProgress->incrementCurrentStepProgress(advance);
  if (reader.mProgress->shouldCancel()) {
    // The scanner meets the end of its input once its buffer is used up;
    // the load fails whatever that leaves.
    reader.mCancelled = true;
    // Clearing the handles is what ends the input: vrmlReadInput answers 0 when neither is set.
    // The action that called this still runs to its end, as the tables are untouched.
    if (reader.mPlainFile) std::fclose(reader.mPlainFile);
    reader.mPlainFile = nullptr;
    if (reader.mGzipFile) gzclose(reader.mGzipFile);
    reader.mGzipFile = nullptr;
  }
}

} // namespace

std::size_t vrmlReadInput(VrmlReaderPrivate& reader, char* buffer, std::size_t capacity) {
  if (reader.mGzipFile) {
    // gzread answers -1 on failure, which is turned into 0, the end of input. Converted directly
    // to size_t it would be a huge count.
    const int read = gzread(reader.mGzipFile, buffer, unsigned(capacity));
    return read < 0 ? 0 : std::size_t(read);
  }
  if (reader.mPlainFile) return std::fread(buffer, 1, capacity, reader.mPlainFile);
  return 0;
}

int vrmlScanKeyword(VrmlReaderPrivate&, const char* word) {
  return VrmlReaderPrivate::keywordToken(word);
}

// The string stays in the reader's table until the action that receives the index frees it.
std::int64_t vrmlScanIntern(VrmlReaderPrivate& reader, const char* text) {
  return reader.storeString(text);
}

namespace {

/// What strtoll with base 0 reads whole, for the common words: decimal
/// integers without a leading zero. False leaves the word to strtoll.
bool decimalInteger(const char* word, std::size_t length, long long& value) {
  // The sign is stepped over because from_chars takes no leading plus.
  const char* begin = word + (length > 0 && (word[0] == '+' || word[0] == '-'));
  const char* end = word + length;
  // Zero itself is refused along with words such as 010, since strtoll with base 0 reads a leading
  // zero as octal.
  if (begin == end || *begin < '1' || *begin > '9') return false;
  for (const char* at = begin; at != end; ++at)
    if (*at < '0' || *at > '9') return false;
  // A magnitude that does not fit is left to strtoll. That includes -9223372036854775808, whose
  // digits alone exceed the largest long long but which strtoll reads exactly.
  const auto read = std::from_chars(begin, end, value);
  if (read.ec != std::errc() || read.ptr != end) return false;
  // Cannot overflow, as value lies between 1 and the largest long long here.
  if (word[0] == '-') value = -value;
  return true;
}

} // namespace

// Tries the cheap integer conversion first, then strtoll, then a double, and keeps the word as an
// identifier if none of them reads it to its end. The order decides the type: 5 becomes an
// integer, 5.0 a float.
int vrmlScanNumber(VrmlReaderPrivate& reader, const char* word, tVrmlValue& number) {
  const std::size_t length = std::strlen(word);
  long long integer = 0;
  char* end = nullptr;
  // Words with a point or an exponent (and no hexadecimal prefix) are no
  // integer: they skip the integer conversion.
  const char* digits = word + (word[0] == '+' || word[0] == '-');
  // Needed because e is also a hexadecimal digit: 0x1e5 would otherwise be taken for a word with
  // an exponent.
  const bool hexadecimal = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  const bool maybeInteger = hexadecimal || !std::strpbrk(word, ".eE");
  if (maybeInteger && decimalInteger(word, length, integer)) {
    number.value = integer;
    number.integer = 1;
    return kTokenNumber;
  }
  if (maybeInteger) {
    integer = strtoll_l(word, &end, 0, cLocale());
    // Accepted only if the whole word was read. 010 gives 8 and 0x1F gives 31, while for 08
    // strtoll stops at the 8, so the word goes on to the double conversion and becomes the float
    // 8.
    if (end != word && *end == '\0') {
      number.value = integer;
      number.integer = 1;
      return kTokenNumber;
    }
  }
  double real = 0.0;
  // from_chars ignores the locale, but refuses a leading plus, so that is skipped.
  const auto read = std::from_chars(word + (word[0] == '+'), word + length, real);
  const bool whole = read.ec == std::errc() && read.ptr == word + length;
  if (!whole && read.ec == std::errc::result_out_of_range) {
    // Out of the double's range: strtod's infinity or zero, as the C
    // library reads it.
    real = strtod_l(word, &end, cLocale());
  }
  // The second case accepts an out-of-range number such as 1e400 only when strtod also consumed
  // the whole word; 1e400x stays an identifier.
  if (whole || (read.ec == std::errc::result_out_of_range && end && *end == '\0')) {
    const float single = float(real);
    // The float's bytes are stored at the start of the wider integer field, zeroed first so that
    // the remaining bytes are defined. The integer flag tells readers which form it holds, and
    // floatOf undoes the packing.
    number.value = 0;
    std::memcpy(&number.value, &single, sizeof(single));
    number.integer = 0;
    return kTokenNumber;
  }
  // The same field now carries a string index, which the consuming action has to free.
  number.value = reader.storeString(word);
  number.integer = 0;
  return kTokenIdentifier;
}

void vrmlScanAppendText(VrmlReaderPrivate& reader, const char* text) { reader.mTextBuffer += text; }

void vrmlScanClearText(VrmlReaderPrivate& reader) { reader.mTextBuffer.clear(); }

const char* vrmlScanText(VrmlReaderPrivate& reader) { return reader.mTextBuffer.c_str(); }

int vrmlScanCharCount(const char* text) {
  int count = 0;
  // Continuation bytes have the form 10xxxxxx and are not counted. The two bytes C3 A9 thus count
  // as one character: C3 masks to C0, A9 to 80.
  for (const unsigned char* at = reinterpret_cast<const unsigned char*>(text); *at; ++at)
    count += (*at & 0xC0) != 0x80;
  return count;
}

void vrmlScanComment(VrmlReaderPrivate&, const char*, int) {}

void vrmlReportError(VrmlReaderPrivate& reader, const char* message, int line) {
  reader.mOwner.addErrorMessage(4, line, message);
}

void vrmlDiscardStrings(VrmlReaderPrivate& reader, std::initializer_list<std::int64_t> strings) {
  for (const std::int64_t index : strings) reader.freeString(index);
}

void vrmlDiscardElements(VrmlReaderPrivate& reader, std::initializer_list<std::int64_t> elements) {
  for (const std::int64_t index : elements) reader.freeElement(index);
}

std::int64_t vrmlActionScene(VrmlReaderPrivate& reader, std::int64_t statements) {
  // Names and cached images are valid for one parse only, so both go once the top-level list is
  // complete.
  reader.mDefinitions.clear();
  reader.mImageCache.clear();
  if (auto* array = elementAs<tNodeArray>(reader, statements, ParseKind::kNodeArray)) {
    reader.mResults.reserve(array->mNodes.size());
    for (const auto& node : array->mNodes) {
      // Only items marked as objects or shapes reach the results; a material or coordinate array
      // at the top level is dropped.
      if (!node->mItem || !(node->mItem->mKind & (ItemKind::kObject | ItemKind::kShape))) continue;
      if (qzObject* object = node->mItem->object()) reader.mResults.emplace_back(object);
    }
  }
  // Freed after the loop, because the items in the list hold the objects until the results have
  // them.
  reader.freeElement(statements);
  return 0;
}

std::int64_t vrmlActionNewNodeArray(VrmlReaderPrivate& reader, std::int64_t node) {
  // The list is stored even when the node is dropped, so that later appends have something to add
  // to.
  auto array = std::make_unique<tNodeArray>();
  moveInto<decltype(array->mNodes), tNode>(reader, array->mNodes, node, ParseKind::kNode);
  return reader.storeElement(std::move(array));
}

std::int64_t vrmlActionAppendNode(VrmlReaderPrivate& reader, std::int64_t array, std::int64_t node) {
  auto* nodes = elementAs<tNodeArray>(reader, array, ParseKind::kNodeArray);
  // Without a list both indices are freed, and the 0 answered makes later appends to it drop their
  // nodes too.
  if (!nodes) {
    reader.freeElement(array);
    reader.freeElement(node);
    return 0;
  }
  moveInto<decltype(nodes->mNodes), tNode>(reader, nodes->mNodes, node, ParseKind::kNode);
  return array;
}

std::int64_t vrmlActionKeepNode(VrmlReaderPrivate& reader, std::int64_t element) {
  const tParseElement* found = reader.elementAt(element);
  if (found && found->has(ParseKind::kNode)) return element;
  reader.freeElement(element);
  return 0;
}

std::int64_t vrmlActionNewBody(VrmlReaderPrivate& reader, std::int64_t element) {
  // An element that is no field value leaves an empty body instead of none. This matters because
  // vrmlActionNode drops a node that has no body, while an empty one still reaches its builder.
  auto body = std::make_unique<tNodeBody>();
  moveInto<decltype(body->mValues), tNodeBodyElement>(reader, body->mValues, element,
                                                      ParseKind::kFieldValue);
  return reader.storeElement(std::move(body));
}

std::int64_t vrmlActionAppendBodyElement(VrmlReaderPrivate& reader, std::int64_t body,
                                         std::int64_t element) {
  auto* values = elementAs<tNodeBody>(reader, body, ParseKind::kNodeBody);
  if (!values) {
    reader.freeElement(body);
    reader.freeElement(element);
    return 0;
  }
  moveInto<decltype(values->mValues), tNodeBodyElement>(reader, values->mValues, element,
                                                        ParseKind::kFieldValue);
  return body;
}

// Writes the name into the value itself and answers the value's own index. The name is freed on
// both paths, but only after it has been stored.
std::int64_t vrmlActionNameField(VrmlReaderPrivate& reader, std::int64_t name, std::int64_t value) {
  tParseElement* element = reader.elementAt(value);
  std::int64_t result = 0;
  if (element && element->has(ParseKind::kFieldValue)) {
    static_cast<tNodeBodyElement*>(element)->mFieldName = reader.stringAt(name);
    result = value;
  } else {
    reader.freeElement(value);
  }
  reader.freeString(name);
  return result;
}

std::int64_t vrmlActionBool(VrmlReaderPrivate& reader, int token) {
  // Any token other than kTokenTrue counts as false.
  return reader.storeElement(std::make_unique<tBoolElement>(token == kTokenTrue));
}

std::int64_t vrmlActionNewStrings(VrmlReaderPrivate& reader, std::int64_t text) {
  auto strings = std::make_unique<tStringArrayElement>();
  // Stored in the list before the table's string is freed.
  strings->mStrings.push_back(reader.stringAt(text));
  reader.freeString(text);
  return reader.storeElement(std::move(strings));
}

std::int64_t vrmlActionAppendString(VrmlReaderPrivate& reader, std::int64_t array,
                                    std::int64_t text) {
  auto* strings = elementAs<tStringArrayElement>(reader, array, ParseKind::kStrings);
  std::int64_t result = 0;
  if (strings) {
    strings->mStrings.push_back(reader.stringAt(text));
    result = array;
  } else {
    reader.freeElement(array);
  }
  reader.freeString(text);
  return result;
}

namespace {

// Valid only for a number whose integer flag is 0; otherwise value holds the integer itself and
// not a float's bytes.
float floatOf(const tVrmlValue& number) {
  float value = 0.0f;
  std::memcpy(&value, &number.value, sizeof(value));
  return value;
}

// Keeps numbers in one of two vectors, chosen by mAllIntegers: integers until the first real
// arrives, floats from then on. For 1 2 0.5 3 the integers 1 2 are moved over at 0.5, and the
// floats end as 1 2 0.5 3. The switch is never undone.
void appendNumber(tNumericArrayElement& numbers, const tVrmlValue& number) {
  if (!numbers.mAllIntegers) {
    numbers.mFloats.push_back(number.integer ? float(number.value) : floatOf(number));
  } else if (number.integer) {
    numbers.mIntegers.push_back(number.value);
  } else {
    numbers.mFloats.reserve(numbers.mIntegers.size() + 1);
    // Converted in order, so positions hold. Integers beyond 16777216 may be rounded here, which
    // is why index lists stay integers as long as they can.
    for (const std::int64_t integer : numbers.mIntegers) numbers.mFloats.push_back(float(integer));
    numbers.mFloats.push_back(floatOf(number));
    numbers.mIntegers.clear();
    numbers.mIntegers.shrink_to_fit();
    numbers.mAllIntegers = false;
  }
}

} // namespace

std::int64_t vrmlActionNewNumbers(VrmlReaderPrivate& reader, const tVrmlValue& number) {
  auto numbers = std::make_unique<tNumericArrayElement>();
  appendNumber(*numbers, number);
  return reader.storeElement(std::move(numbers));
}

std::int64_t vrmlActionAppendNumber(VrmlReaderPrivate& reader, std::int64_t numbers,
                                    const tVrmlValue& number) {
  auto* element = elementAs<tNumericArrayElement>(reader, numbers, ParseKind::kNumbers);
  if (!element) {
    reader.freeElement(numbers);
    return 0;
  }
  appendNumber(*element, number);
  return numbers;
}

std::int64_t vrmlActionNode(VrmlReaderPrivate& reader, std::int64_t type, std::int64_t body,
                            const tVrmlLocation& location) {
  // Called once for each node, which makes this the point where progress advances and a cancel is
  // noticed.
  reportProgress(reader);
  auto* values = elementAs<tNodeBody>(reader, body, ParseKind::kNodeBody);
  if (!values) {
    reader.freeString(type);
    reader.freeElement(body);
    return 0;
  }
  // May refer to the table's own string, so type is freed only after the last use of the name on
  // each path.
  const std::string& typeName = reader.stringAt(type);
  UnifiedParser* builder = reader.builderFor(typeName);
  if (!builder) {
    // An unknown type is reported with kind 0 and its name, and the node is dropped with
    // everything in its body.
    reader.mOwner.addErrorMessage(0, location.first_line, typeName);
    reader.freeString(type);
    reader.freeElement(body);
    return 0;
  }
  // The builder only borrows the body. Builders may keep pointers into its fields until they
  // build, as ImageTextureParser does with its URLs, so the body is freed after parse returns.
  std::unique_ptr<tNodeItem> item = builder->parse(values, location);
  reader.freeString(type);
  reader.freeElement(body);
  // A builder can answer no item, as the one for Switch does; the node then vanishes from its
  // parent.
  if (!item) return 0;
  return reader.storeElement(std::make_unique<tNode>(std::move(item)));
}

// Names the object and records a second item that shares it, while the node itself goes on to its
// parent. The name is entered once the node is built, so a USE inside that node can only find an
// earlier definition and never the node itself.
std::int64_t vrmlActionDefine(VrmlReaderPrivate& reader, std::int64_t name, std::int64_t node) {
  auto* defined = elementAs<tNode>(reader, node, ParseKind::kNode);
  if (!defined) {
    reader.freeElement(node);
    reader.freeString(name);
    return 0;
  }
  const tNodeItem* item = defined->mItem.get();
  if (!item) {
    reader.freeString(name);
    return node;
  }
  const std::string& text = reader.stringAt(name);
  std::unique_ptr<tNodeItem> copy;
  switch (item->mKind) {
  case ItemKind::kShape: {
    qzSpatial* spatial = static_cast<const tNodeItemShape*>(item)->mSpatial.get();
    if (spatial) {
      spatial->SetName(text);
      // With this setting a shape may be a node around a single child, and the child gets the name
      // as well.
      if (reader.mOwner.shouldLoadShapeAsNode() && spatial->IsDerived(qzNode::TYPE)) {
        auto* holder = static_cast<qzNode*>(spatial);
        if (holder->getNbChildren() == 1 && holder->getChild(0)) holder->getChild(0)->SetName(text);
      }
    }
    copy = std::make_unique<tNodeItemShape>(spatial);
    break;
  }
  case ItemKind::kAppearance: {
    const auto* appearance = static_cast<const tNodeItemAppearance*>(item);
    // Only the material takes the name; the texture state keeps its own.
    if (appearance->mMaterial) appearance->mMaterial->SetName(text);
    copy = std::make_unique<tNodeItemAppearance>(appearance->mMaterial.get(),
                                                 appearance->mTextures.get());
    break;
  }
  case ItemKind::kMaterial:
  case ItemKind::kNode:
  case ItemKind::kGeometry:
  case ItemKind::kTextures:
    if (item->object()) item->object()->SetName(text);
    copy = std::make_unique<tNodeItemQz>(item->mKind, item->object());
    break;
  // Arrays are recorded without being named.
  case ItemKind::kTexCoords:
  case ItemKind::kColors:
  case ItemKind::kCoordinates:
  case ItemKind::kNormals:
    copy = std::make_unique<tNodeItemQz>(item->mKind, item->object());
    break;
  // Other kinds pass through unrecorded. The kinds recorded above must match those vrmlActionUse
  // handles.
  default:
    reader.freeString(name);
    return node;
  }
  // The first definition of a name holds for the whole file.
  reader.mDefinitions.emplace(text, std::move(copy));
  reader.freeString(name);
  return node;
}

std::int64_t vrmlActionUse(VrmlReaderPrivate& reader, std::int64_t name,
                           const tVrmlLocation& location) {
  const std::string& text = reader.stringAt(name);
  const auto found = reader.mDefinitions.find(text);
  // Definitions must come before their use; an unknown name is reported with kind 2 and gives no
  // node.
  if (found == reader.mDefinitions.end()) {
    reader.mOwner.addErrorMessage(2, location.first_line, text);
    reader.freeString(name);
    return 0;
  }
  reader.freeString(name);
  const tNodeItem* item = found->second.get();
  std::unique_ptr<tNodeItem> used;
  qzObject* object = item->object();
  switch (item->mKind) {
  case ItemKind::kShape:
  case ItemKind::kNode: {
    if (!object || !object->IsDerived(qzSpatial::TYPE)) return 0;
    auto* spatial = static_cast<qzSpatial*>(object);
    // A spatial has one parent, so it is copied once it has been placed. One without a parent,
    // such as a node defined directly in a Switch, is used itself and costs no copy.
    if (spatial->getParent()) {
      // The budget is asked before copying, since nested definitions can multiply: ten levels that
      // each use the previous one twice give 1024 copies of the innermost. The flag marks the
      // parse as exhausted.
      if (!reader.spendUseCopies(*spatial)) {
        reader.mExhausted = true;
        return 0;
      }
      spatial = reader.mOwner.instanciateComponent(spatial);
    }
    if (item->mKind == ItemKind::kShape)
      used = std::make_unique<tNodeItemShape>(spatial);
    else
      used = std::make_unique<tNodeItemQz>(ItemKind::kNode, spatial);
    break;
  }
  // Appearances, and the states and arrays below, are shared between their uses, so they need no
  // copy and no budget.
  case ItemKind::kAppearance: {
    const auto* appearance = static_cast<const tNodeItemAppearance*>(item);
    used = std::make_unique<tNodeItemAppearance>(appearance->mMaterial.get(),
                                                 appearance->mTextures.get());
    break;
  }
  case ItemKind::kMaterial:
  case ItemKind::kTextures:
  case ItemKind::kTexCoords:
  case ItemKind::kColors:
  case ItemKind::kCoordinates:
  case ItemKind::kNormals:
    used = std::make_unique<tNodeItemQz>(item->mKind, object);
    break;
  case ItemKind::kGeometry: {
    if (!object || !object->IsDerived(qzBaseGeometry::TYPE)) return 0;
    // Geometry is copied at each use, whether or not it has a parent, so each use is charged.
    if (!reader.spendUseCopies(*static_cast<qzSpatial*>(object))) {
      reader.mExhausted = true;
      return 0;
    }
    qzSpatial* copy = reader.mOwner.copyNode(static_cast<qzSpatial*>(object));
    if (copy && copy->IsDerived(qzBaseGeometry::TYPE)) {
      auto* geometry = static_cast<qzBaseGeometry*>(copy);
      // The copy drops the material and textures of the shape it was defined in, leaving it free
      // to take those of the shape that uses it.
      geometry->setMaterialState(nullptr, true);
      geometry->setTextureState(nullptr, true);
    }
    used = std::make_unique<tNodeItemQz>(ItemKind::kGeometry, copy);
    break;
  }
  default:
    return 0;
  }
  return reader.storeElement(std::make_unique<tNode>(std::move(used)));
}

} // namespace qz
