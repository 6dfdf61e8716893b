// Reading of EXPRESS schemas (ISO 10303-11) in long form and the attribute
// order of ISO 10303-21 entity instances.
//
// The reader finds the ENTITY blocks with regular expressions and reads, per
// block, the SUBTYPE OF clause and the explicit attributes up to the first
// WHERE, UNIQUE or INVERSE clause; DERIVE sections only contribute their
// redeclarations of inherited attributes (SELF\supertype.name).
//
// ISO 10303-21 (clause 12.2.5) lists a simple instance's attributes
// supertypes first, in the order of the SUBTYPE OF clauses, and writes a
// complex instance as one partial entity per entity of its type, supertypes
// included, in alphabetical order, each with its own attributes only. An
// attribute that a subtype redeclares as derived is written "*" there.

#include <qzMeshDrivers/ExpressSchema.h>

#include <qzRegExp/qzRegExp.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>

#include <fstream>
#include <new>
#include <unordered_map>
#include <utility>

namespace qz::express {

namespace {

// The reader's case value, syntax option and flag for qzRegExp.
constexpr int kCaseSensitive = 0;
constexpr std::uint64_t kSyntax = 30;

const char kCommentPattern[] = "\\(\\*[\\s\\S]*\\*\\)";
// Tried at one "ENTITY" word at a time (\G), which parseSchema finds.
const char kEntityPattern[] = "\\GENTITY\\s+(\\w+)(?:(?:\\s+([^;]*))|(?:\\s*));([\\s\\S]*)END_ENTITY;";
const char kSupertypePattern[] = "SUBTYPE\\s+OF\\s+\\(([^\\)]+)\\)";
// \G holds a declaration to the reading position: one that does not start
// there fails at once instead of being sought again from every later
// character of the body.
const char kAttributePattern[] = "\\G([^:]+):([^;]+);";

std::string upper(std::string text) {
  qzStringUtils::toUpper(text);
  return text;
}

bool startsWith(const std::string& text, std::size_t at, const char* prefix) {
  return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// White space as the "C" locale classifies it, as trim removes it.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The patterns of one load and the way through one ENTITY block.
class EntityReader {
public:
  EntityReader()
      : mSupertype(kSupertypePattern, kCaseSensitive, kSyntax, false),
        mAttribute(kAttributePattern, kCaseSensitive, kSyntax, false) {
    mSupertype.setMinimal(true);
    mAttribute.setMinimal(true);
  }

  // match: the entity pattern's four texts. False after a CRITICAL line.
  bool read(const std::vector<std::string>& match, EntityTemplate& entity) {
    entity.clearEntity();
    entity.mName = match[1];
    readSupertypes(match[0], entity);
    return readAttributes(match[3], entity);
  }

private:
  void readSupertypes(const std::string& whole, EntityTemplate& entity) {
    if (mSupertype.indexIn(whole, 0) == qzRegExp::sInvalidOffset) return;
    std::vector<std::string> names;
    qzStringUtils::Split(mSupertype.capturedTexts()[1], ',', names, false);
    for (std::string& name : names) {
      qzStringUtils::trim(name);
      if (!name.empty()) entity.mSupertypes.push_back(std::move(name));
    }
  }

  // The body is walked by offset rather than cut at its front, so that a
  // block of many attributes is read in one pass.
  bool readAttributes(const std::string& body, EntityTemplate& entity) {
    std::size_t end = body.size();
    while (end > 0 && isBlank(body[end - 1])) --end;
    std::size_t at = 0;
    bool derive = false;
    for (;;) {
      while (at < end && isBlank(body[at])) ++at;
      if (at >= end || startsWith(body, at, "WHERE") || startsWith(body, at, "UNIQUE") ||
          startsWith(body, at, "INVERSE"))
        return true;
      if (startsWith(body, at, "DERIVE")) {
        at += 6;
        derive = true;
        continue;
      }
      const std::int64_t found = mAttribute.indexIn(body, static_cast<std::int64_t>(at));
      const std::vector<std::string> texts = mAttribute.capturedTexts();
      if (found != static_cast<std::int64_t>(at)) {
        qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Fail to parse entity " << entity.mName;
        return false;
      }
      at += texts[0].size();
      if (!addAttribute(texts, derive, entity)) return false;
    }
  }

  static bool addAttribute(const std::vector<std::string>& texts, bool derive, EntityTemplate& entity) {
    std::string declared = texts[1];
    qzStringUtils::trim(declared);
    const bool redeclared = qzStringUtils::StartsWith(declared, "SELF\\");
    if (redeclared) declared.erase(0, 5);
    Attribute attribute;
    attribute.mOptional = texts[2].find("OPTIONAL") != std::string::npos;
    attribute.mEntity = entity.mName;
    if (!redeclared) {
      // The entity's own derived attributes are not instance attributes.
      if (derive) return true;
      attribute.mName = std::move(declared);
      entity.mAttributes.push_back(std::move(attribute));
      return true;
    }
    std::vector<std::string> pieces;
    qzStringUtils::Split(declared, '.', pieces, false);
    if (pieces.size() != 2) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "Fail to analyze derived attribute " << declared << " of entity " << entity.mName;
      return false;
    }
    attribute.mName = qzStringUtils::trim(pieces[1]);
    attribute.mOriginalEntity = qzStringUtils::trim(pieces[0]);
    attribute.mRedeclared = true;
    attribute.mDerived = derive;
    entity.mAttributes.push_back(std::move(attribute));
    return true;
  }

  qzRegExp mSupertype;
  qzRegExp mAttribute;
};

// The original of every redeclaration, found through one index per
// attribute list: the first attribute of each (entity, name) pair.
class OriginalFinder {
public:
  Attribute* find(ExpressSchema::tAttributeList& list, const Attribute& redeclaration) {
    auto [index, made] = mIndexes.try_emplace(&list);
    if (made) {
      for (std::size_t i = 0; i < list.size(); ++i) index->second.try_emplace(key(list[i].mEntity, list[i].mName), i);
    }
    const auto found = index->second.find(key(redeclaration.mOriginalEntity, redeclaration.mName));
    return found == index->second.end() ? nullptr : &list[found->second];
  }

private:
  // Entity names hold no newline.
  static std::string key(const std::string& entity, const std::string& name) { return entity + '\n' + name; }

