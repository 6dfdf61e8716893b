#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qz::express {

/// One attribute declaration of an ENTITY block of an EXPRESS schema
/// (ISO 10303-11), as the Part 21 writer needs it. A plain value.
struct QZMESHDRIVERS_EXPORT Attribute {
  /// The name as written; for a redeclaration the part after the dot.
  std::string mName;
  /// The entity whose ENTITY block declares it.
  std::string mEntity;
  /// For a redeclaration only: the supertype named between "SELF\" and the
  /// dot, which declares the original attribute.
  std::string mOriginalEntity;
  /// The declared type text holds "OPTIONAL".
  bool mOptional = false;
  /// A redeclaration that stands in the DERIVE section.
  bool mDerived = false;
  /// "SELF\" supertype "." name: the redeclaration of an inherited attribute.
  bool mRedeclared = false;
  /// In query results for complex instances only: a subtype redeclares this
  /// attribute as derived, so it is written "*".
  bool mDerivedBySubtype = false;
  /// In query results only: the attribute is left out of the instance.
  bool mOmitted = false;

  /// Empties the texts and clears the flags.
  void clearAttribute();
};

/// One ENTITY block: its name, the supertypes of its SUBTYPE OF clause in
/// written order, and its own explicit attributes and redeclarations in
/// written order (its own derived attributes are not kept).
struct QZMESHDRIVERS_EXPORT EntityTemplate {
  std::string mName;
  std::vector<std::string> mSupertypes;
  std::vector<Attribute> mAttributes;

  void clearEntity();
};

/// The entities of an EXPRESS schema in long form, read from its text, and
/// the ordered attribute lists of simple and complex entity instances that
/// ISO 10303-21 writes. Types, functions, rules and the WHERE, UNIQUE and
/// INVERSE clauses are skipped.
///
/// A plain value: copies hold their own entities. loadSchema changes the
/// object; queries only read it, so several threads may query one schema
/// that nobody loads meanwhile. Failures answer false after one log line
/// (none for an unknown entity in a query).
class QZMESHDRIVERS_EXPORT ExpressSchema {
public:
  using tAttributeList = std::vector<Attribute>;
  /// Upper-case entity name -> its attributes; the key order is the order
  /// in which ISO 10303-21 writes the partial entities of a complex instance.
  using tAttributeMap = std::map<std::string, tAttributeList>;

  /// The largest schema file read, in bytes (the long form of AP242 has a
  /// few megabytes).
  static constexpr std::uint64_t kMaxSchemaBytes = 256ull << 20;
  /// The ENTITY blocks of a schema may hold together at most this many
  /// times its length (after comments): blocks overlap only where one
  /// starts inside another, which a real schema does in a few odd places
  /// at most.
  static constexpr std::uint64_t kMaxEntityTextFactor = 4;
  /// The most entities one query may walk through (supertypes reached along
  /// several paths count each time): far beyond any real schema, it keeps a
  /// lattice of shared supertypes from multiplying its attribute lists.
  static constexpr std::size_t kMaxInheritanceWalk = 100000;
  /// The most attributes a simple instance's list may hold: a supertype
  /// reached along several paths lists its attributes each time, and a
  /// walk within kMaxInheritanceWalk could still list billions of them.
  static constexpr std::size_t kMaxInstanceAttributes = 100000;

  ExpressSchema();
  ExpressSchema(const ExpressSchema& other);
  ExpressSchema& operator=(const ExpressSchema& other);
  ~ExpressSchema();

  /// Replaces the entities by those of the UTF-8 path's file. True when the
  /// whole file was read, every ENTITY block parsed and there was at least
  /// one; a failure keeps the entities parsed before it.
  bool loadSchema(const std::string& pathUtf8);

  /// The attributes of one instance made of the named entities (one name
  /// for a simple instance, each partial entity's name for a complex one,
  /// spelled as in the schema), in writing order. A simple instance gets
  /// one key with every inherited attribute; a complex one a key per
  /// partial entity, supertypes included, each with its own attributes.
  /// out is emptied first. False for an empty list, an unknown entity, a
  /// cycle of supertypes, a walk beyond kMaxInheritanceWalk, a simple
  /// instance beyond kMaxInstanceAttributes or a redeclaration without its
  /// original.
  bool getAttributeList(const std::vector<std::string>& entityNames, tAttributeMap& out) const;

private:
  /// The inherited walk of one entity: with ownOnly false, every supertype
  /// first (depth first, in written order), then the entity; each entity
  /// reached goes into visited and its own attributes onto out (either may
  /// be null). `walked` counts the entities reached for kMaxInheritanceWalk.
  QZMESHDRIVERS_NO_EXPORT bool getAttributeList(const std::string& entityName, std::set<std::string>* visited,
                                                tAttributeList* out, bool ownOnly, std::size_t& walked) const;
  /// Reads the ENTITY blocks of the whole schema text (comments are
  /// removed from it first).
  QZMESHDRIVERS_NO_EXPORT bool parseSchema(std::string& text);

  std::map<std::string, EntityTemplate> mEntities;
};

} // namespace qz::express
