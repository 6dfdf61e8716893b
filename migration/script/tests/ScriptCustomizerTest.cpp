// The script customiser core on real QtScript engines: loading, hooks,
// exceptions, value conversions, host functions and global variables.

#include <ScriptMigration/ScriptCustomizerCore.h>

#include "QzLogCapture.h"

#include <qzSystem/qzLog.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QRegExp>
#include <QScriptEngine>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

namespace {

using kv::script::ScriptCustomizerCore;

// Tests reach hooks by index: 0 to 2 are fixed and the hooks a test names itself start at 10.
// Index 0 is mandatory, which is why each script meant to load begins with kBase.
class TestCustomizer : public ScriptCustomizerCore {
public:
  explicit TestCustomizer(bool hostFunctions = false, std::vector<std::string> hooks = {})
      : ScriptCustomizerCore(hostFunctions) {
    declareMethod(0, "idcard_compute", true);
    declareMethod(1, "export_getPartBom", false);
    declareMethod(2, "search_computeResultLabel", false);
    // Declared mandatory although no script defines it. Scripts still load, so an index this high
    // must not take part in the check for missing hooks.
    declareMethod(300, "too_far", true);
    // The first hook a test names gets index 10, the second 11 and so on, clear of the fixed ones.
    // They are optional, so a script lacking one still loads.
    for (std::size_t i = 0; i < hooks.size(); ++i) declareMethod(10 + static_cast<int>(i), hooks[i], false);
  }
  // The answer validateScript will give; set it before loading, since the load is what asks for
  // it.
  bool mAccept = true;
  int mValidations = 0;

protected:
  // A refusal here makes the load fail without a CRITICAL line or an error text of its own, which
  // the "refused by validation" case relies on.
  bool validateScript() override {
    ++mValidations;
    return mAccept;
  }
};

const QString kBase = QStringLiteral("function idcard_compute(x) { return x; }\n");

// Returns copies in the order they were logged. Lines logged after the call are not in the result,
// so call it once the step under test is done.
std::vector<qztest::CapturedLine> Lines(const qztest::LogCapture& capture, qz::qzLogType type) {
  std::vector<qztest::CapturedLine> lines;
  for (const auto& line : capture.lines())
    if (line.type == type) lines.push_back(line);
  return lines;
}

TEST(ScriptCustomizerCore, LoadingChecksTextHooksAndValidation) {
  struct Case {
    const char* what;
    QString script;
    bool accept;
    bool loads;
    const char* critical; // start of the one CRITICAL line, or null
  };
  const Case cases[] = {
      {"empty text", QString(), true, false, nullptr},
      {"parse error", QStringLiteral("function ("), true, false,
       "Fail to evaluate script, error at line 1 : SyntaxError: Parse error"},
      {"throws while evaluated", QStringLiteral("var a = 1;\nthrow new Error('early');"), true, false,
       "Fail to evaluate script, error at line 2 : Error: early"},
      {"mandatory hook missing", QStringLiteral("function export_getPartBom() {}"), true, false,
       "Method 'idcard_compute' is missing"},
      {"mandatory hook not a function", QStringLiteral("var idcard_compute = 3;"), true, false,
       "Method 'idcard_compute' is missing"},
      {"refused by validation", kBase, false, false, nullptr},
      {"accepted", kBase + "function export_getPartBom() { return 1; }", true, true, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TestCustomizer customizer;
    customizer.mAccept = test.accept;
    // Starts after the customizer has been made, so anything its constructor logs is not counted
    // as part of the load.
    qztest::LogCapture capture;
    EXPECT_EQ(customizer.initializeScriptCustomizer(test.script), test.loads);
    EXPECT_EQ(customizer.isScriptValid(), test.loads);
    // A refused script is not kept: getScript() is empty after a failed load and does not return
    // the text that was tried.
    EXPECT_EQ(customizer.getScript(), test.loads ? test.script : QString());
    const auto critical = Lines(capture, qz::CRITICAL);
    if (test.critical) {
      ASSERT_EQ(critical.size(), 1u);
      // rfind with position 0 matches at the very start or not at all, so this is a prefix test.
      // The rest of the engine's message is left open.
      EXPECT_EQ(critical[0].message.rfind(test.critical, 0), 0u) << critical[0].message;
      EXPECT_EQ(customizer.getLastError().toStdString(), critical[0].message);
    } else {
      EXPECT_TRUE(critical.empty());
    }
    // Without a script no hook is there.
    EXPECT_EQ(customizer.isMethodAvailable(0), test.loads);
    // Hook 1 is optional. The "mandatory hook missing" script does define it, yet it is
    // unavailable there because the load as a whole failed.
    EXPECT_EQ(customizer.isMethodAvailable(1), test.loads);
    // No script in the table defines this optional hook, so it is unavailable even after a
    // successful load.
    EXPECT_FALSE(customizer.isMethodAvailable(2));
    EXPECT_FALSE(customizer.isMethodAvailable(300));
  }
}

TEST(ScriptCustomizerCore, ResultsComeBackAsMapsListsAndDoubles) {
  // The names get indexes 10 to 13 in this order, which are the numbers used in the calls below.
  TestCustomizer customizer(false, {"nested", "echo", "cycle", "scalars"});
  ASSERT_TRUE(customizer.initializeScriptCustomizer(
      kBase + "function nested() { return {b: 3, a: [1, 2.5]}; }\n"
              "function echo(m, l) { return {x: m.x + 1, n: l.length, s: m.s + '!', t: typeof m.x}; }\n"
              "function cycle() { var o = {k: 1}; o.self = o; return o; }\n"
              "function scalars() { return [true, 'text', null, undefined, [[2]]]; }\n"));

  const QVariant nested = customizer.callMethod(10, {});
  ASSERT_EQ(nested.userType(), QMetaType::QVariantMap);
  const QVariantMap map = nested.toMap();
  EXPECT_EQ(map.value("b").userType(), QMetaType::Double);
  EXPECT_EQ(map.value("b").toDouble(), 3.0);
  const QVariantList list = map.value("a").toList();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].userType(), QMetaType::Double);
  EXPECT_EQ(list[1].toDouble(), 2.5);

