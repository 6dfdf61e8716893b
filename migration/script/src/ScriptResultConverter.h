#pragma once

#include <QVariant>

class QScriptValue;

namespace kv::script {

/// Turns a script value into a Qt variant as QScriptValue::toVariant does,
/// except that every number is a double, and without recursing, so that a
/// result of any depth cannot exhaust the thread's stack:
/// - numbers are doubles, strings strings, booleans booleans, undefined and
///   null invalid variants;
/// - arrays are lists of their `length` entries (holes invalid, named
///   entries left out); other objects (functions, errors, wrapper objects
///   too) are maps of their own properties, non-enumerable ones included,
///   read through their getters; an array or object met again on the way
///   from the root is an empty list or map;
/// - dates, regular expressions, QObject and variant wrappers are what
///   toVariant gives, a wrapped whole number made a double.
///
/// An array or object lying deeper than `maxDepth` arrays and objects (the
/// root being the first) is an invalid variant in the result, and
/// `truncated` is set; one met again on the way from the root is still an
/// empty list or map there. Reading properties may run the script's getters, in
/// the value's engine; use it on that engine's thread.
class ScriptResultConverter {
public:
  struct Result {
    QVariant value;
    bool truncated = false;
  };
  static Result Convert(const QScriptValue& value, int maxDepth);
};

} // namespace kv::script