  std::unordered_map<const ExpressSchema::tAttributeList*, std::unordered_map<std::string, std::size_t>> mIndexes;
};

} // namespace

void Attribute::clearAttribute() {
  mName.clear();
  mEntity.clear();
  mOriginalEntity.clear();
  mOptional = mDerived = mRedeclared = mDerivedBySubtype = mOmitted = false;
}

void EntityTemplate::clearEntity() {
  mName.clear();
  mSupertypes.clear();
  mAttributes.clear();
}

ExpressSchema::ExpressSchema() = default;
ExpressSchema::ExpressSchema(const ExpressSchema& other) = default;
ExpressSchema& ExpressSchema::operator=(const ExpressSchema& other) = default;
ExpressSchema::~ExpressSchema() = default;

bool ExpressSchema::loadSchema(const std::string& pathUtf8) {
  mEntities.clear();
  // Paths are UTF-8 on this platform: the name opens the file as it is.
  std::ifstream file(pathUtf8, std::ios::binary);
  if (!file) {
    qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "Fail to open " << pathUtf8;
    return false;
  }
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  std::string text;
  bool read = file.good() && size >= 0 && static_cast<std::uint64_t>(size) <= kMaxSchemaBytes;
  if (read) {
    try {
      text.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      read = false;
    }
  }
  // A folder opens but gives nothing to read.
  if (read && size > 0) read = file.read(text.data(), size).gcount() == size;
  file.close();
  if (!read) {
    qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "Fail to read " << pathUtf8;
    return false;
  }
  if (!parseSchema(text)) return false;
  // A file without a single entity (empty, or not EXPRESS at all) would
  // make every save fail: it is no schema.
  if (mEntities.empty()) {
    qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "No ENTITY in express schema " << pathUtf8;
    return false;
  }
  return true;
}

bool ExpressSchema::parseSchema(std::string& text) {
  qzRegExp comment(kCommentPattern, kCaseSensitive, kSyntax, false);
  qzRegExp entityBlock(kEntityPattern, kCaseSensitive, kSyntax, false);
  comment.setMinimal(true);
  entityBlock.setMinimal(true);
  EntityReader reader;

  // A run that gives up is reported where it started, never read as the
  // end of the entities.
  const auto parseError = [](std::int64_t offset) {
    qzLogObject(WARNING, nullptr, qzLog::editPtr()) << "Error while parsing express schema at index " << offset;
    return false;
  };
  // A comment ends at a "*)": past the last one none can start, and a
  // search there would run from every "(*" of the rest to its end.
  const std::size_t lastClose = text.rfind("*)");
  if (lastClose != std::string::npos) {
    std::string tail = text.substr(lastClose + 2);
    text.resize(lastClose + 2);
    if (!comment.remove(text)) return parseError(0);
    text += tail;
  }

  // A block ends in "END_ENTITY;" after the semicolon of its header, so
  // none starts past the last semicolon before the last "END_ENTITY;":
  // the search stops there instead of trying each "ENTITY" of that stretch
  // against the whole rest of the text. Each "ENTITY" word before it is
  // tried in turn, which is where a search from offset would find a match.
  const std::size_t lastEnd = text.rfind("END_ENTITY;");
  if (lastEnd == std::string::npos || lastEnd == 0) return true;
  const std::size_t lastStart = text.rfind(';', lastEnd - 1);
  if (lastStart == std::string::npos) return true;
  // Blocks that start inside one another share their text; a valid schema
  // overlaps little, while nested headers would make every block hold the
  // rest of the file.
  const std::uint64_t blockTextLimit = kMaxEntityTextFactor * static_cast<std::uint64_t>(text.size());
  std::uint64_t blockText = 0;
  for (std::size_t from = 0;;) {
    const std::size_t candidate = text.find("ENTITY", from);
    if (candidate == std::string::npos || candidate > lastStart) return true;
    const std::int64_t found = entityBlock.indexIn(text, static_cast<std::int64_t>(candidate));
    from = candidate + 1;
    if (found == qzRegExp::sInvalidOffset) {
      if (!entityBlock.getErrorString().empty()) return parseError(static_cast<std::int64_t>(candidate));
      continue;
    }
    const std::vector<std::string> match = entityBlock.capturedTexts();
    if (match.size() != 4) return parseError(found);
    blockText += match[0].size();
    if (blockText > blockTextLimit) {
      qzLogObject(WARNING, nullptr, qzLog::editPtr())
          << "Error while parsing express schema at index " << found << ": ENTITY blocks overlap beyond "
          << kMaxEntityTextFactor << " times the length of the schema";
      return false;
    }
    EntityTemplate entity;
    if (!reader.read(match, entity)) return false;
    const std::string name = entity.mName;
    if (!mEntities.emplace(name, std::move(entity)).second) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr()) << "Duplicated ENTITY " << name;
      return false;
    }
  }
}