  const QVariant echoed =
      customizer.callMethod(11, {QVariantMap{{"x", 2}, {"s", "é"}}, QVariantList{1, 2, 3}});
  // The script sees 2 as a number and returns 3.0, the length of a three-item list is 3.0, and "é"
  // comes back unharmed, so text outside ASCII passes in both directions.
  EXPECT_EQ(echoed.toMap(), (QVariantMap{{"x", 3.0}, {"n", 3.0}, {"s", "é!"}, {"t", "number"}}));

  // A cycle ends instead of recursing without end.
  const QVariant cycle = customizer.callMethod(12, {});
  EXPECT_EQ(cycle.toMap().value("k"), QVariant(1.0));

  const QVariantList scalars = customizer.callMethod(13, {}).toList();
  ASSERT_EQ(scalars.size(), 5);
  EXPECT_EQ(scalars[0], QVariant(true));
  EXPECT_EQ(scalars[1], QVariant("text"));
  // null and undefined both come back as invalid variants, but each keeps its place in the list,
  // whose size is still 5.
  EXPECT_FALSE(scalars[2].isValid());
  EXPECT_FALSE(scalars[3].isValid());
  EXPECT_EQ(scalars[4], QVariant(QVariantList{QVariantList{2.0}}));
  EXPECT_EQ(scalars[4].toList()[0].toList()[0].userType(), QMetaType::Double);

  // Indexes without a hook: below the range, in the gaps at 3 and 9, just past the last hook at
  // 13, and far beyond. They give an invalid result but do not count as a failed call, as the
  // check after the loop shows.
  for (int index : {-1, 3, 9, 14, 300}) EXPECT_FALSE(customizer.callMethod(index, {}).isValid()) << index;
  EXPECT_FALSE(customizer.hasLastCallFailed());
}

// What one conversion keeps for the next (per engine, per thread) is right
// for each engine: two customizers called in turn, and each reloaded, so that
// a new engine may stand where a destroyed one was.
TEST(ScriptCustomizerCore, ResultsStayRightAcrossEnginesAndReloads) {
  // Holds a list within a list and a map within a map, so reading a result goes through several
  // arrays and objects and not just one.
  const QVariant expected = QVariantMap{{"l", QVariantList{1.0, QVariantList{2.0, 3.0}}}, {"m", QVariantMap{{"k", "v"}}}};
  const QString script = kBase + "function value() { return {l: [1, [2, 3]], m: {k: 'v'}}; }";
  TestCustomizer first(false, {"value"}), second(false, {"value"});
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(first.initializeScriptCustomizer(script));
    EXPECT_EQ(first.callMethod(10, {}), expected);
    // The second customizer is reloaded in rounds 0 and 2 only. In rounds 1 and 3 its engine is
    // thus older than the one the first customizer has just received.
    if (round % 2 == 0) ASSERT_TRUE(second.initializeScriptCustomizer(script));
    EXPECT_EQ(second.callMethod(10, {}), expected);
    // Called again right after the other engine's conversion, so anything carried over from that
    // one would show in this result.
    EXPECT_EQ(first.callMethod(10, {}), expected);
  }
}

