// The widget builder: the factory registry with its per-parent pools, the
// attribute buttons, the pop-up's life and the version record.

#include <LumerisWidgets/GenericTools.h>
#include <LumerisWidgets/LegendTool.h>
#include <LumerisWidgets/LumerisWidgetsVersion.h>
#include <LumerisWidgets/PopupToolContainer.h>
#include <LumerisWidgets/VisibilityTool.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QVBoxLayout>

#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using kv::client::WidgetBuilder;

/// A recyclable row that counts the factory's calls and its returns.
class Row : public QWidget {
public:
  // The user data is the pointer given at registration and must point to an int. Only rows made
  // through this function are counted, not those a test creates with new.
  static QWidget* WidgetFactory(kv::client::ServicesInterface*, void* userData) {
    ++*static_cast<int*>(userData);
    return new Row();
  }
  // Neither an override nor a slot, so it can be called only by code that knows the type Row.
  void onWidgetReturnedToBuilder() { ++mReturns; }
  int mReturns = 0;
};

/// Registered nowhere.
class Unregistered : public Row {
public:
  static QWidget* WidgetFactory(kv::client::ServicesInterface*, void*) { return new Unregistered(); }
};

class BuilderFixture : public ::testing::Test {
protected:
  // The address of mCreated goes in as the factory's user data, so it has to stay valid for as
  // long as the builder may create rows.
  void SetUp() override {
    mBuilder = std::make_unique<WidgetBuilder>(nullptr, &mMain);
    ASSERT_TRUE(mBuilder->registerWidgetFactory<Row>(&mCreated));
  }
  Row* take(QWidget* parent) { return mBuilder->getWidget<Row>(parent); }
  /// `count` rows of the parent given back under it (made here: taking
  /// them from the builder could drain another parent's pool).
  void stock(QWidget* parent, int count) {
    for (int i = 0; i < count; ++i) {
      auto* row = new Row();
      // The parent is set before the row is given back because the pool is chosen by the parent
      // the row has at that moment.
      row->setParent(parent);
      mBuilder->giveBackWidget(row);
    }
  }

  QWidget mMain;
  int mCreated = 0;
  // Declared last so that it is destroyed first, while the main widget and the counter it was
  // given still exist.
  std::unique_ptr<WidgetBuilder> mBuilder;
};

// The pool works as a stack: first and second go in, second and first come out. The count stays at
// 2, which proves that both later requests were served without the factory.
TEST_F(BuilderFixture, ReturnsComeBackLastFirstWithoutFactoryCalls) {
  QWidget parent;
  Row* first = take(&parent);
  Row* second = take(&parent);
  EXPECT_EQ(mCreated, 2);
  EXPECT_EQ(first->parentWidget(), &parent);
  // A row is handed out hidden, so whoever takes it has to show it.
  EXPECT_FALSE(first->isVisibleTo(&parent));
  mBuilder->giveBackWidget(first);
  mBuilder->giveBackWidget(second);
  EXPECT_EQ(first->mReturns, 1);
  EXPECT_EQ(take(&parent), second);
  EXPECT_EQ(take(&parent), first);
  EXPECT_EQ(mCreated, 2);
}

TEST_F(BuilderFixture, AnotherParentsPoolServesOnlyAboveFifty) {
  struct Case {
    int stocked;
    bool taken;
  };
  // The limit is tested from both sides: 50 idle rows are kept for their own parent and the
  // factory runs, while with 51 one row moves over. Both parents die at the end of each pass, so
  // the second case does not see the first one's rows.
  for (const Case& c : {Case{50, false}, Case{51, true}}) {
    QWidget stocked, other;
    stock(&stocked, c.stocked);
    const int created = mCreated;
    Row* row = take(&other);
    EXPECT_EQ(mCreated, created + (c.taken ? 0 : 1)) << c.stocked;
    EXPECT_EQ(row->parentWidget(), &other);
    mBuilder->giveBackWidget(row);
  }
}

