// The naming rules of the VRML driver. VRML refers to a node again by its
// DEF name, so every name written must be an identifier of the VRML 97
// grammar (ISO/IEC 14772-1, clause A.2: no digit, sign or reserved character
// first, no white space or control character anywhere, no reserved word) and
// every DEF of a file must differ. Repeated names get the suffix "_|" and a
// number; a name already carrying such a suffix is read as base and number,
// so that names the system wrote come back without a second suffix.

#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include "qzVrmlNameRecords.h"

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSystem/qzStringUtils.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qz {

namespace {

// The bytes that no identifier may hold, in the order they are replaced.
constexpr std::string_view kForbidden = " \"#',.[\\]{}";
// What may not come first: the digits, then the forbidden bytes.
constexpr std::string_view kForbiddenFirst = "0123456789 \"#',.[\\]{}";

// White space and control bytes end an identifier, and a sign may not start
// one: either would cut the name in two or make it a number.
bool isControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Words that read as keywords, never as names.
bool isReservedWord(const std::string& text) {
  static const std::unordered_set<std::string> sWords = {
      "DEF",          "USE",        "PROTO",    "EXTERNPROTO", "eventIn", "eventOut",   "field",
      "exposedField", "TRUE",       "FALSE",    "NULL",        "ROUTE",   "TO",         "Script",
      "IS",           "MFColor",    "MFFloat",  "MFInt32",     "MFNode",  "MFRotation", "MFString",
      "MFVec2f",      "MFVec3f",    "SFBool",   "SFColor",     "SFFloat", "SFImage",    "SFInt32",
      "SFNode",       "SFRotation", "SFString", "SFTime",      "SFVec2f", "SFVec3f"};
  return sWords.count(text) != 0;
}

// The base and the suffix number of a name "base_|number". Only the last "_"
// is looked at; the number is what the C library's strtoll reads with base 0
// (so "0x10" is 16 and an empty text 0), and nothing may follow it.
bool splitSuffix(const std::string& name, std::string& base, std::int64_t& number) {
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore + 1 >= name.size() ||
      name[underscore + 1] != '|')
    return false;
  const char* rest = name.c_str() + underscore + 2;
  const char* end = name.c_str() + name.size();
  char* stop = nullptr;
  errno = 0;
  const locale_t cLocale = qzStringUtils::GetCLocale();
  const long long value =
      cLocale ? strtoll_l(rest, &stop, 0, cLocale) : std::strtoll(rest, &stop, 0);
  // A number beyond 64 bits is no suffix: strtoll would clamp it.
  if (errno == ERANGE || stop != end) return false;
  base.assign(name, 0, underscore);
  number = value;
  return true;
}

void putInBuffer(std::vector<char>& buffer, const std::string& base) {
  buffer.assign(base.begin(), base.end());
  buffer.push_back('\0');
}

// A name split into base and suffix, the base put into the buffer, and the
// base's record in the map (a fresh one when the base is new).
struct tSplitName {
  std::string base;
  std::int64_t number = 0;
  bool suffixed = false;
};

tItemSuffix& recordOf(const std::string& name, std::map<std::string, tItemSuffix>& names,
                      std::vector<char>& buffer, tSplitName& split) {
  split.suffixed = splitSuffix(name, split.base, split.number);
  if (!split.suffixed) split.base = name;
  putInBuffer(buffer, split.base);
  return names[split.base];
}

} // namespace

void qzVrmlMeshDriver::BuildCorrectId(std::string& text) {
  if (text.empty()) return;
  const unsigned char first = static_cast<unsigned char>(text.front());
  if (kForbiddenFirst.find(char(first)) != std::string_view::npos || first == '+' || first == '-')
    text.insert(text.begin(), '_');
  for (char& c : text) {
    if (kForbidden.find(c) != std::string_view::npos || isControl(static_cast<unsigned char>(c)))
      c = '_';
  }
  if (isReservedWord(text)) text.insert(text.begin(), '_');
}