bool ExpressSchema::getAttributeList(const std::string& entityName, std::set<std::string>* visited,
                                     tAttributeList* out, bool ownOnly, std::size_t& walked) const {
  const auto root = mEntities.find(entityName);
  if (root == mEntities.end()) return false;
  const auto finish = [&](const EntityTemplate& entity) {
    if (visited) visited->insert(entity.mName);
    if (out) out->insert(out->end(), entity.mAttributes.begin(), entity.mAttributes.end());
  };
  if (ownOnly) {
    finish(root->second);
    return true;
  }
  const auto finishInherited = [&](const EntityTemplate& entity) {
    if (out != nullptr && entity.mAttributes.size() > kMaxInstanceAttributes - out->size()) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "Fail to list the attributes of entity " << entityName << ": more than " << kMaxInstanceAttributes
          << " attributes";
      return false;
    }
    finish(entity);
    return true;
  };
  // Depth first without recursion, so that a long chain of supertypes
  // cannot exhaust the stack; the entities on the way down tell a cycle.
  struct Step {
    const EntityTemplate* entity;
    std::size_t nextSupertype;
  };
  std::vector<Step> path{{&root->second, 0}};
  std::set<const EntityTemplate*> onPath{&root->second};
  while (!path.empty()) {
    Step& step = path.back();
    if (step.nextSupertype == step.entity->mSupertypes.size()) {
      if (!finishInherited(*step.entity)) return false;
      onPath.erase(step.entity);
      path.pop_back();
      continue;
    }
    const std::string& name = step.entity->mSupertypes[step.nextSupertype++];
    const auto supertype = mEntities.find(name);
    if (supertype == mEntities.end()) return false;
    if (onPath.count(&supertype->second) != 0) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "Cycle of supertypes through entity " << name << " while walking entity " << entityName;
      return false;
    }
    if (++walked > kMaxInheritanceWalk) {
      qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
          << "Fail to walk the supertypes of entity " << entityName << ": more than " << kMaxInheritanceWalk
          << " entities";
      return false;
    }
    // Only the set is wanted: an entity in it came with all its ancestors.
    if (out == nullptr && visited != nullptr && visited->count(name) != 0) continue;
    onPath.insert(&supertype->second);
    path.push_back({&supertype->second, 0});
  }
  return true;
}