TEST_F(BuilderFixture, LargestSharedPoolServesAndAFullPoolDeletes) {
  QWidget small, large, other;
  stock(&small, 60);
  stock(&large, 70);
  Row* row = take(&other);
  EXPECT_EQ(row->parentWidget(), &other);
  // Row has no Q_OBJECT, so this search matches every QWidget child. The count is right only
  // because these parents hold nothing but rows.
  EXPECT_EQ(large.findChildren<Row*>().size(), 69);
  EXPECT_EQ(small.findChildren<Row*>().size(), 60);

  QWidget full;
  stock(&full, 500);
  auto* extra = new Row();
  extra->setParent(&full);
  // The pointer turns null when the row is destroyed. It is checked without running the event
  // loop, so the row must be deleted at once and not by deleteLater().
  QPointer<Row> watched = extra;
  mBuilder->giveBackWidget(extra);
  EXPECT_FALSE(watched) << "the 501st is deleted";
  EXPECT_EQ(full.findChildren<Row*>().size(), 500);
}

TEST_F(BuilderFixture, DestroyedParentTakesItsPoolAlong) {
  auto parent = std::make_unique<QWidget>();
  // Sixty rows are enough to serve another parent. If the pool outlived its parent, the request
  // below would get one of them and the factory count would not rise.
  stock(parent.get(), 60);
  parent.reset();
  // Neither a request for a new parent nor one reusing the address meets
  // the freed rows.
  const int created = mCreated;
  QWidget other;
  Row* row = take(&other);
  EXPECT_EQ(mCreated, created + 1);
  mBuilder->giveBackWidget(row);
  QWidget next;
  EXPECT_NE(take(&next), nullptr);
}

// Null is a pool key like any other parent: the same row comes back on the next request without a
// parent.
TEST_F(BuilderFixture, ParentlessReturnsPoolUnderNull) {
  Row* row = take(nullptr);
  EXPECT_EQ(row->parent(), nullptr);
  mBuilder->giveBackWidget(row);
  EXPECT_EQ(take(nullptr), row);
  mBuilder->giveBackWidget(row);
  // Left in the pool: the builder deletes it (the leak checker would tell).
}

// A second registration for a type is refused and its user data ignored. The type must match
// exactly: Unregistered derives from Row, yet Row's factory does not serve it.
TEST_F(BuilderFixture, RegistrationAndUnknownTypes) {
  int other = 0;
  EXPECT_FALSE(mBuilder->registerWidgetFactory<Row>(&other));
  take(nullptr);
  EXPECT_EQ(mCreated, 1) << "the first registration stays";
  EXPECT_EQ(other, 0);

  qztest::LogCapture log;
  const std::string name = typeid(Unregistered).name();
  EXPECT_EQ(mBuilder->getWidget<Unregistered>(nullptr), nullptr);
  // The messages for a failed request and a failed return have different wording, so each can be
  // counted by itself.
  EXPECT_TRUE(log.count("Unregister factory for type " + name) == 1);
  QPointer<Unregistered> stray = new Unregistered();
  // Giving a widget back hands over its ownership even when the type is unknown: the builder
  // deletes it and logs a critical message.
  mBuilder->giveBackWidget(stray.data());
  EXPECT_FALSE(stray);
  EXPECT_EQ(log.count("Unregister type " + name), 1);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Unregister type "));
}

TEST_F(BuilderFixture, AttributeButtons) {
  std::set<QPushButton*> buttons;
  // None is given back during the loop, so each request must yield a new button. The set proves it
  // by ending with 11 entries.
  for (int i = 0; i < 11; ++i) {
    QPushButton* button = mBuilder->getAttributeButton();
    EXPECT_TRUE(button->isHidden());
    EXPECT_TRUE(button->isCheckable());
    EXPECT_EQ(button->property("class").toString(), QStringLiteral("tagButton"));
    EXPECT_EQ(button->parent(), nullptr);
    buttons.insert(button);
  }
  EXPECT_EQ(buttons.size(), 11u);
  for (QPushButton* button : buttons) mBuilder->giveBackAttributeButton(button);
  // The set iterates in ascending order, so its greatest pointer was given back last and has to be
  // the first to come out again.
  QPushButton* last = *buttons.rbegin();
  EXPECT_EQ(mBuilder->getAttributeButton(), last);
  mBuilder->giveBackAttributeButton(last);
}

