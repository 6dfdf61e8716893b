/*
 * Orders attributes for display and converts value types to and from their words; one table serves
 * both directions, so a type added there is known to both.
 */
#include <TaskCore/AttributesDictionnaryInterface.h>

namespace kv::client {

namespace {

struct TypeWord {
  qz::qzVariant::Type type;
  const char* word;
};

constexpr TypeWord kTypeWords[] = {
    {qz::qzVariant::STRING, "string"}, {qz::qzVariant::INTEGER, "integer"},
    {qz::qzVariant::REAL, "real"},     {qz::qzVariant::DATETIME, "datetime"},
    {qz::qzVariant::BOOL, "boolean"},
};

} // namespace

bool AttributesDictionnaryInterface::AttributeInfo::OrderOperator(const AttributeInfo& first,
                                                                  const AttributeInfo& second) {
  // Higher priority comes first: 5 before 2. Names are compared only on equal priority and without
  // case, so "Abc" and "abc" are equivalent to a sort.
  if (first.mDisplayPriority != second.mDisplayPriority)
    return first.mDisplayPriority > second.mDisplayPriority;
  return first.mName.toLower() < second.mName.toLower();
}

AttributesDictionnaryInterface::~AttributesDictionnaryInterface() = default;

qz::qzVariant::Type AttributesDictionnaryInterface::AttributeTypeFromString(const QString& text) {
  // The match is exact, case included: "Integer" gives UNKNOWN.
  for (const TypeWord& entry : kTypeWords)
    if (text == QLatin1String(entry.word)) return entry.type;
  return qz::qzVariant::UNKNOWN;
}

QString AttributesDictionnaryInterface::AttributeTypeToString(qz::qzVariant::Type type) {
  for (const TypeWord& entry : kTypeWords)
    if (entry.type == type) return QString::fromLatin1(entry.word);
  // This word is not in the table, so reading it back falls through to UNKNOWN again.
  return QStringLiteral("unknown");
}

} // namespace kv::client
