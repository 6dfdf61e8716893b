// The search line and its pop-up driven as a user would: real widgets on the
// offscreen platform, keys sent through Qt's event delivery.

#include <3DAvaviSearch/3DAvaviSearchVersion.h>
#include <3DAvaviSearch/SearchLineEdit.h>
#include <3DAvaviSearch/kalCompleterListWidget.h>
#include <3DAvaviSearch/kalDMCompleter.h>

#include <KalKernel/kalDMTypes.h>
#include <KalKernel/qzCQLParser.h>
#include <KalKernel/CQLSearchClause.h>

#include <QKeyEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using kal::kalDMCompleter;
using kal::SearchLineEdit;

struct Operators : kalDMCompleter::SearchObject {
  bool isKeywordExpected(const QString&, int) override { return true; }
};

std::map<QString, kal::kalDMTypes> fields(std::initializer_list<const char*> names) {
  std::map<QString, kal::kalDMTypes> out;
  for (const char* name : names) out[QString::fromUtf8(name)] = {};
  return out;
}

QStringList shown(const kalDMCompleter& completer) {
  QStringList texts;
  for (int row = 0; row < completer.results()->count(); ++row)
    texts << completer.results()->item(row)->text();
  return texts;
}

// A window with a search line bound to a pop-up made as the plug-in makes
// it: no parent, no search object unless given, a frameless tool tip.
struct Fixture : ::testing::Test {
  void SetUp() override { make(nullptr); }

  void make(kalDMCompleter::SearchObject* object) {
    completer = std::make_unique<kalDMCompleter>(object, nullptr, Qt::ToolTip);
    completer->setModel(fields({"Length", "Mass"}), QString(), ':');
    window = std::make_unique<QWidget>();
    window->resize(400, 100);
    line = new SearchLineEdit(window.get());
    line->setGeometry(10, 10, 300, 24);
    line->setContentUpdater(completer.get());
    window->show();
  }

  // Types `text` in an empty line as key clicks, as a user does.
  void type(const char* text) {
    line->clear();
    QTest::keyClicks(line, QString::fromUtf8(text));
  }

  std::unique_ptr<kalDMCompleter> completer;
  std::unique_ptr<QWidget> window;
  SearchLineEdit* line = nullptr;
};

