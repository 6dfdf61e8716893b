// The "Filtering" panel of the widget builder, bound to a real visibility
// and its layers, with TaskCore's content-list actions registered for
// layers under the plug-in's names on the test action manager and a small
// attribute dictionary standing in for a build's (the database adapter's
// dictionary needs a loaded build).

#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/LayerWidget.h>
#include <LumerisWidgets/ObjectGroupWidget.h>
#include <LumerisWidgets/VisibilityTool.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QTimer>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QUndoStack>

#include <memory>

namespace {

using kv::client::AttributesDictionnaryInterface;
using kv::client::LayerModel;
using kv::client::VisibilityTool;

/// Attributes in dictionary order; lookups by name.
class Dictionary : public AttributesDictionnaryInterface {
public:
  // The name doubles as the label. Entries are appended, so the order of the calls is the order
  // getDictionnary() returns.
  void add(const QString& name, const QStringList& values, bool quickSplit) {
    AttributeInfo info;
    info.mName = name;
    info.mLabel = name;
    info.mValues = values;
    info.mIsQuickSplitHelper = quickSplit;
    mInfos.push_back(info);
  }
  // A linear search in which the first match wins. An unknown name yields the default-constructed
  // mNone, a member because the returned reference must outlive the call.
  const AttributeInfo& getAttributeInfo(const QString& name) const override {
    for (const AttributeInfo& info : mInfos)
      if (info.mName == name) return info;
    return mNone;
  }
  const std::vector<AttributeInfo>& getDictionnary() const override { return mInfos; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>&
  getConfiguredNestedPathWithApplicableEffectivities() const override {
    return mPaths;
  }
  std::vector<AttributeInfo> mInfos;
  AttributeInfo mNone;
  std::map<std::string, std::set<std::string>> mPaths;
};

class DictionaryServices : public contenttest::ActionServices {
public:
  AttributesDictionnaryInterface* getAttributesDictionnary() override { return mDictionary; }
  // Null until a test sets it, which is how the tool sees a session without a dictionary. Not
  // owned.
  AttributesDictionnaryInterface* mDictionary = nullptr;
};

template <class T = QWidget> T* Part(const QWidget* tool, const char* name) {
  return tool->findChild<T*>(QString::fromLatin1(name));
}

/// Both pictures loaded and alike pixel for pixel; the test images are
/// plain colours, so this tells which image a control shows.
bool SamePicture(const QPixmap& shown, const QPixmap& expected) {
  // The null checks come first because two images that failed to load would otherwise compare as
  // equal. Both are converted to one format, so a difference in storage is not taken for a
  // difference in colour.
  return !shown.isNull() && !expected.isNull() &&
         shown.toImage().convertToFormat(QImage::Format_ARGB32) ==
             expected.toImage().convertToFormat(QImage::Format_ARGB32);
}

class VisibilityToolTest : public widgettest::SessionFixture {
protected:
  // Only wires the services together. The task waits for start(), as each test chooses its own
  // number of layers and whether layers can be created.
  void SetUp() override {
    mBundle.mCommonServices = &mTool;
    mBundle.mContext = &mContext;
  }
  /// Registers the actions (all, or all but the create action) and makes
  /// the builder.
  void start(int layers, bool withCreate = true) {
    // The order counts: the task supplies the ids bind() passes on, and the actions are registered
    // before the builder exists, so the tool can find them from its first moment.
    makeTask(layers);
    auto& manager = mTool.mManager;
    for (kal::kalAction* action : std::initializer_list<kal::kalAction*>{
             &mUpdate, &mMove, &mRemove, &mSplit, &mPaste})
      ASSERT_TRUE(manager.addAction(action));
    if (withCreate) {
      ASSERT_TRUE(manager.addAction(&mCreate));
    }
    mBuilder = std::make_unique<kv::client::WidgetBuilder>(&mBundle, nullptr);
    bind();
  }
  void bind() {
    tool()->setActiveVisibility(&mSession, taskId(), listId());
  }
  VisibilityTool* tool() const { return mBuilder->getVisibilityTool(); }
  /// The drop slot of the free space below the rows.
  void dropOnFreeSpace(QDropEvent* event) {
    // The slot is called by name through Qt's meta-object system. On the same thread the call is
    // direct, so the event, a local of the caller, is still alive while it is handled.
    ASSERT_TRUE(QMetaObject::invokeMethod(tool(), "onDrop", Q_ARG(QDropEvent*, event)));
  }
  int rowCount() const {
    // Counts the row widgets actually under the frame, at any depth, so the row of a removed layer
    // has to leave the frame for the number to drop.
    return static_cast<int>(Part(tool(), "mainLayerFrame")->findChildren<kv::client::LayerWidget*>().size());
  }
  /// Which of the tool's images (tests/resources) the base-state button shows.
  QString baseIcon() const {
    const QIcon shown = Part<QPushButton>(tool(), "defaultBackgroundButtton")->icon();
    // Tries each picture in turn. When none matches, the empty string returned fails the
    // comparison in the test.
    for (const char* name : {"hidden", "ghost", "hidden_disabled", "ghost_disabled"})
      if (SamePicture(shown.pixmap(2, 2), QPixmap(QStringLiteral(":/icons/icons/%1.png").arg(name))))
        return QString::fromLatin1(name);
    return QString();
  }
  QUndoStack& undo() { return mTool.mManager.editUndoStack(); }