std::string qzVrmlMeshDriver::CreateName(tNameBuffer& buffer, long long number) {
  assert(!buffer.empty() && buffer.back() == '\0');
  buffer.back() = '_';
  buffer.push_back('|');
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof(digits), number);
  buffer.insert(buffer.end(), digits, written.ptr);
  buffer.push_back('\0');
  return std::string(buffer.data(), buffer.size() - 1);
}

bool qzVrmlMeshDriver::GetUniqueName(const std::string& name, tNameMap& names, tNameBuffer& buffer,
                                     std::string& out) {
  tSplitName split;
  tItemSuffix& record = recordOf(name, names, buffer, split);
  if (!split.suffixed) {
    out = name;
    if (record.mBaseTaken) return false;
    record.mBaseTaken = true;
    return true;
  }
  if (!record.take(split.number)) {
    out = split.base;
    return false;
  }
  out = name;
  return true;
}

std::string qzVrmlMeshDriver::GetUniqueNameSet(const std::string& base, tNameMap& names,
                                               tNameBuffer& buffer) {
  const auto found = names.find(base);
  if (found == names.end()) return std::string();
  const std::int64_t number = found->second.mNextFree;
  putInBuffer(buffer, base);
  found->second.take(number);
  return CreateName(buffer, number);
}

void qzVrmlMeshDriver::RenameObject(qzObject* object, const std::string& name, tNameMap& names,
                                    tNameBuffer& buffer, tItemSet& seen) {
  const auto [item, inserted] = seen.insert(tItemToInsert{object, false});
  // An object met again (a material shared by several geometries) was
  // handled at its first meeting.
  if (!inserted) return;
  tSplitName split;
  tItemSuffix& record = recordOf(name, names, buffer, split);
  if (split.suffixed) {
    if (record.take(split.number)) {
      item->mUnique = true;
    } else {
      // The second pass gives it the next free number of its base.
      object->SetName(split.base);
    }
    return;
  }
  if (!record.mBaseTaken) {
    record.mBaseTaken = true;
    item->mUnique = true;
  }
}

void qzVrmlMeshDriver::RenameObjects(tNameMap& names, tNameBuffer& buffer, const tItemSet& seen) {
  for (const tItemToInsert& item : seen) {
    if (item.mUnique) continue;
    const std::string name = item.mObject->GetName();
    const auto found = names.find(name);
    if (found == names.end()) continue;
    const std::int64_t number = found->second.mNextFree;
    putInBuffer(buffer, name);
    item.mObject->SetName(CreateName(buffer, number));
    found->second.take(number);
  }
}

void qzVrmlMeshDriver::renameItemRecurse(qzSpatial* root, tNameMap& names, tNameBuffer& buffer,
                                         tItemSet& seen) const {
  // Depth first, a node before its children and the children in index
  // order, with a stack of our own: loaded trees may be very deep.
  std::vector<qzSpatial*> pending{root};
  while (!pending.empty()) {
    qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (!spatial) continue;
    if (spatial->IsDerived(qzBaseGeometry::TYPE)) {
      auto* geometry = static_cast<qzBaseGeometry*>(spatial);
      qzMaterialState* material = geometry->editMaterialState(false);
      if (material && !material->GetName().empty())
        RenameObject(material, material->GetName(), names, buffer, seen);
      if (!geometry->GetName().empty())
        RenameObject(geometry, geometry->GetName(), names, buffer, seen);
    } else if (spatial->IsDerived(qzNode::TYPE)) {
      auto* node = static_cast<qzNode*>(spatial);
      if (!node->GetName().empty()) RenameObject(node, node->GetName(), names, buffer, seen);
      for (int i = node->getNbChildren() - 1; i >= 0; --i) pending.push_back(node->getChild(i));
    }
  }
}

void qzVrmlMeshDriver::renameSpatialsAndMaterials(qzSpatial* root) const {
  tNameMap names;
  tNameBuffer buffer;
  tItemSet seen;
  renameItemRecurse(root, names, buffer, seen);
  RenameObjects(names, buffer, seen);
}

} // namespace qz
