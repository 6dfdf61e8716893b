#pragma once

#include <ScriptMigration/ScriptMigrationExport.h>

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace kv::script {

/// Base of the objects bound to a project's customisation script: it holds
/// a script engine made at each load, the script text, the declared global
/// variables, the last error and a table of hooks (script functions) by
/// index.
///
/// Scripts get "btoa", "atob" and "uuid", and with the host-functions flag
/// also "log", "fileexists" and "folderexists"; "print" and "eval" are
/// undefined. Values cross as Qt variants: maps become objects and lists
/// arrays; results come back with objects as maps, arrays as lists and every
/// number as a double. A customiser is used by one thread.
class SCRIPTMIGRATION_EXPORT ScriptCustomizerCore {
public:
  explicit ScriptCustomizerCore(bool hostFunctions);
  virtual ~ScriptCustomizerCore();
  ScriptCustomizerCore(const ScriptCustomizerCore&) = delete;
  ScriptCustomizerCore& operator=(const ScriptCustomizerCore&) = delete;

  /// Clears, then loads `script`: false for an empty text, a script that
  /// throws while evaluated (CRITICAL "Fail to evaluate script, error at
  /// line ..."), a missing mandatory hook (CRITICAL "Method 'NAME' is
  /// missing") or a refusal of validateScript. A refused script is cleared;
  /// getLastError keeps why.
  bool initializeScriptCustomizer(const QString& script);

  /// Calls hook `index` with `arguments`. An invalid QVariant without a
  /// script, for an unknown or absent hook, and when the hook or a getter of
  /// its result throws (the last error is set and logged as a WARNING the
  /// first time that hook fails after a load). A result nested deeper than 256 arrays and objects
  /// keeps its first 256 levels, the deeper ones invalid, and logs a WARNING
  /// "'NAME' result nested deeper than 256 levels: the deeper values were
  /// dropped" for that call.
  QVariant callMethod(int index, const QList<QVariant>& arguments);
  /// The same for arguments written in place (`callMethod(i, {a, b})`),
  /// without a list made for them.
  QVariant callMethod(int index, std::initializer_list<QVariant> arguments);
  bool isMethodAvailable(int index) const;

  /// False without an engine. Stores each entry and makes it a global of the
  /// script; with `log`, a DEBUG line (qualifier "script") "Declare global
  /// variables " and the map as JSON.
  bool declareGlobalVariables(const QMap<QString, QVariant>& variables, bool log);

  /// Forgets the script, its globals and errors, marks every hook absent
  /// and deletes the engine; does not call onClearScriptCustomizer.
  void clearScriptCustomizer();

  const QString& getScript() const { return mScript; }
  const QMap<QString, QVariant>& getGlobalVariables() const { return mGlobals; }
  const QString& getLastError() const { return mLastError; }
  bool isScriptValid() const { return mValid; }
  bool hasLastCallFailed() const { return mLastCallFailed; }
  bool hasRuntimeError() const { return mRuntimeError; }
  /// Changes with every load, clear and declaration of globals, to a value
  /// that no customizer of the process had before: a hook that reads nothing
  /// but its arguments and the script's globals answers equal arguments
  /// alike within one generation.
  std::uint64_t getScriptGeneration() const { return mGeneration; }

protected:
  /// Records hook `index` (0 to 255; larger ones are ignored).
  void declareMethod(int index, const std::string& name, bool mandatory);
  /// Called at the end of a load; false refuses the script. True here.
  virtual bool validateScript();
  /// For derived classes; the engine never calls it.
  virtual void onClearScriptCustomizer();

private:
  QVariant call(int index, const QVariant* const* arguments, std::size_t count);

  struct Private;
  std::unique_ptr<Private> d;
  QString mScript;
  QMap<QString, QVariant> mGlobals;
  QString mLastError;
  bool mHostFunctions;
  bool mValid = false;
  bool mLastCallFailed = false;
  bool mRuntimeError = false;
  std::uint64_t mGeneration;
};

} // namespace kv::script