  // Declared before the actions, which take its manager in their constructors, and destroyed after
  // them.
  DictionaryServices mTool;
  kv::client::ServicesInterface mBundle;
  kv::client::UpdateAction mUpdate{&mTool.mManager};
  kv::client::CreateAction<LayerModel> mCreate{"CreateLayerModelAction", "Create layer", &mTool.mManager};
  kv::client::MoveAction<LayerModel> mMove{"MoveLayerModelAction", "Move layer", &mTool.mManager};
  kv::client::RemoveAction<LayerModel> mRemove{"RemoveLayerModelAction", "Remove layer", &mTool.mManager};
  kv::client::CreateAttributeValuesFilterAction mSplit{&mTool.mManager, QString()};
  kv::client::PasteContentToContentListAction<LayerModel> mPaste{"PasteLayerModelAction", "Paste",
                                                                 &mTool.mManager};
  // Declared last and so destroyed first, while the services and actions its widgets use still
  // exist.
  std::unique_ptr<kv::client::WidgetBuilder> mBuilder;
};

TEST_F(VisibilityToolTest, ListsLayersInOrderAndTogglesTheBaseState) {
  start(3);
  EXPECT_EQ(rowCount(), 3);
  // isHidden() reports whether the frame itself was hidden, which can be told although the tool is
  // never shown on screen.
  EXPECT_TRUE(Part(tool(), "emptyLayerFrame")->isHidden());
  EXPECT_EQ(baseIcon(), QString("hidden"));
  Part<QPushButton>(tool(), "defaultBackgroundButtton")->click();
  // A click switches between 0, drawn as hidden, and 2, drawn as ghost. Each click is one undo
  // step, hence the count of 2 at the end.
  EXPECT_EQ(mVisibility->getBaseVisualState(), 2);
  EXPECT_EQ(baseIcon(), QString("ghost"));
  Part<QPushButton>(tool(), "defaultBackgroundButtton")->click();
  EXPECT_EQ(mVisibility->getBaseVisualState(), 0);
  EXPECT_EQ(baseIcon(), QString("hidden"));
  EXPECT_EQ(undo().count(), 2);
}

TEST_F(VisibilityToolTest, WithoutLayersTheBaseButtonIsDisabled) {
  start(0);
  EXPECT_FALSE(Part(tool(), "defaultBackgroundButtton")->isEnabled());
  EXPECT_EQ(baseIcon(), QString("hidden_disabled"));
  EXPECT_FALSE(Part(tool(), "emptyLayerFrame")->isHidden());
}

TEST_F(VisibilityToolTest, OverrideMarkerFollowsTheBaseColourLuminance) {
  start(2);
  // The marker is expected for both base colours below once this layer has a colour of its own and
  // visual state 3.
  mLayers[1]->setColor(QColor(10, 20, 30));
  mLayers[1]->setVisualState(3);
  struct Case {
    QColor mBase;
    const char* mMarker;
  };
  // With the common weights 0.299, 0.587 and 0.114, yellow has a luminance of about 226 out of 255
  // and blue of about 29. Both are far from the middle, so the black or white marker does not
  // hinge on the exact threshold.
  const Case cases[] = {{QColor(255, 255, 0), ":/icons/icons/override_black.png"},
                        {QColor(0, 0, 255), ":/icons/icons/override_white.png"}};
  auto* button = Part<QPushButton>(tool(), "baseColorButton");
  auto* marker = button->findChild<QLabel*>();
  for (const Case& c : cases) {
    mVisibility->setBaseColor(c.mBase);
    EXPECT_FALSE(marker->isHidden());
    // QLabel returns a null pointer when it has no picture, and the next line dereferences it.
    ASSERT_TRUE(marker->pixmap());
    EXPECT_TRUE(SamePicture(*marker->pixmap(), QPixmap(c.mMarker))) << c.mMarker;
    EXPECT_EQ(button->styleSheet(), QString("background-color:%1;").arg(c.mBase.name()));
  }
  // Transparent means no base colour: the button then gets its look from the class property, and
  // the inline style must go, as it would override that look.
  mVisibility->setBaseColor(QColor(Qt::transparent));
  EXPECT_TRUE(button->property("class").toStringList().contains("removeColorButton"));
  EXPECT_TRUE(button->styleSheet().isEmpty());
}

TEST_F(VisibilityToolTest, ACreatedLayerIsActiveARedoneOneOnlyListed) {
  start(1);
  Part<QPushButton>(tool(), "createLayerButton")->click();
  ASSERT_EQ(mVisibility->getContentList().size(), 2u);
  // A new layer is appended, so the last id of the list is the one just created.
  const QByteArray created = mVisibility->getContentList().back();
  EXPECT_EQ(mContext.mActiveGroup, created);
  EXPECT_EQ(rowCount(), 2);
  undo().undo();
  EXPECT_EQ(rowCount(), 1);
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
  // Activation belongs to the click and not to the arrival of a layer: redo lists the layer again
  // but leaves no group active.
  undo().redo();
  EXPECT_EQ(rowCount(), 2);
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
  EXPECT_FALSE(tool()->property("editing").toBool());
}

// Both kinds of button ask for a new layer, and here none can come. The request must be forgotten
// at once, or the next layer to arrive for another reason would be made active or given the split
// filter.
TEST_F(VisibilityToolTest, WithoutTheCreateActionNoLaterLayerIsTakenOver) {
  Dictionary dictionary;
  dictionary.add("material", {"steel", "wood"}, true);
  mTool.mDictionary = &dictionary;
  start(1, false);
  Part<QPushButton>(tool(), "createLayerButton")->click();
  for (QPushButton* button : Part(tool(), "splitterButtonsFrame")->findChildren<QPushButton*>())
    button->click();
  EXPECT_FALSE(tool()->property("editing").toBool());
  // A layer that arrives otherwise (a paste, a redo) is only listed.
  auto* layer = contenttest::Add(*mContainer, new LayerModel());
  layer->initializeWithServices(&mBundle);
  // The size is noted beforehand because a fresh layer may already have filters; only an added one
  // would matter.
  const std::size_t filters = layer->getFilterSolver()->getRootFilter()->getFilters().size();
  mVisibility->push_back(layer->getContentId());
  EXPECT_EQ(rowCount(), 2);
  EXPECT_TRUE(mContext.mActiveGroup.isEmpty());
  EXPECT_EQ(layer->getFilterSolver()->getRootFilter()->getFilters().size(), filters);
}

TEST_F(VisibilityToolTest, SplitButtonsFollowTheDictionaryAndSplit) {
  start(0);
  EXPECT_TRUE(Part(tool(), "splitterFrame")->isHidden());
  Dictionary dictionary;
  // Only "material" earns a button: "mass" is not marked for quick splitting, and "empty" is
  // marked but has no values to split by.
  dictionary.add("material", {"steel", "wood"}, true);
  dictionary.add("mass", {"1"}, false);
  dictionary.add("empty", {}, true);
  mTool.mDictionary = &dictionary;
  // A newly loaded build's dictionary shows at the next binding.
  tool()->setActiveVisibility(nullptr, QByteArray(), QByteArray());
  bind();
  const auto buttons = Part(tool(), "splitterButtonsFrame")->findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->property("attributedbname").toString(), QString("material"));
  EXPECT_FALSE(Part(tool(), "splitterFrame")->isHidden());