TEST_F(BuilderFixture, InstanceAndPopupLifetime) {
  EXPECT_EQ(WidgetBuilder::GetWidgetBuilder(), mBuilder.get());
  kv::client::PopupToolContainer* popup = mBuilder->getPopupToolContainer();
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->parentWidget(), &mMain);
  EXPECT_TRUE(popup->isHidden());
  ASSERT_TRUE(mBuilder->getVisibilityTool());
  EXPECT_EQ(mBuilder->getVisibilityTool()->getInternalName(), QString("visibility"));
  EXPECT_EQ(mBuilder->getVisibilityTool()->getName(), QString("Filtering"));
  ASSERT_TRUE(mBuilder->getLegendTool());
  EXPECT_EQ(mBuilder->getLegendTool()->getInternalName(), QStringLiteral("legend"));
  EXPECT_EQ(mBuilder->getLegendTool()->getName(), QStringLiteral("Legend"));

  // The pop-up holds a tool's widgets when the builder goes: they go home.
  class Tool : public kv::client::GenericTools {
  public:
    Tool() : GenericTools("tool", "Tool", QIcon()) {
      auto* layout = new QVBoxLayout(this);
      mHeader = new QWidget(this);
      layout->addWidget(mHeader);
    }
    QWidget* getHeader() override { return mHeader; }
    QWidget* getContent() override { return nullptr; }
    QWidget* mHeader;
  } tool;
  popup->grabToolWidget(&tool);
  // The header has left the tool by now, which gives the check after the builder's end something
  // to prove.
  ASSERT_NE(tool.mHeader->parentWidget(), &tool);
  {
    // The builder constructed last becomes the instance, whatever the variable's name suggests.
    // Its end leaves null and does not reinstate the fixture's builder, which is still alive.
    auto older = std::make_unique<WidgetBuilder>(nullptr, nullptr);
    EXPECT_EQ(WidgetBuilder::GetWidgetBuilder(), older.get());
  }
  EXPECT_EQ(WidgetBuilder::GetWidgetBuilder(), nullptr);
  // The tool is still alive here, so its header can return to it before the pop-up goes.
  mBuilder.reset();
  EXPECT_EQ(WidgetBuilder::GetWidgetBuilder(), nullptr);
  EXPECT_EQ(tool.mHeader->parentWidget(), &tool);
  EXPECT_FALSE(tool.isInPopupToolContainer());
}

// Containers go in any order at shutdown: the window that holds the pop-up
// may go before the builder, and a row that held an attribute button may go
// after giving it back.
TEST(WidgetBuilderOwnership, PiecesOutliveTheWidgetsTheyWereIn) {
  auto window = std::make_unique<QWidget>();
  auto* main = new QWidget(window.get());
  auto builder = std::make_unique<WidgetBuilder>(nullptr, main);
  QPointer<kv::client::PopupToolContainer> popup(builder->getPopupToolContainer());
  ASSERT_TRUE(popup);

  auto row = std::make_unique<QWidget>();
  QPushButton* button = builder->getAttributeButton();
  button->setParent(row.get());
  button->show();
  // The button is still a visible child of the row. Giving it back must detach it, or the row's
  // destructor would delete it along with its other children.
  builder->giveBackAttributeButton(button);
  const QPointer<QPushButton> watched(button);
  row.reset();
  ASSERT_TRUE(watched) << "an idle button is the builder's";
  EXPECT_EQ(builder->getAttributeButton(), button);
  EXPECT_EQ(button->parent(), nullptr);
  EXPECT_TRUE(button->isHidden());
  // Given back once more so that the builder owns it again, which is why the builder's end deletes
  // it below.
  builder->giveBackAttributeButton(button);

  // The pop-up is a descendant of the window through main and dies with it. The builder has to
  // notice this and return null afterwards, not a dangling pointer.
  window.reset();
  EXPECT_TRUE(popup.isNull());
  EXPECT_EQ(builder->getPopupToolContainer(), nullptr);
  builder.reset();
  EXPECT_TRUE(watched.isNull());
}

// The texts are C strings, hence the comparison by content. The parts are joined by dots, and the
// month follows the year without a leading zero.
TEST(LumerisWidgetsVersion, Texts) {
  using LumerisWidgets::Version;
  EXPECT_EQ(Version::GetMajor(), 3u);
  EXPECT_EQ(Version::GetMinor(), 2u);
  EXPECT_EQ(Version::GetRelease(), 18u);
  EXPECT_EQ(Version::GetRevision(), 237u);
  EXPECT_EQ(Version::GetYear(), 2026);
  EXPECT_EQ(Version::GetMonth(), 6);
  EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.2");
  EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(false), "3.2.18");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(true), "3.2.18.237");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
}

} // namespace