// Every hook runs on the global object of the script loaded last, with its
// arguments as given, whether written in place or handed over in a list.
TEST(ScriptCustomizerCore, HooksRunOnTheGlobalObjectOfTheScriptLoadedLast) {
  // `n` starts at 0 with each load and goes up with each call, so the last entry of the result
  // tells whether the hook ran on a fresh global object or on one left from an earlier load.
  const QString script =
      kBase +
      "var G = this; var n = 0;\n"
      "function value(a, b) { n += 1; return [this.G === G, arguments.length, a, b, this.n]; }";
  TestCustomizer customizer(false, {"value"});
  for (int load = 0; load < 3; ++load) {
    SCOPED_TRACE(load);
    // Loads 0 and 1 follow one another without a clear, while load 2 comes after one, so both ways
    // to a new script are covered.
    if (load == 2) customizer.clearScriptCustomizer();
    ASSERT_TRUE(customizer.initializeScriptCustomizer(script));
    EXPECT_EQ(customizer.callMethod(10, {1, "x"}), (QVariantList{true, 2.0, 1.0, "x", 1.0}));
    // The counter is now 2: calls on one load share the script's global state, even though the
    // arguments are handed over differently.
    EXPECT_EQ(customizer.callMethod(10, QList<QVariant>{1, "x"}),
              (QVariantList{true, 2.0, 1.0, "x", 2.0}));
  }
}

// The integer types in which Qt may hand back a number. SameAsQt expects a double wherever Qt's
// result has one of these.
bool IsWholeNumberType(int type) {
  return type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong ||
         type == QMetaType::ULongLong;
}