  // One click does three things that are checked below: it creates a layer, puts the split filter
  // into it and makes the layer active.
  buttons[0]->click();
  ASSERT_EQ(mVisibility->getContentList().size(), 1u);
  auto* layer = mContainer->getContent<LayerModel>(mVisibility->getContentList().front());
  ASSERT_TRUE(layer);
  int splits = 0;
  for (const kv::client::Filter* filter : layer->getFilterSolver()->getRootFilter()->getFilters()) {
    const kv::client::Filter::FilterDescriptor& descriptor = filter->getFilterDescriptor();
    // The root may hold other filters as well, so only those with a set of attribute values are
    // counted, and there must be exactly one.
    if (descriptor.mType.mSetType != kv::client::Filter::AttributeValuesSet) continue;
    ++splits;
    EXPECT_EQ(descriptor.mOperator, kv::client::Filter::Exclusion);
    EXPECT_TRUE(descriptor.mInverted);
  }
  EXPECT_EQ(splits, 1);
  EXPECT_EQ(mContext.mActiveGroup, layer->getContentId());
}

TEST_F(VisibilityToolTest, ADropBelowTheLastRowMovesToTheEnd) {
  start(3);
  auto data = std::make_unique<QMimeData>();
  data->setData(kv::client::ObjectGroupWidget::sObjectGroupMimeType,
                kv::client::DragPayload::Write({id(0)}));
  // The list goes from 0, 1, 2 to 1, 2, 0 in one undo step. The event is handed straight to the
  // slot for the free space, so no row is in its way.
  QDropEvent drop(QPointF(5, 200), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  dropOnFreeSpace(&drop);
  EXPECT_EQ(mVisibility->getContentList().back(), id(0));
  EXPECT_EQ(undo().count(), 1);
  // A foreign payload, and a row of another list, move nothing and leave no
  // undo step.
  for (const QByteArray& bytes : {QByteArray("foreign"), kv::client::DragPayload::Write({"elsewhere"})}) {
    // The event holds a pointer to this same data object, so replacing the bytes changes what the
    // next drop reads and the event can be used again.
    data->setData(kv::client::ObjectGroupWidget::sObjectGroupMimeType, bytes);
    dropOnFreeSpace(&drop);
  }
  EXPECT_EQ(undo().count(), 1);
}

TEST_F(VisibilityToolTest, ARightClickNearTheHeaderPastesAtTheTop) {
  start(3);
  // Read from the laid-out tool, so the boundary below moves with the real header height.
  const int header = Part(tool(), "toolsFrame")->height();
  struct Case {
    int mY;
    int mIndex;
  };
  // Thirteen pixels below the header still counts as the top and gives index 0; one pixel further
  // gives 3, the number of layers, which is the end of the list.
  for (const Case& c : {Case{header + 13, 0}, Case{header + 14, 3}}) {
    // A value neither case expects, so an index left over from the case before cannot pass for a
    // new one.
    mPaste.mIndex = -7;
    // The menu runs modally: closed as soon as it shows.
    QTimer::singleShot(0, [] {
      if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, c.mY), QPoint(5, c.mY));
    // Returns once the menu has closed. The paste index is set even though no entry was picked, so
    // it can be read right after.
    QApplication::sendEvent(tool(), &event);
    EXPECT_EQ(mPaste.mIndex, c.mIndex) << c.mY;
  }
}

} // namespace
