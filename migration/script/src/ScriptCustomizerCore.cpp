#include <ScriptMigration/ScriptCustomizerCore.h>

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

#include <vector>

namespace kv::script {

namespace {

constexpr int kMaxMethodIndex = 255;

qz::qzLogObject Log(qz::qzLogType type, const char* qualifier = nullptr) {
  return qz::qzLogObject(type, qualifier, qz::qzLog::editPtr());
}

bool IsWholeNumberType(int type) {
  return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
         type == QMetaType::ULongLong;
}

// Whether the tree holds a number that Qt 5 made an integer: most results
// hold none, and are then not copied.
bool HasWholeNumbers(const QVariant& value) {
  const int type = value.userType();
  if (IsWholeNumberType(type)) return true;
  if (type == QMetaType::QVariantList) {
    const QVariantList& list = *static_cast<const QVariantList*>(value.constData());
    for (const QVariant& item : list)
      if (HasWholeNumbers(item)) return true;
  } else if (type == QMetaType::QVariantMap) {
    const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
    for (const QVariant& item : map)
      if (HasWholeNumbers(item)) return true;
  }
  return false;
}

// Qt 5 gives int for whole numbers; callers were written for doubles, as
// every script number is one.
void NumbersToDouble(QVariant& value) {
  const int type = value.userType();
  if (IsWholeNumberType(type)) {
    value = QVariant(value.toDouble());
  } else if (type == QMetaType::QVariantList && HasWholeNumbers(value)) {
    QVariantList list = value.toList();
    for (QVariant& item : list) NumbersToDouble(item);
    value = list;
  } else if (type == QMetaType::QVariantMap && HasWholeNumbers(value)) {
    QVariantMap map = value.toMap();
    for (QVariant& item : map) NumbersToDouble(item);
    value = map;
  }
}

QVariant ToVariant(const QScriptValue& value) {
  if (value.isNumber()) return QVariant(value.toNumber());
  if (value.isUndefined() || value.isNull() || !value.isValid()) return QVariant();
  QVariant variant = value.toVariant();
  NumbersToDouble(variant);
  return variant;
}

QString ErrorText(QScriptEngine& engine) {
  return QString::number(engine.uncaughtExceptionLineNumber()) + QStringLiteral(" : ") +
         engine.uncaughtException().toString() + QStringLiteral("\n\t") +
         engine.uncaughtExceptionBacktrace().join(QStringLiteral("\n\t"));
}

bool OneString(QScriptContext* context, const char* name, QString& text) {
  if (context->argumentCount() != 1) {
    context->throwError(QString::fromLatin1(name) + QStringLiteral("(): Invalid arguments"));
    return false;
  }
  text = context->argument(0).toString();
  return true;
}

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

} // namespace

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
};

ScriptCustomizerCore::ScriptCustomizerCore(bool hostFunctions)
    : d(std::make_unique<Private>()), mHostFunctions(hostFunctions) {}

ScriptCustomizerCore::~ScriptCustomizerCore() {
  // Script values must go before their engine.
  for (Private::Method& method : d->mMethods) method.mFunction = QScriptValue();
  d->mEngine.reset();
}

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

void ScriptCustomizerCore::clearScriptCustomizer() {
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
  QScriptValue global = engine.globalObject();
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
  mValid = true;
  return true;
}

bool ScriptCustomizerCore::isMethodAvailable(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < d->mMethods.size() &&
         d->mMethods[index].mAvailable;
}

QVariant ScriptCustomizerCore::callMethod(int index, const QList<QVariant>& arguments) {
  if (!d->mEngine || !isMethodAvailable(index)) return QVariant();
  QScriptEngine& engine = *d->mEngine;
  Private::Method& method = d->mMethods[index];
  QScriptValueList values;
  values.reserve(arguments.size());
  for (const QVariant& argument : arguments) values.append(engine.toScriptValue(argument));
  const QScriptValue result = method.mFunction.call(engine.globalObject(), values);
  if (engine.hasUncaughtException()) {
    mLastCallFailed = true;
    mRuntimeError = true;
    mLastError = QStringLiteral("'") + method.mScriptName + QStringLiteral("' Script error at line ") +
                 ErrorText(engine);
    if (!method.mReported) {
      method.mReported = true;
      Log(qz::WARNING) << mLastError.toUtf8().constData();
    }
    engine.clearExceptions();
    return QVariant();
  }
  mLastCallFailed = false;
  return ToVariant(result);
}

bool ScriptCustomizerCore::declareGlobalVariables(const QMap<QString, QVariant>& variables, bool log) {
  if (!d->mEngine) return false;
  QScriptValue global = d->mEngine->globalObject();
  for (auto entry = variables.constBegin(); entry != variables.constEnd(); ++entry) {
    mGlobals.insert(entry.key(), entry.value());
    global.setProperty(entry.key(), d->mEngine->toScriptValue(entry.value()));
  }
  if (log) {
    std::string json;
    qz::json::Json2Qt::Convert(variables, json, false);
    Log(qz::DEBUG, "script") << "Declare global variables " << json;
  }
  return true;
}

} // namespace kv::script
