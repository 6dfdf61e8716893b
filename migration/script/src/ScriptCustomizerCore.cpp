/*
 * Loads a script into a fresh QScriptEngine and runs its functions by hook index. Hooks are
 * declared first; a load then installs the helper functions, evaluates the text and stores the
 * function found under each declared name, so that a call needs no lookup by name. A call converts
 * the arguments to script values, runs the stored function and has ScriptResultConverter build the
 * answer. Script exceptions become an error text and flags on the object. Loads, clears and new
 * globals each take a new generation number, which tells holders of earlier answers that these may
 * be stale.
 */
#include <ScriptMigration/ScriptCustomizerCore.h>

#include "ScriptResultConverter.h"

#include <JsonQtKit/Json2Qt.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QByteArray>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QStringList>
#include <QUuid>
#include <QVarLengthArray>

#include <atomic>
#include <vector>

namespace kv::script {

namespace {

// Bounds the hook table, which grows to the highest declared index, at 256 entries.
constexpr int kMaxMethodIndex = 255;

qz::qzLogObject Log(qz::qzLogType type, const char* qualifier = nullptr) {
  return qz::qzLogObject(type, qualifier, qz::qzLog::editPtr());
}

// Results deeper than this are cut. The result is a Qt variant tree, which
// Qt copies, compares and frees recursively, as do the readers of results
// (the identity cards take 32 levels): its depth must stay within what any
// thread's stack holds. Real results are a few levels deep.
constexpr int kMaxResultDepth = 256;

// Reads the exception still pending in the engine, so it has to run before clearExceptions() or
// the engine's destruction. The text is the line number, the message, then the backtrace with one
// tabbed line per frame.
QString ErrorText(QScriptEngine& engine) {
  return QString::number(engine.uncaughtExceptionLineNumber()) + QStringLiteral(" : ") +
         engine.uncaughtException().toString() + QStringLiteral("\n\t") +
         engine.uncaughtExceptionBacktrace().join(QStringLiteral("\n\t"));
}

// Takes exactly one argument, converted to a string, so a number is accepted too: 5 is read as
// "5". On false a script exception is already pending and the caller only has to return.
bool OneString(QScriptContext* context, const char* name, QString& text) {
  if (context->argumentCount() != 1) {
    context->throwError(QString::fromLatin1(name) + QStringLiteral("(): Invalid arguments"));
    return false;
  }
  text = context->argument(0).toString();
  return true;
}

// Encodes the UTF-8 bytes of the text, so characters beyond Latin-1 are accepted: "é" gives
// "w6k=". Atob decodes to UTF-8 again and so reverses it.
QScriptValue Btoa(QScriptContext* context, QScriptEngine*) {
  QString text;
  if (!OneString(context, "btoa", text)) return QScriptValue();
  return QScriptValue(QString::fromLatin1(text.toUtf8().toBase64()));
}

QScriptValue Atob(QScriptContext* context, QScriptEngine*) {
  QString text;
  if (!OneString(context, "atob", text)) return QScriptValue();
  return QScriptValue(QString::fromUtf8(QByteArray::fromBase64(text.toLatin1())));
}

QScriptValue Uuid(QScriptContext* context, QScriptEngine*) {
  if (context->argumentCount() != 0)
    return context->throwError(QStringLiteral("uuid(): Invalid arguments"));
  return QScriptValue(QUuid::createUuid().toString());
}

QScriptValue ScriptLog(QScriptContext* context, QScriptEngine*) {
  QString text;
  if (!OneString(context, "log", text)) return QScriptValue();
  Log(qz::DEBUG, "script") << text.toUtf8().constData();
  return QScriptValue();
}

QScriptValue FileExists(QScriptContext* context, QScriptEngine*) {
  QString path;
  if (!OneString(context, "fileexists", path)) return QScriptValue();
  return QScriptValue(qz::qzDirUtils::FileExistsUtf8(path.toUtf8().toStdString()));
}

QScriptValue FolderExists(QScriptContext* context, QScriptEngine*) {
  QString path;
  if (!OneString(context, "folderexists", path)) return QScriptValue();
  return QScriptValue(qz::qzDirUtils::DirExistsUtf8(path.toUtf8().toStdString()));
}

/// A generation no customizer of the process has had: one made where a
/// destroyed one was, at its address, never repeats that one's.
std::uint64_t NextGeneration() {
  // Counts from 1. Relaxed order is enough, because only the uniqueness of the number matters and
  // no other data is published through it.
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

// The hook index is the position in mMethods, so skipped indexes leave entries with an empty name,
// which a load passes over. While mAvailable is true, mFunction belongs to the current engine.
// mReported holds back repeated warnings until the next clear.
struct ScriptCustomizerCore::Private {
  struct Method {
    std::string mName;
    QString mScriptName;
    bool mMandatory = false;
    bool mAvailable = false;
    bool mReported = false;
    QScriptValue mFunction;
  };
  std::vector<Method> mMethods;
  std::unique_ptr<QScriptEngine> mEngine;
  /// The engine's global object, the `this` of every hook call.
  QScriptValue mGlobal;
};

ScriptCustomizerCore::ScriptCustomizerCore(bool hostFunctions)
    : d(std::make_unique<Private>()), mHostFunctions(hostFunctions), mGeneration(NextGeneration()) {}

// Members are destroyed in reverse order of declaration, which would take the engine before
// mMethods and the functions it holds; hence the explicit order here.
ScriptCustomizerCore::~ScriptCustomizerCore() {
  // Script values must go before their engine.
  for (Private::Method& method : d->mMethods) method.mFunction = QScriptValue();
  d->mGlobal = QScriptValue();
  d->mEngine.reset();
}

// Has to precede the load that should find the hook: one added later stays absent until the next
// load. Declaring index 5 first makes six entries, of which 0 to 4 are nameless.
void ScriptCustomizerCore::declareMethod(int index, const std::string& name, bool mandatory) {
  if (index < 0 || index > kMaxMethodIndex) return;
  if (static_cast<std::size_t>(index) >= d->mMethods.size()) d->mMethods.resize(index + 1);
  Private::Method& method = d->mMethods[index];
  method.mName = name;
  method.mScriptName = QString::fromUtf8(name.c_str());
  method.mMandatory = mandatory;
}

bool ScriptCustomizerCore::validateScript() { return true; }
void ScriptCustomizerCore::onClearScriptCustomizer() {}

// The declarations (name, mandatory flag) survive, so the same object can load another script.
// Functions and the global object are released before the engine they belong to.
void ScriptCustomizerCore::clearScriptCustomizer() {
  mGeneration = NextGeneration();
  mScript.clear();
  mGlobals.clear();
  mLastError.clear();
  mLastCallFailed = false;
  mRuntimeError = false;
  mValid = false;
  for (Private::Method& method : d->mMethods) {
    method.mAvailable = false;
    method.mReported = false;
    method.mFunction = QScriptValue();
  }
  d->mGlobal = QScriptValue();
  d->mEngine.reset();
}

bool ScriptCustomizerCore::initializeScriptCustomizer(const QString& script) {
  clearScriptCustomizer();
  if (script.isEmpty()) return false;
  // Why a script was refused stays readable after the clear that refuses it.
  const auto refuse = [this](const QString& error) {
    clearScriptCustomizer();
    mLastError = error;
    return false;
  };

  d->mEngine = std::make_unique<QScriptEngine>();
  QScriptEngine& engine = *d->mEngine;
  d->mGlobal = engine.globalObject();
  QScriptValue& global = d->mGlobal;
  // Set before evaluate(), so that the script's top-level code already runs without "print" and
  // "eval" and with the helpers in place.
  global.setProperty(QStringLiteral("print"), QScriptValue(QScriptValue::UndefinedValue));
  global.setProperty(QStringLiteral("eval"), QScriptValue(QScriptValue::UndefinedValue));
  global.setProperty(QStringLiteral("btoa"), engine.newFunction(&Btoa, 1));
  global.setProperty(QStringLiteral("atob"), engine.newFunction(&Atob, 1));
  global.setProperty(QStringLiteral("uuid"), engine.newFunction(&Uuid, 0));
  if (mHostFunctions) {
    global.setProperty(QStringLiteral("log"), engine.newFunction(&ScriptLog, 1));
    global.setProperty(QStringLiteral("fileexists"), engine.newFunction(&FileExists, 1));
    global.setProperty(QStringLiteral("folderexists"), engine.newFunction(&FolderExists, 1));
  }
  mScript = script;

  engine.evaluate(script);
  if (engine.hasUncaughtException()) {
    const QString error = QStringLiteral("Fail to evaluate script, error at line ") + ErrorText(engine);
    Log(qz::CRITICAL) << error.toUtf8().constData();
    return refuse(error);
  }
  for (Private::Method& method : d->mMethods) {
    if (method.mName.empty()) continue;
    // Looked up on the global object, so both a function declaration and a global variable holding
    // a function count. Any other value leaves the hook absent, which refuses the script only if
    // the hook is mandatory.
    const QScriptValue function = global.property(method.mScriptName);
    method.mAvailable = function.isFunction();
    if (method.mAvailable) method.mFunction = function;
    if (!method.mAvailable && method.mMandatory) {
      const QString error = QStringLiteral("Method '") + method.mScriptName + QStringLiteral("' is missing");
      Log(qz::CRITICAL) << error.toUtf8().constData();
      return refuse(error);
    }
  }
  if (!validateScript()) return refuse(mLastError);
  // Set last: during validateScript() the hooks can already be called, while isScriptValid() still
  // answers false.
  mValid = true;
  // The clear at the start took a number too; with this one, an answer kept from a call made
  // during validateScript() does not count as belonging to the finished load.
  mGeneration = NextGeneration();
  return true;
}

bool ScriptCustomizerCore::isMethodAvailable(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < d->mMethods.size() &&
         d->mMethods[index].mAvailable;
}

QVariant ScriptCustomizerCore::callMethod(int index, const QList<QVariant>& arguments) {
  // Pointers spare a copy of each variant, and up to eight need no heap memory. They are valid
  // only as long as the caller's arguments, which outlive the call.
  QVarLengthArray<const QVariant*, 8> pointers;
  for (const QVariant& argument : arguments) pointers.append(&argument);
  return call(index, pointers.constData(), std::size_t(pointers.size()));
}

QVariant ScriptCustomizerCore::callMethod(int index, std::initializer_list<QVariant> arguments) {
  QVarLengthArray<const QVariant*, 8> pointers;
  for (const QVariant& argument : arguments) pointers.append(&argument);
  return call(index, pointers.constData(), std::size_t(pointers.size()));
}

// An absent hook returns before any state is touched, so hasLastCallFailed() still speaks of the
// last hook that ran. A success resets that flag only: mRuntimeError and mLastError keep an
// earlier failure until the next clear.
QVariant ScriptCustomizerCore::call(int index, const QVariant* const* arguments, std::size_t count) {
  if (!d->mEngine || !isMethodAvailable(index)) return QVariant();
  QScriptEngine& engine = *d->mEngine;
  Private::Method& method = d->mMethods[index];
  QScriptValueList values;
  values.reserve(static_cast<int>(count));
  for (std::size_t i = 0; i < count; ++i) values.append(engine.toScriptValue(*arguments[i]));
  const QScriptValue result = method.mFunction.call(d->mGlobal, values);
  // Reading the result may run the script's getters, which may throw too.
  ScriptResultConverter::Result converted;
  if (!engine.hasUncaughtException()) converted = ScriptResultConverter::Convert(result, kMaxResultDepth);
  // Covers both the hook and the getters run by the conversion; whatever was converted by then is
  // discarded.
  if (engine.hasUncaughtException()) {
    mLastCallFailed = true;
    mRuntimeError = true;
    mLastError = QStringLiteral("'") + method.mScriptName + QStringLiteral("' Script error at line ") +
                 ErrorText(engine);
    if (!method.mReported) {
      method.mReported = true;
      Log(qz::WARNING) << mLastError.toUtf8().constData();
    }
    // Left pending, the exception could make the next call look failed. It is cleared only after
    // ErrorText has read it.
    engine.clearExceptions();
    return QVariant();
  }
  mLastCallFailed = false;
  if (converted.truncated)
    Log(qz::WARNING) << "'" << method.mName << "' result nested deeper than " << kMaxResultDepth
                     << " levels: the deeper values were dropped";
  // The move is needed: a member of a local is not moved by a plain return, and the whole variant
  // would be copied.
  return std::move(converted.value);
}

// Usable only after a load, and each load drops the earlier globals. Within one load, calls add up
// and a repeated name takes the newer value. A global named like a hook does not replace it, since
// calls use the stored function. The log shows this call's entries, not the whole set.
bool ScriptCustomizerCore::declareGlobalVariables(const QMap<QString, QVariant>& variables, bool log) {
  if (!d->mEngine) return false;
  QScriptValue global = d->mEngine->globalObject();
  for (auto entry = variables.constBegin(); entry != variables.constEnd(); ++entry) {
    mGlobals.insert(entry.key(), entry.value());
    global.setProperty(entry.key(), d->mEngine->toScriptValue(entry.value()));
  }
  mGeneration = NextGeneration();
  if (log) {
    std::string json;
    qz::json::Json2Qt::Convert(variables, json, false);
    Log(qz::DEBUG, "script") << "Declare global variables " << json;
  }
  return true;
}

} // namespace kv::script