// Whether `ours` is Qt's own conversion `qt` with every number a double,
// except inside a variant the caller gave (`asGiven`), which is kept as it is.
// Qt's trees here are a few levels deep, hence the recursion.
::testing::AssertionResult SameAsQt(const QVariant& ours, const QVariant& qt, const QString& where = "result",
                                    bool asGiven = false) {
  // `where` grows with each level, for example "result.o.l[1]", so a mismatch deep in a tree is
  // reported with the path to it.
  const auto differ = [&](const QString& why) {
    return ::testing::AssertionFailure() << where.toStdString() << ": " << why.toStdString();
  };
  // Comes before the type comparison, because here the types differ on purpose: Qt may give an int
  // 12 where a double 12.0 is expected. Inside a variant the caller gave, the check is skipped and
  // the int has to stay an int.
  if (!asGiven && IsWholeNumberType(qt.userType())) {
    if (ours.userType() != QMetaType::Double) return differ("a whole number is not a double");
    return ours.toDouble() == qt.toDouble() ? ::testing::AssertionSuccess() : differ("another number");
  }
  if (ours.userType() != qt.userType())
    return differ(QString("type ") + ours.typeName() + " instead of " + (qt.isValid() ? qt.typeName() : "invalid"));
  if (qt.userType() == QMetaType::Double) {
    const double a = ours.toDouble(), b = qt.toDouble();
    // Plain equality is not enough for doubles: NaN differs from itself, and 0 equals -0 although
    // the sign must be kept as well.
    const bool same = (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    return same ? ::testing::AssertionSuccess() : differ("another number");
  }
  if (qt.userType() == QMetaType::QVariantList) {
    const QVariantList a = ours.toList(), b = qt.toList();
    if (a.size() != b.size()) return differ(QString("%1 items instead of %2").arg(a.size()).arg(b.size()));
    // The first difference ends the comparison. `asGiven` is passed down, so whatever lies inside
    // a caller's variant is judged by the same rule as the variant itself.
    for (int i = 0; i < a.size(); ++i)
      if (auto same = SameAsQt(a[i], b[i], where + QString("[%1]").arg(i), asGiven); !same) return same;
    return ::testing::AssertionSuccess();
  }
  // A hash can only be a variant the caller gave; it is read as a map, so
  // that its numbers' types are compared too.
  const bool hash = qt.userType() == QMetaType::QVariantHash;
  if (qt.userType() == QMetaType::QVariantMap || hash) {
    const QVariantMap a = ours.toMap(), b = qt.toMap();
    // QMap keeps its keys sorted, so the order in which entries were added does not matter. Equal
    // key lists also ensure that the lookups below find an entry and do not fall back to an
    // invalid variant.
    if (a.keys() != b.keys())
      return differ("keys " + a.keys().join(',') + " instead of " + b.keys().join(','));
    // Once inside a hash, numbers must keep their own type: {"h": 1} stays an int, while the 3 in
    // the plain map {"n": 3} becomes a double.
    for (auto entry = b.constBegin(); entry != b.constEnd(); ++entry)
      if (auto same = SameAsQt(a.value(entry.key()), entry.value(), where + "." + entry.key(), asGiven || hash); !same)
        return same;
    return ::testing::AssertionSuccess();
  }
  return ours == qt ? ::testing::AssertionSuccess() : differ("another value");
}

TEST(ScriptCustomizerCore, ResultsConvertAsQtDoesWithDoubles) {
  struct Case {
    const char* what;
    const char* body; // of a hook called with the case's arguments (a, b)
    QVariantList arguments;
  };
  // Handed to the scripts by pointer, so it is declared before the loop and outlives every engine
  // that wraps it.
  QObject object;
  object.setObjectName("named");
  // In the array case the list ends as 1, hole, 3, hole, {x: 2}, hole: length 6, without `name`.
  // In the deepest-level case the root is level 1 and the loop adds 255 arrays, so the reference
  // back to the root sits in level 256 and must be an empty list, not a dropped value. The global
  // object case sets the named functions to undefined because the two engines do not offer the
  // same ones.
  const Case cases[] = {
      {"numbers", "return [0, 1, -1, 2.5, 2147483647, 2147483648, -2147483649, NaN, Infinity, -0, 1e300];", {}},
      {"scalars", "return ['', 'é', true, false, null, undefined, 7];", {}},
      {"scalar alone", "return 'text';", {}},
      {"whole number alone", "return 12;", {}},
      {"null alone", "return null;", {}},
      {"holes, length and named entries of an array",
       "var l = [1, , 3]; l.length = 6; l.name = 'n'; l[4] = {x: 2}; return l;", {}},
      {"own properties only, with non-enumerable ones and getters",
       "function P() { this.own = 1; } P.prototype.inherited = 2; var o = new P();"
       "Object.defineProperty(o, 'hidden', {value: 3, enumerable: false});"
       "o.__defineGetter__('got', function() { return [this.own]; });"
       "var bare = Object.create(null); bare.x = 4;"
       "return {o: o, bare: bare, digits: {'1': 'one', '02': 2}, empty: {}};", {}},
      {"dates and regular expressions", "return [new Date(86400000), /ab+c/gi, {d: new Date(0)}];", {}},
      {"functions, errors, wrappers and arguments",
       "function f(x, y) { return 1; } f.extra = 5;"
       "return {f: f, e: new Error('boom'), n: new Number(5), s: new String('ab'), b: new Boolean(true),"
       " args: (function() { return arguments; })(1, 2)};", {}},
      {"the Math object", "return Math;", {}},
      {"references back along the path and shared values",
       "var o = {k: 1}; o.self = o; var l = [1]; l.push(l); o.l = l; var a = {}, b = {a: a}; a.b = b;"
       "var s = {x: [1]}; return {o: o, a: a, s1: s, s2: [s, s], root: l};", {}},
      {"a reference back to the root from the deepest level kept",
       "var root = [], v = root; for (var i = 1; i < 256; ++i) { var n = []; v.push(n); v = n; }"
       " v.push(root, 1); return root;", {}},
      {"the script's global object",
       "print = eval = btoa = atob = uuid = undefined; return this;", {}},
      {"strings and keys holding NUL", "var o = {}; o['a\\0b'] = 'x\\0y'; return [o, 'p\\0'];", {}},
      {"values given by the caller",
       "return [a, {a: a, b: b}];",
       {QVariant::fromValue<QObject*>(&object),
        QVariantList{QDateTime::fromMSecsSinceEpoch(0, Qt::UTC), QByteArray("xy"), QVariantHash{{"h", 1}},
                     QVariantMap{{"n", 3}, {"l", QVariantList{1, 2}}}, qulonglong(7)}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const QString script = kBase + "function value(a, b) { " + test.body + " }";
    // Qt's answer comes from an engine separate from the customizer's, so neither run can see
    // objects the other has changed.
    QScriptEngine engine;
    engine.evaluate(script);
    ASSERT_FALSE(engine.hasUncaughtException()) << engine.uncaughtException().toString().toStdString();
    QScriptValueList values;
    for (const QVariant& argument : test.arguments) values.append(engine.toScriptValue(argument));
    // An invalid `this` makes QtScript use the global object, which is also what the customizer's
    // hooks run on; the case returning `this` depends on it.
    const QVariant qt = engine.globalObject().property("value").call(QScriptValue(), values).toVariant();

    TestCustomizer customizer(false, {"value"});
    ASSERT_TRUE(customizer.initializeScriptCustomizer(script));
    qztest::LogCapture capture;
    const QVariant ours = customizer.callMethod(10, test.arguments);
    EXPECT_FALSE(customizer.hasLastCallFailed());
    EXPECT_TRUE(SameAsQt(ours, qt));
    // The cases reach down to 256 levels but not beyond, so no warning about dropped values may
    // appear.
    EXPECT_TRUE(Lines(capture, qz::WARNING).empty());
  }
}

// Scripts nest results as deep as they like; what comes back stops at 256
// arrays or objects inside one another.
TEST(ScriptCustomizerCore, DeepResultsAreCutAtTheDepthLimit) {
  struct Case {
    const char* what;
    const char* body;
    bool cut;
  };
  // The limit counts arrays and objects alike. The second case adds two objects per round, so 128
  // rounds make 256 levels and still fit. With 257 arrays the innermost one is dropped and level
  // 256 holds an invalid entry. The getter case has no end at all, so only the limit stops the
  // reading.
  const Case cases[] = {
      {"256 arrays", "var v = 1; for (var i = 0; i < 256; ++i) v = [v]; return v;", false},
      {"256 objects", "var v = 1; for (var i = 0; i < 128; ++i) v = {properties: {k: v}}; return v;", false},
      {"257 arrays", "var v = 1; for (var i = 0; i < 257; ++i) v = [v]; return v;", true},
      {"100000 arrays", "var v = []; for (var i = 0; i < 100000; ++i) v = [v]; return v;", true},
      {"a getter giving a fresh object each read",
       "function make(key) { var o = {}; o.__defineGetter__(key, function() {"
       " return make(key == 'k' ? 'properties' : 'k'); }); return o; } return make('properties');", true},
      {"200000 objects", "var v = {}; for (var i = 0; i < 100000; ++i) v = {properties: {k: v}}; return v;", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TestCustomizer customizer(false, {"deep"});
    ASSERT_TRUE(customizer.initializeScriptCustomizer(kBase + "function deep() { " + test.body + " }"));
    // Every level down to the limit holds the one value of the level below.
    const auto descend = [](QVariant& level) {
      // Moves `level` down one value per round, so after 256 rounds the caller holds what lay just
      // below the limit: the number 1, or an invalid variant if the result was cut.
      for (int depth = 1; depth <= 256; ++depth) {
        const int type = level.userType();
        ASSERT_TRUE(type == QMetaType::QVariantList || type == QMetaType::QVariantMap) << depth;
        if (type == QMetaType::QVariantList) {
          const QVariantList list = level.toList();
          // Still one entry at the last level: a dropped value remains as an invalid entry and is
          // not removed from its list.
          ASSERT_EQ(list.size(), 1) << depth;
          level = list[0];
        } else {
          const QVariantMap map = level.toMap();
          ASSERT_EQ(map.size(), 1) << depth;
          // In the object cases the outermost key is "properties" and the keys alternate from
          // there, so odd depths have "properties" and even ones "k".
          EXPECT_EQ(map.firstKey(), depth % 2 ? "properties" : "k") << depth;
          level = map.first();
        }
      }
    };
    // The second call has its own capture: a cut result warns on each call, unlike a script error,
    // which warns once per load.
    for (int call = 0; call < 2; ++call) {
      qztest::LogCapture capture;
      QVariant level = customizer.callMethod(10, {});
      // Cutting a result is no failure; the caller still gets the upper 256 levels.
      EXPECT_FALSE(customizer.hasLastCallFailed());
      descend(level);
      // An ASSERT inside the lambda leaves just the lambda, so the test has to ask for itself
      // whether to go on.
      if (::testing::Test::HasFatalFailure()) return;
      const auto warnings = Lines(capture, qz::WARNING);
      if (test.cut) {
        EXPECT_FALSE(level.isValid());
        EXPECT_EQ(warnings.size(), 1u);
        // The size check above does not stop the test, so this keeps an empty list from being
        // indexed.
        if (!warnings.empty()) {
          EXPECT_EQ(warnings[0].message,
                    "'deep' result nested deeper than 256 levels: the deeper values were dropped");
        }
      } else {
        EXPECT_EQ(level.userType(), QMetaType::Double);
        EXPECT_EQ(level.toDouble(), 1.0);
        EXPECT_TRUE(warnings.empty());
      }
    }
  }
}

// A getter that throws while the result is read fails that call, as a
// throwing hook does, and leaves the next call alone.
TEST(ScriptCustomizerCore, ResultWhoseGetterThrowsFailsThatCallOnly) {
  // `bad` itself returns normally. Its error arises later, when the conversion reads property b
  // through the getter.
  TestCustomizer customizer(false, {"bad", "good"});
  ASSERT_TRUE(customizer.initializeScriptCustomizer(
      kBase + "function bad() { var o = {a: 1}; o.__defineGetter__('b', function() { throw new Error('no b'); });"
              " return o; }\nfunction good() { return [2]; }"));
  for (int call = 0; call < 2; ++call) {
    SCOPED_TRACE(call);
    qztest::LogCapture capture;
    EXPECT_FALSE(customizer.callMethod(10, {}).isValid());
    EXPECT_TRUE(customizer.hasLastCallFailed());
    EXPECT_TRUE(customizer.getLastError().startsWith("'bad' Script error")) << customizer.getLastError().toStdString();
    EXPECT_TRUE(customizer.getLastError().contains("no b"));
    // The second failing call is still reported through getLastError() but adds no further warning
    // to the log.
    EXPECT_EQ(Lines(capture, qz::WARNING).size(), call == 0 ? 1u : 0u);
    // Runs on the same engine right after the failure, so an exception left pending there would
    // spoil this result.
    EXPECT_EQ(customizer.callMethod(11, {}), QVariant(QVariantList{2.0}));
    EXPECT_FALSE(customizer.hasLastCallFailed());
  }
}

TEST(ScriptCustomizerCore, ThrowingHookIsInvalidAndWarnsOncePerLoad) {
  TestCustomizer customizer(false, {"f"});
  const QString script = kBase + "function f(a) { return g(a); }\nfunction g(a) { throw new Error('bad'); }";
  // The script is loaded a second time to show that the one-warning limit starts anew with each
  // load.
  for (int load = 0; load < 2; ++load) {
    SCOPED_TRACE(load);
    ASSERT_TRUE(customizer.initializeScriptCustomizer(script));
    qztest::LogCapture capture;
    EXPECT_FALSE(customizer.callMethod(10, {1}).isValid());
    EXPECT_FALSE(customizer.callMethod(10, {2}).isValid());
    EXPECT_TRUE(customizer.hasLastCallFailed());
    EXPECT_TRUE(customizer.hasRuntimeError());
    const std::string error = customizer.getLastError().toStdString();
    EXPECT_EQ(error.rfind("'f' Script error at line 3 : Error: bad\n\t", 0), 0u) << error;
    // The text after the first line lists the calls, and the caller f must be among them as well
    // as g.
    EXPECT_NE(error.find("\n\tf("), std::string::npos) << error;
    EXPECT_EQ(Lines(capture, qz::WARNING).size(), 1u);
    // The engine's exception was cleared: the next hook runs.
    EXPECT_EQ(customizer.callMethod(0, {5}).toDouble(), 5.0);
    EXPECT_FALSE(customizer.hasLastCallFailed());
  }
}

TEST(ScriptCustomizerCore, HostFunctionsNeedTheirFlag) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath("é.txt");
  // Creates an empty file; the temporary QFile closes it at the end of the statement. The accented
  // name makes the path checks below cover text outside ASCII.
  QFile(file).open(QIODevice::WriteOnly);
  const std::vector<std::string> hooks = {"run"};
  // Each probe is a function body, so a name that does not exist matters only when that probe
  // runs. typeof on an undeclared name gives "undefined" and does not throw, which lets `hosts`
  // run with the flag off.
  const QString script = kBase + "function run(code) { return code(); }\n"
                                 "var probes = {\n"
                                 "  btoa: function() { return btoa('é'); },\n"
                                 "  atob: function() { return atob('w6k='); },\n"
                                 "  atob2: function() { return atob('w6k=', 'x'); },\n"
                                 "  btoa0: function() { return btoa(); },\n"
                                 "  uuid: function() { return uuid(); },\n"
                                 "  print: function() { return print('x'); },\n"
                                 "  eval: function() { return typeof eval; },\n"
                                 "  log: function() { return log('hello'); },\n"
                                 "  hosts: function() { return [typeof log, typeof fileexists, typeof folderexists]; },\n"
                                 "  file: function() { return [fileexists(FILE), folderexists(FILE), folderexists(FOLDER), fileexists(FILE + 'x')]; }\n"
                                 "};\n"
                                 "function probe(name) { return probes[name](); }\n";
  for (bool host : {false, true}) {
    SCOPED_TRACE(host);
    TestCustomizer customizer(host, {"probe"});
    ASSERT_TRUE(customizer.initializeScriptCustomizer(script));
    // FILE and FOLDER are declared after the load. That is early enough, since the probes look
    // them up when they are called.
    ASSERT_TRUE(customizer.declareGlobalVariables({{"FILE", file}, {"FOLDER", folder.path()}}, false));
    const auto probe = [&](const char* name) { return customizer.callMethod(10, {QString(name)}); };
    // "é" is the two bytes C3 A9 in UTF-8, which encode to w6k=. A Latin-1 reading would be the
    // single byte E9 and give 6Q== instead.
    EXPECT_EQ(probe("btoa"), QVariant("w6k="));
    EXPECT_EQ(probe("atob"), QVariant("é"));
    // One argument too many is refused just as none at all is for btoa below: the call fails and
    // the error names the function.
    EXPECT_FALSE(probe("atob2").isValid());
    EXPECT_NE(customizer.getLastError().indexOf("atob(): Invalid arguments"), -1) << customizer.getLastError().toStdString();
    EXPECT_FALSE(probe("btoa0").isValid());
    EXPECT_NE(customizer.getLastError().indexOf("btoa(): Invalid arguments"), -1);
    const QString uuid = probe("uuid").toString();
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(uuid.size(), 38);
    EXPECT_NE(uuid, probe("uuid").toString());
    // Calling print ends in a TypeError, with or without the host functions.
    EXPECT_FALSE(probe("print").isValid());
    EXPECT_NE(customizer.getLastError().indexOf("TypeError"), -1);
    EXPECT_EQ(probe("eval"), QVariant("undefined"));
    if (!host) {
      EXPECT_EQ(probe("hosts").toList(), (QVariantList{"undefined", "undefined", "undefined"}));
      // The remaining probes call the host functions, which this customizer does not have.
      continue;
    }
    EXPECT_EQ(probe("hosts").toList(), (QVariantList{"function", "function", "function"}));
    // A file is not a folder and a folder is found as one, while the name with an extra letter
    // shows that a missing path gives false and no error.
    EXPECT_EQ(probe("file").toList(), (QVariantList{true, false, true, false}));
    // The script's log() writes DEBUG lines, so that type is switched on before the capture
    // begins.
    qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
    qztest::LogCapture capture;
    probe("log");
    const auto debug = Lines(capture, qz::DEBUG);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].message, "hello");
    EXPECT_EQ(debug[0].qualifier, "script");
  }
}

TEST(ScriptCustomizerCore, GlobalVariablesNeedAnEngineAndAreKept) {
  TestCustomizer customizer(false, {"teams"});
  // Before a load there is no engine to hold the variables. They are refused and not stored for
  // later, as the empty map below shows.
  EXPECT_FALSE(customizer.declareGlobalVariables({{"sTeamsInfo", QVariantList{}}}, true));
  EXPECT_TRUE(customizer.getGlobalVariables().isEmpty());

  ASSERT_TRUE(customizer.initializeScriptCustomizer(
      kBase + "function teams() { return sTeamsInfo[0].name + sCount; }"));
  qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, true);
  // QMap sorts by key, so sCount comes before sTeamsInfo in the logged text although it is written
  // second here.
  const QMap<QString, QVariant> globals{
      {"sTeamsInfo", QVariantList{QVariantMap{{"name", "team"}}}}, {"sCount", 2}};
  {
    qztest::LogCapture capture;
    EXPECT_TRUE(customizer.declareGlobalVariables(globals, true));
    const auto debug = Lines(capture, qz::DEBUG);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].message, R"(Declare global variables {"sCount":2,"sTeamsInfo":[{"name":"team"}]})");
    EXPECT_EQ(debug[0].qualifier, "script");
  }
  {
    qztest::LogCapture capture;
    // The flag decides whether the declaration is logged: the same kind of call with true wrote
    // one DEBUG line above.
    EXPECT_TRUE(customizer.declareGlobalVariables({{"sCount", 3}}, false));
    EXPECT_TRUE(Lines(capture, qz::DEBUG).empty());
  }
  // The second declaration named just sCount. It replaced 2 by 3 and left sTeamsInfo in place,
  // hence "team" followed by 3.
  EXPECT_EQ(customizer.callMethod(10, {}), QVariant("team3"));
  EXPECT_EQ(customizer.getGlobalVariables().value("sCount"), QVariant(3));
  EXPECT_EQ(customizer.getGlobalVariables().size(), 2);

  // Clearing removes the engine as well as the variables, so hooks are gone and a new declaration
  // is refused, just as before the first load.
  customizer.clearScriptCustomizer();
  EXPECT_TRUE(customizer.getGlobalVariables().isEmpty());
  EXPECT_FALSE(customizer.isMethodAvailable(0));
  EXPECT_FALSE(customizer.callMethod(0, {1}).isValid());
  EXPECT_FALSE(customizer.declareGlobalVariables(globals, false));
}