bool ExpressSchema::getAttributeList(const std::vector<std::string>& entityNames, tAttributeMap& out) const {
  out.clear();
  if (entityNames.empty()) return false;
  const bool simple = entityNames.size() == 1;
  std::size_t walked = 0;
  const auto fail = [&out] {
    out.clear();
    return false;
  };
  if (simple) {
    if (!getAttributeList(entityNames.front(), nullptr, &out[upper(entityNames.front())], false, walked))
      return fail();
  } else {
    std::set<std::string> visited;
    for (const std::string& name : entityNames) {
      const auto entity = mEntities.find(name);
      if (entity == mEntities.end()) return fail();
      for (const std::string& supertype : entity->second.mSupertypes) {
        if (!getAttributeList(supertype, &visited, nullptr, false, walked)) return fail();
      }
      visited.insert(name);
    }
    for (const std::string& name : visited) {
      if (!getAttributeList(name, nullptr, &out[upper(name)], true, walked)) return fail();
    }
  }

  OriginalFinder finder;
  for (auto& [key, list] : out) {
    for (Attribute& redeclaration : list) {
      if (!redeclaration.mRedeclared) continue;
      // A complex instance gets the original entity's key, empty if new; a
      // std::map keeps the other lists in place meanwhile.
      tAttributeList& originals = simple ? list : out[upper(redeclaration.mOriginalEntity)];
      Attribute* original = finder.find(originals, redeclaration);
      if (original == nullptr) {
        qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
            << "Fail to find original attribute '" << redeclaration.mName << "' declared in supertype '"
            << redeclaration.mOriginalEntity << "' and redeclared in '" << redeclaration.mEntity << "'";
        return fail();
      }
      // A derived value is never written: "*" holds the original's place,
      // in simple instances as in complex ones. An explicit redeclaration
      // replaces the original in a simple instance and stands beside it in
      // its own partial entity of a complex one.
      if (redeclaration.mDerived) {
        original->mDerivedBySubtype = true;
        redeclaration.mOmitted = true;
      } else if (simple) {
        original->mOmitted = true;
      }
    }
  }
  return true;
}

} // namespace qz::express