TEST_F(Fixture, FieldNamesAreProposedForTheirPrefix) {
  type(":le");
  EXPECT_TRUE(completer->isVisible());
  EXPECT_EQ(shown(*completer), QStringList{"Length"});
  type("le");
  EXPECT_FALSE(completer->isVisible()) << "without the prefix nothing is proposed";
  type(":");
  EXPECT_EQ(shown(*completer), (QStringList{"Length", "Mass"}));
  type(":x");
  EXPECT_FALSE(completer->isVisible());
  EXPECT_TRUE(completer->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(completer->objectName(), QStringLiteral("uiCompleter"));
}

TEST_F(Fixture, ChoosingInsertsOneQuotedTokenThatTheParserReadsBack) {
  type("a and :le");
  ASSERT_TRUE(completer->isVisible());
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_FALSE(completer->isVisible());
  EXPECT_EQ(line->text(), QStringLiteral("a and \":Length\""));
  EXPECT_EQ(line->cursorPosition(), line->text().size());

  // Quotes and backslashes in a field name are escaped, and the parser gives
  // the name back unchanged.
  completer->setModel(fields({"we\"ird\\name"}), QString(), ':');
  QSignalSpy selected(completer.get(), &kalDMCompleter::wordSelected);
  type(":we");
  ASSERT_TRUE(completer->isVisible());
  completer->onEditingFinished();
  ASSERT_EQ(selected.size(), 1);
  const QString token = selected.at(0).at(0).toString();
  EXPECT_EQ(token, QStringLiteral("\":we\\\"ird\\\\name\""));
  qz::qzCQLParser parser;
  ASSERT_TRUE(parser.parseString((token + " = 1").toStdString()));
  const auto* clause =
      static_cast<const qz::CQLSearchClause*>(parser.getCQLResult().getTerminalClauses().at(0));
  // Only \" is an escape in the search language: the doubled backslash stays.
  EXPECT_EQ(clause->index.index, ":we\"ird\\\\name");
}

TEST_F(Fixture, OperatorsAfterABlankReplaceIt) {
  Operators operators;
  make(&operators);
  type("a ");
  ASSERT_TRUE(completer->isVisible());
  EXPECT_EQ(shown(*completer), (QStringList{"and", "not", "or"}));
  completer->onEditingFinished();
  EXPECT_EQ(line->text(), QStringLiteral("a and"));
  EXPECT_EQ(line->cursorPosition(), 5);
  type("a :m");
  EXPECT_EQ(shown(*completer), QStringList{"Mass"}) << "operators only when no field fits";
}

TEST_F(Fixture, PopupHeightFollowsTheProposals) {
  completer->setModel(fields({"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}), QString(), ':');
  struct Case {
    const char* typed;
    int height;
  };
  for (const Case& c : {Case{":f", 256}, Case{":f1", 44}}) {
    type(c.typed);
    ASSERT_TRUE(completer->isVisible()) << c.typed;
    EXPECT_EQ(completer->height(), c.height) << c.typed;
    EXPECT_EQ(completer->width(), line->width());
  }
  completer->setModel(fields({"aa", "ab", "ac"}), QString(), ':');
  type(":a");
  EXPECT_EQ(completer->height(), 108);
  EXPECT_EQ(completer->pos(), line->mapToGlobal(QPoint(0, line->height())));

  // Near the bottom of the screen the pop-up opens above the field.
  const QRect available = line->screen()->availableGeometry();
  window->move(available.left(), available.bottom() - 150);
  QCoreApplication::processEvents();
  type(":a");
  EXPECT_EQ(completer->pos(), line->mapToGlobal(QPoint(0, 0)) - QPoint(0, 108));
}

TEST_F(Fixture, ArrowsDoNothingWhileHiddenAndControlSpaceOpens) {
  line->setText(":l");
  line->setCursorPosition(2);
  completer->hide();
  QTest::keyClick(line, Qt::Key_Down);
  QTest::keyClick(line, Qt::Key_Up);
  EXPECT_FALSE(completer->isVisible());
  EXPECT_EQ(line->text(), QStringLiteral(":l"));
  QTest::keyClick(line, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(completer->isVisible());
  EXPECT_EQ(line->text(), QStringLiteral(":l")) << "Control+Space is consumed";
  QTest::keyClick(line, Qt::Key_Escape);
  EXPECT_FALSE(completer->isVisible());
}

TEST_F(Fixture, KeysForThePopupAreForwardedWithTheirNativeCodes) {
  type(":");
  ASSERT_TRUE(completer->isVisible());
  // Down goes to the pop-up (which takes the focus) as a press and a release
  // that keep the native codes.
  struct Recorder : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        seen.push_back({static_cast<quint32>(key->key()), key->nativeScanCode(), key->nativeVirtualKey(), key->nativeModifiers()});
      }
      return false;
    }
    std::vector<std::array<quint32, 4>> seen;
  } recorder;
  completer->installEventFilter(&recorder);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, 116, 0xff54, 0x10, QString());
  QCoreApplication::sendEvent(line, &down);
  completer->removeEventFilter(&recorder);
  ASSERT_EQ(recorder.seen.size(), 2u);
  for (const auto& seen : recorder.seen)
    EXPECT_EQ(seen, (std::array<quint32, 4>{Qt::Key_Down, 116, 0xff54, 0x10}));

  // Any other key addressed to the pop-up goes back to the field.
  QTest::keyPress(completer.get(), Qt::Key_X, Qt::NoModifier);
  EXPECT_EQ(line->text(), QStringLiteral(":x"));
}

TEST_F(Fixture, BindingASecondFieldDisconnectsTheFirst) {
  auto* second = new SearchLineEdit(window.get());
  second->setGeometry(10, 50, 300, 24);
  second->setContentUpdater(completer.get());
  type(":l");
  QTest::keyClicks(second, QStringLiteral(":m"));
  ASSERT_TRUE(completer->isVisible());
  completer->onEditingFinished();
  EXPECT_EQ(second->text(), QStringLiteral("\":Mass\""));
  EXPECT_EQ(line->text(), QStringLiteral(":l"));
  // A destroyed field unbinds itself.
  delete second;
  emit completer->wordSelected(QStringLiteral("x"));
  EXPECT_EQ(line->text(), QStringLiteral(":l"));
}

TEST_F(Fixture, FieldOutlivingItsPopupDetaches) {
  type(":l");
  ASSERT_TRUE(completer->isVisible());
  // The pop-up is not owned by the fields it serves and may go first.
  completer.reset();
  EXPECT_EQ(line->completer(), nullptr);
  QTest::keyClicks(line, QStringLiteral("e"));
  QTest::keyClick(line, Qt::Key_Space, Qt::ControlModifier);
  window->move(window->pos() + QPoint(5, 5));
  line->resize(200, 24);
  line->onFocusChanged();
  line->onMainWidgetGeometryChanged();
  EXPECT_EQ(line->text(), QStringLiteral(":le"));
}

TEST_F(Fixture, ModelsReplaceAndClearTheirItems) {
  type(":");
  ASSERT_EQ(completer->results()->count(), 2);
  // Replacing the shown vector takes its items out of the list first.
  completer->setModel(fields({"Width"}), QStringLiteral("extra"), ':');
  EXPECT_EQ(completer->results()->count(), 0);
  type(":");
  ASSERT_EQ(shown(*completer), (QStringList{"Width", "extra"}));
  // The extra entry carries no prefix into the field.
  completer->results()->setCurrentRow(1);
  QSignalSpy selected(completer.get(), &kalDMCompleter::wordSelected);
  completer->onEditingFinished();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected.at(0).at(0).toString(), QStringLiteral("\"extra\""));
  completer->setModel(fields({"plain"}), QString(), 0);
  type("pl");
  EXPECT_EQ(shown(*completer), (QStringList{"plain"}));
  completer->clearModel();
  type(":");
  EXPECT_FALSE(completer->isVisible());
}

TEST(SearchWidgets, ListKeepsSelectAllAndArrowsFromShortcuts) {
  kal::kalCompleterListWidget list;
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool kept;
  };
  for (const Case& c : {Case{Qt::Key_A, Qt::ControlModifier, true}, Case{Qt::Key_Left, Qt::NoModifier, true},
                        Case{Qt::Key_Down, Qt::NoModifier, true}, Case{Qt::Key_A, Qt::NoModifier, false},
                        Case{Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, false}}) {
    QKeyEvent event(QEvent::ShortcutOverride, c.key, c.modifiers);
    event.ignore();
    const bool handled = list.event(&event);
    EXPECT_EQ(handled && event.isAccepted(), c.kept) << c.key;
  }
}

TEST(SearchWidgets, VersionRecord) {
  EXPECT_STREQ(_3DAvaviSearch::Version::GetDescStringMajorMinorReleaseRevisionDate(), "1.1.0.237 2026-6");
}

} // namespace