// What a caller keeps from a hook's answer holds while the generation stays:
// each step that can change the answers moves it, a hook call does not, and
// a customizer made in the storage of a destroyed one (same address) does
// not take up that one's generations.
TEST(ScriptCustomizerCore, GenerationMovesWithEveryChangeOfTheScript) {
  // std::optional keeps its object inside itself, so destroying and remaking the customizer reuses
  // the same storage. The address is noted to confirm that later.
  std::optional<TestCustomizer> customizer(std::in_place, false, std::vector<std::string>{"teams"});
  const TestCustomizer* const address = &*customizer;
  std::set<std::uint64_t> seen{customizer->getScriptGeneration()};
  // insert() reports true only for a number not seen before in this test. Returning to an earlier
  // generation would therefore fail too, and not just staying on the current one.
  const auto moved = [&] { return seen.insert(customizer->getScriptGeneration()).second; };
  const QString script = kBase + "function teams() { return 1; }";
  ASSERT_TRUE(customizer->initializeScriptCustomizer(script));
  EXPECT_TRUE(moved()) << "load";
  customizer->callMethod(10, {});
  EXPECT_FALSE(moved()) << "hook call";
  ASSERT_TRUE(customizer->declareGlobalVariables({{"sCount", 1}}, false));
  EXPECT_TRUE(moved()) << "globals";
  // A load that fails still discards the script that was there, so answers kept from it are no
  // longer valid and the generation has to move.
  EXPECT_FALSE(customizer->initializeScriptCustomizer(QStringLiteral("function (")));
  EXPECT_TRUE(moved()) << "failed load";
  ASSERT_TRUE(customizer->initializeScriptCustomizer(script));
  EXPECT_TRUE(moved()) << "second load";
  customizer->clearScriptCustomizer();
  EXPECT_TRUE(moved()) << "clear";

  customizer.reset();
  customizer.emplace(false, std::vector<std::string>{"teams"});
  // Without the same address, the check below would not cover a new customizer mistaken for the
  // old one.
  ASSERT_EQ(&*customizer, address);
  EXPECT_TRUE(moved()) << "new customizer";
  ASSERT_TRUE(customizer->initializeScriptCustomizer(script));
  EXPECT_TRUE(moved()) << "its load";
}

} // namespace
