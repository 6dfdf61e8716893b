// The plug-in's thirty content-list actions and the undo commands behind
// them, found by name on a started plug-in and run over a task of its
// session, with the real undo stack and the X server's clipboard.

#include "ViewerWithHub.h"

#include <LumerisPlugin/ContentListInstances.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <LumerisTasks/MetaAnnotationList.h>
#include <LumerisTasks/PresentationModel.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/ColorsModel.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/VisibilityModel.h>

#include <QzLogCapture.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QTranslator>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using kv::asset::Container;
using kv::asset::Content;
using kv::client::ColorBucketModel;
using kv::client::LayerModel;
using kv::client::MetaAnnotationModel;
using kv::client::SlideModel;
using lumerisplugintest::StartedViewer;

using Ids = std::vector<QByteArray>;

// The action names of one element type, in registration order, and the
// texts they show.
struct ListRow {
  // Placed between the verb and "Action" to form the registered name, so "LayerModel" yields
  // "CreateLayerModelAction", "MoveLayerModelAction" and so on.
  const char* word;
  const char* create;
  const char* move;
  const char* clone;
};

// Row order matters: the first test walks the rows, and in each row the verbs Create, Move,
// Remove, Clone, Paste, to build the 6 x 5 = 30 names it compares with the registration order.
// Remove and Paste have no column because their texts are the same for the six types. The clone
// texts of SlideModel and MetaAnnotationModel are the bare "Clone".
const ListRow kLists[] = {
    {"LayerModel", "Create layer", "Move layer", "Clone layer"},
    {"ExportBucketModel", "Create export bucket", "Move export bucket", "Clone export bucket"},
    {"ColorBucketModel", "Create color bucket", "Move color bucket", "Clone color bucket"},
    {"SlideModel", "Create slide", "Move slide", "Clone"},
    {"CutPlaneModel", "Create cut plane", "Move cut plane", "Clone cut plane"},
    {"MetaAnnotationModel", "Create meta annotation", "Move meta annotation", "Clone"},
};

// Builds the key that getActionByName is asked for. A misspelt verb or word is not caught here; it
// shows up only as a null action at the lookup.
QString actionName(const char* verb, const char* word) {
  return QString::fromLatin1(verb) + QString::fromLatin1(word) + QStringLiteral("Action");
}

// Whether the five actions of `word` are the plug-in's instances over T,
// with the fields a caller finds before it sets any: no container, list or
// positions, and the plug-in's services where the action has them.
template <class T>
void expectInstancesOf(kal::kalActionManager& manager, const char* word,
                       kv::client::ServicesInterface* services) {
  SCOPED_TRACE(word);
  // The cast carries the type check: it gives null both when no action has the name and when the
  // action was made for another element type. A failed ASSERT leaves only this helper, so the
  // caller still goes on to the next type.
  const auto* create = dynamic_cast<kv::client::CreateAction<T>*>(
      manager.getActionByName(actionName("Create", word)));
  ASSERT_NE(create, nullptr);
  EXPECT_TRUE(create->mContainer.isNull());
  EXPECT_TRUE(create->mListId.isNull());
  // Compares the pointer itself, so the action has to hold the very services object of the
  // plug-in, not an equal one.
  EXPECT_EQ(create->mServices, services);
  // The one option that is on before a caller touches it; a creation is undoable unless the caller
  // asks otherwise.
  EXPECT_TRUE(create->mUndoable);
  const auto* move =
      dynamic_cast<kv::client::MoveAction<T>*>(manager.getActionByName(actionName("Move", word)));
  ASSERT_NE(move, nullptr);
  EXPECT_TRUE(move->mContainer.isNull());
  EXPECT_TRUE(move->mListId.isNull());
  // -1 stands for "not set" in the positions, since 0 is a valid index.
  EXPECT_EQ(move->mFrom, -1);
  EXPECT_EQ(move->mTo, -1);
  const auto* remove = dynamic_cast<kv::client::RemoveAction<T>*>(
      manager.getActionByName(actionName("Remove", word)));
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->mContainer.isNull());
  EXPECT_TRUE(remove->mListId.isNull());
  EXPECT_TRUE(remove->mContentIds.empty());
  EXPECT_EQ(remove->mServices, services);
  const auto* clone =
      dynamic_cast<kv::client::CloneAction<T>*>(manager.getActionByName(actionName("Clone", word)));
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->mContainer.isNull());
  EXPECT_TRUE(clone->mListId.isNull());
  EXPECT_TRUE(clone->mContentId.isNull());
  EXPECT_EQ(clone->mIndex, -1);
  EXPECT_EQ(clone->mServices, services);
  const auto* paste = dynamic_cast<kv::client::PasteContentToContentListAction<T>*>(
      manager.getActionByName(actionName("Paste", word)));
  ASSERT_NE(paste, nullptr);
  EXPECT_EQ(paste->mServices, services);
  // The plug-in supplies no translator, so a caller has to set one before activating the action,
  // along with container, list and index.
  EXPECT_EQ(paste->mTranslator, nullptr);
  EXPECT_TRUE(paste->mContainer.isNull());
  EXPECT_TRUE(paste->mListId.isNull());
  EXPECT_EQ(paste->mIndex, -1);
}

TEST(LumerisPluginContentListActions, ThirtyInstancesInTableOrderWithTheirTextsAndIcons) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  kal::kalActionManager& manager = *viewer.plugin->getApplication().getActionManager();
  QStringList expected;
  for (const ListRow& row : kLists) {
    // One row of kLists spread over the five verbs. A null icon means that the action must have
    // none.
    const struct {
      const char* verb;
      const char* text;
      const char* icon;
    } actions[] = {{"Create", row.create, nullptr},
                   {"Move", row.move, nullptr},
                   {"Remove", "Remove", ":/icons/icons/delete.png"},
                   {"Clone", row.clone, nullptr},
                   {"Paste", "Paste", ":/icons/icons/paste.png"}};
    for (const auto& each : actions) {
      const QString name = actionName(each.verb, row.word);
      SCOPED_TRACE(name.toStdString());
      expected << name;
      kal::kalAction* action = manager.getActionByName(name);
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->text(), QString::fromLatin1(each.text));
      // QAction derives a tool tip from the text when none was set, so equality is what an unset
      // tool tip looks like.
      EXPECT_EQ(action->toolTip(), action->text()) << "no tool tip of its own";
      EXPECT_TRUE(action->shortcut().isEmpty());
      EXPECT_FALSE(action->isCheckable());
      if (each.icon) {
        // Two checks, because a QIcon built from a file name that does not exist is still not
        // null. The first proves that the resource is there, the second that it can be read as a
        // picture.
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(each.icon))) << each.icon;
        EXPECT_FALSE(action->icon().availableSizes().isEmpty());
      } else {
        EXPECT_TRUE(action->icon().isNull());
      }
    }
  }
  // The application widget lists the actions in the order they were
  // registered.
  QStringList registered;
  // QWidget::actions() keeps the order in which actions were added. The widget also carries other
  // actions, so those outside the expected names are dropped and only the relative order of the
  // thirty is compared.
  for (const QAction* action : viewer.plugin->editKevraneWidget()->actions()) {
    const auto* named = dynamic_cast<const kal::kalAction*>(action);
    if (named && expected.contains(named->getActionStdName()))
      registered << named->getActionStdName();
  }
  EXPECT_EQ(registered, expected);

  kv::client::ServicesInterface* services = viewer.plugin->editServicesInterface();
  ASSERT_NE(services, nullptr);
  // The element type is a template argument and cannot be read from the strings of kLists, so each
  // type is spelt out. A new row in the table needs a new line here too.
  expectInstancesOf<LayerModel>(manager, "LayerModel", services);
  expectInstancesOf<kv::client::ExportBucketModel>(manager, "ExportBucketModel", services);
  expectInstancesOf<ColorBucketModel>(manager, "ColorBucketModel", services);
  expectInstancesOf<SlideModel>(manager, "SlideModel", services);
  expectInstancesOf<kv::client::CutPlaneModel>(manager, "CutPlaneModel", services);
  expectInstancesOf<MetaAnnotationModel>(manager, "MetaAnnotationModel", services);
}

// A task of the plug-in's session with a list of five layers "L0" to "L4",
// and empty lists of colour buckets, slides and meta annotations.
class ContentListTask : public ::testing::Test {
protected:
  // A fatal failure here makes googletest skip the test body, so the tests can use the viewer, the
  // container and the lists without checking them again.
  void SetUp() override {
    ASSERT_TRUE(mViewer.ok);
    mManager = mViewer.plugin->getApplication().getActionManager();
    mServices = mViewer.plugin->editServicesInterface();
    mContainer = mViewer.addTask();
    ASSERT_NE(mContainer, nullptr);
    mLayers = add(new kv::client::VisibilityModel());
    mColors = add(new kv::client::ColorsModel());
    mSlides = add(new kv::client::PresentationModel());
    mMetas = add(new kv::client::MetaAnnotationList());
    // The layers go straight into the container and the list instead of through the create action,
    // which gives them known names and makes the starting order L0, L1, L2, L3, L4.
    for (int i = 0; i < 5; ++i) {
      auto* layer = add(new LayerModel());
      layer->setName(QStringLiteral("L%1").arg(i));
      mLayers->push_back(layer->getContentId());
    }
    // Lets the tests count undo steps from zero, whatever the preparation above may have pushed.
    stack().clear();
    // The clipboard belongs to the X server and not to this fixture, so content copied by an
    // earlier test could still be there. The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(new QMimeData(), QClipboard::Clipboard);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The pointer
  // comes back so that a caller can create, add and configure a content in one go.
  template <class T> T* add(T* content) {
    EXPECT_TRUE(mContainer->addContent(content, nullptr, true));
    return content;
  }
  // Returns null, with a failure recorded, when the name is unknown or the action is not an A.
  template <class A> A* action(const char* verb, const char* word) {
    auto* found = dynamic_cast<A*>(mManager->getActionByName(actionName(verb, word)));
    EXPECT_NE(found, nullptr) << verb << word;
    return found;
  }
  QUndoStack& stack() { return mManager->editUndoStack(); }

  // Copies the ids, so that a result taken before a command can be compared with the list after
  // it.
  template <class T> static Ids ids(const kv::client::OrderedListModel<T>& list) {
    return Ids(list.getContentList().begin(), list.getContentList().end());
  }
  // The names of the listed contents, in list order.
  template <class T> std::vector<QString> names(const kv::client::OrderedListModel<T>& list) const {
    // An id whose content is missing or of another type is listed as "?". A dangling entry thus
    // shows up as a difference in the compared names instead of a null access.
    std::vector<QString> listed;
    for (const QByteArray& id : list.getContentList()) {
      const T* content = mContainer->getContent<T>(id);
      listed.push_back(content ? content->getName() : QStringLiteral("?"));
    }
    return listed;
  }
  // The ids of what the content aggregates, and of the resources they use.
  Ids aggregated(const QByteArray& id, kv::asset::tResourceIdSet* resources = nullptr) const {
    // An id that the container does not know gives an empty result, not a failure, so callers
    // check the size where it matters. The resources go to a throwaway set when the caller passes
    // none.
    Content::tContentIdVector found;
    kv::asset::tResourceIdSet unused;
    if (const Content* content = mContainer->getContent(id))
      content->getAggregatedContentsAndReferencedResources(found, resources ? *resources : unused);
    return found;
  }
  // Appends `count` slides through the registered create action.
  void createSlides(int count) {
    // Container and list are set again on every turn because the action clears them after it has
    // run. Each turn is an undo step of its own: createSlides(5) leaves five.
    auto* create = action<kv::client::CreateAction<SlideModel>>("Create", "SlideModel");
    for (int i = 0; i < count; ++i) {
      create->mContainer = mContainer;
      create->mListId = mSlides->getContentId();
      create->activate(QAction::Trigger);
    }
  }
  // Puts the contents onto the clipboard with the plug-in's copy action.
  void copy(const Ids& copied) {
    // The ids must belong to mContainer. Since this method returns void, a failed ASSERT ends only
    // the method, and the test that called it continues.
    auto* copyAction = dynamic_cast<kv::client::CopyContentAction*>(
        mManager->getActionByName("CopyContentAction"));
    ASSERT_NE(copyAction, nullptr);
    copyAction->setContentsToCopy(mContainer, copied, nullptr, nullptr);
    copyAction->trigger();
  }
  // The translator of the clipboard format of one content type.
  void readFormat(const QByteArray& type) {
    // The format is the copy action's prefix followed by the type name, so the translator looks
    // for one content type only. A test passes the same type here as the element type of the paste
    // action it activates.
    mTranslator.configureTranslator(
        mServices, {kv::client::CopyContentAction::sMimeTypePrefix + QString::fromUtf8(type)});
  }

  // Declared first and therefore destroyed last: the translator below, which was configured with
  // the plug-in's services, goes before the viewer does. The raw pointers in between are borrowed
  // and end with the viewer at the latest.
  StartedViewer mViewer;
  kal::kalActionManager* mManager = nullptr;
  kv::client::ServicesInterface* mServices = nullptr;
  // Set to null by the test that removes the container from the session, as the pointer is
  // dangling from then on.
  Container* mContainer = nullptr;
  kv::client::VisibilityModel* mLayers = nullptr;
  kv::client::ColorsModel* mColors = nullptr;
  kv::client::PresentationModel* mSlides = nullptr;
  kv::client::MetaAnnotationList* mMetas = nullptr;
  kv::client::PasteContentSimpleTranslator mTranslator;
};

// Answers the content-list texts with the source text followed by the
// translation context in braces, so that a text shows the context it was
// translated in; other texts stay untranslated. Installed for its lifetime.
class ContextMarkingTranslator : public QTranslator {
public:
  // Installing from the constructor body works because the overrides of this class already apply
  // there.
  ContextMarkingTranslator() { QCoreApplication::installTranslator(this); }
  ~ContextMarkingTranslator() override { QCoreApplication::removeTranslator(this); }
  // No translation file is loaded, so the base class would report this translator as empty.
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char*, int) const override {
    // Built once, on the first lookup. It holds the texts of kLists, the two texts shared by the
    // types and the five undo texts. A text missing here would come back without braces, as if it
    // had never been looked up.
    static const QStringList marked = [] {
      QStringList texts{"Remove",         "Paste",         "Create content", "Move content",
                        "Remove content", "Clone content", "Paste content"};
      for (const ListRow& row : kLists) texts << row.create << row.move << row.clone;
      return texts;
    }();
    const QString text = QString::fromUtf8(source);
    // A null string tells Qt that this translator has no answer, and the source text is used in
    // the end. An empty but non-null string would blank the text instead.
    if (!marked.contains(text)) return QString();
    // "Create layer" looked up in an empty context becomes "Create layer {}", and "Remove content"
    // in the context RemoveAction becomes "Remove content {RemoveAction}".
    return text + QStringLiteral(" {") + QString::fromUtf8(context) + QLatin1Char('}');
  }
};

TEST(LumerisPluginContentListActions, TextsAndUndoTextsAreTranslatedInTheirContexts) {
  // Installed before the plug-in makes its actions.
  ContextMarkingTranslator marking;
  // The viewer is made here and not by ContentListTask, whose viewer exists before a test body
  // runs and so before the translator could be installed. Being declared second, it is also
  // destroyed before the translator is removed.
  StartedViewer viewer;
  ASSERT_TRUE(viewer.ok);
  kal::kalActionManager& manager = *viewer.plugin->getApplication().getActionManager();
  for (const ListRow& row : kLists) {
    const std::pair<const char*, const char*> texts[] = {{"Create", row.create},
                                                         {"Move", row.move},
                                                         {"Remove", "Remove"},
                                                         {"Clone", row.clone},
                                                         {"Paste", "Paste"}};
    for (const auto& [verb, text] : texts) {
      kal::kalAction* action = manager.getActionByName(actionName(verb, row.word));
      ASSERT_NE(action, nullptr);
      // Empty braces mean that the text was looked up, but in an empty context.
      EXPECT_EQ(action->text(), QString::fromUtf8(text) + QStringLiteral(" {}"));
    }
  }

  Container* task = viewer.addTask();
  ASSERT_NE(task, nullptr);
  auto* layers = new kv::client::VisibilityModel();
  ASSERT_TRUE(task->addContent(layers, nullptr, true));
  QUndoStack& undo = manager.editUndoStack();
  // Makes the positions on the stack predictable: 0 and 1 are the creations, 2 the move, 3 the
  // clone, 4 the paste and 5 the removal.
  undo.clear();
  auto* create = dynamic_cast<kv::client::CreateAction<LayerModel>*>(
      manager.getActionByName("CreateLayerModelAction"));
  // Two layers, because the move from 0 to 1 below needs two positions.
  for (int i = 0; i < 2; ++i) {
    create->mContainer = task;
    create->mListId = layers->getContentId();
    create->activate(QAction::Trigger);
  }
  auto* move = dynamic_cast<kv::client::MoveAction<LayerModel>*>(
      manager.getActionByName("MoveLayerModelAction"));
  move->mContainer = task;
  move->mListId = layers->getContentId();
  move->mFrom = 0;
  move->mTo = 1;
  move->activate(QAction::Trigger);
  auto* clone = dynamic_cast<kv::client::CloneAction<LayerModel>*>(
      manager.getActionByName("CloneLayerModelAction"));
  clone->mContainer = task;
  clone->mListId = layers->getContentId();
  clone->mContentId = layers->getContentList().front();
  clone->mIndex = 0;
  clone->activate(QAction::Trigger);
  // Copying fills the clipboard and leaves no undo step, which is why it does not appear in the
  // count at the end.
  auto* copy =
      dynamic_cast<kv::client::CopyContentAction*>(manager.getActionByName("CopyContentAction"));
  copy->setContentsToCopy(task, {layers->getContentList().front()}, nullptr, nullptr);
  copy->trigger();
  kv::client::PasteContentSimpleTranslator translator;
  translator.configureTranslator(viewer.plugin->editServicesInterface(),
                                 {kv::client::CopyContentAction::sMimeTypePrefix +
                                  QString::fromUtf8(LayerModel::sLayerModelTypeName)});
  auto* paste = dynamic_cast<kv::client::PasteContentToContentListAction<LayerModel>*>(
      manager.getActionByName("PasteLayerModelAction"));
  // The action is handed only a pointer, so the local translator has to live until the activation
  // is over.
  paste->mTranslator = &translator;
  paste->mContainer = task;
  paste->mListId = layers->getContentId();
  paste->mIndex = 0;
  paste->activate(QAction::Trigger);
  auto* remove = dynamic_cast<kv::client::RemoveAction<LayerModel>*>(
      manager.getActionByName("RemoveLayerModelAction"));
  remove->mContainer = task;
  remove->mListId = layers->getContentId();
  remove->mContentIds = {layers->getContentList().back()};
  remove->activate(QAction::Trigger);

  // Two creations, a move, a clone, a paste and a removal; the copy adds nothing.
  ASSERT_EQ(undo.count(), 6);
  EXPECT_EQ(undo.text(0), QStringLiteral("Create content {}"));
  EXPECT_EQ(undo.text(2), QStringLiteral("Move content {}"));
  EXPECT_EQ(undo.text(3), QStringLiteral("Clone content {}"));
  EXPECT_EQ(undo.text(4), QStringLiteral("Paste")) << "the macro's name is not translated";
  // Child 0 adds the resources of the pasted layer and child 1 adds the layer itself.
  ASSERT_EQ(undo.command(4)->childCount(), 2);
  EXPECT_EQ(undo.command(4)->child(1)->text(), QStringLiteral("Paste content {}"));
  // "Remove content" is one of the marked texts, so the missing braces show that the macro's name
  // did not go through a lookup. Its child did, in the context RemoveAction.
  EXPECT_EQ(undo.text(5), QStringLiteral("Remove content"));
  ASSERT_EQ(undo.command(5)->childCount(), 1);
  EXPECT_EQ(undo.command(5)->child(0)->text(), QStringLiteral("Remove content {RemoveAction}"));
}

using LumerisPluginContentListCommands = ContentListTask;

TEST_F(LumerisPluginContentListCommands, CreateUndoRedoBringBackIdsDataAndRevisionsAtThePosition) {
  // A layer inserted at 2, and a slide appended with its seven sub-contents.
  LayerModel layer;
  layer.setName(QStringLiteral("new"));
  // The arguments say: create (true), no dependencies ({}), insert at 2. QUndoStack::push runs
  // redo at once, so the layer is in the list as soon as the call returns.
  stack().push(new kv::client::CreateDeleteCommand<LayerModel>(
      QStringLiteral("Create content"), true, mContainer, mLayers->getContentId(), &layer, {},
      mServices, 2));
  EXPECT_EQ(names(*mLayers), (std::vector<QString>{"L0", "L1", "new", "L2", "L3", "L4"}));

  SlideModel slide;
  std::vector<Content*> children;
  // Fills the vector with new objects that belong to the test; they are deleted once the command
  // has been pushed.
  slide.instanciateAggregatedContent(children);
  ASSERT_EQ(children.size(), 7u);
  // An index of -1 appends.
  stack().push(new kv::client::CreateDeleteCommand<SlideModel>(
      QStringLiteral("Create content"), true, mContainer, mSlides->getContentId(), &slide, children,
      mServices, -1));
  // The undo and redo below run after this, so they can work only if the command does not depend
  // on the objects it was given.
  for (Content* child : children) delete child;
  const Ids created = aggregated(slide.getContentId());
  ASSERT_EQ(created.size(), 7u);
  // Nine ids in all: the seven sub-contents, the slide and the layer.
  Ids all = created;
  all.push_back(slide.getContentId());
  all.push_back(layer.getContentId());
  std::vector<QVariantMap> data;
  // Revisions are recorded as well as data, because a redo that rebuilt equal contents under new
  // revisions would pass a comparison of the data alone.
  std::vector<QByteArray> revisions;
  for (const QByteArray& id : all) {
    const Content* content = mContainer->getContent(id);
    ASSERT_NE(content, nullptr);
    data.emplace_back();
    content->toVariantMap(data.back());
    revisions.push_back(mContainer->getContentRevision(content).mRevision);
  }

  // The layer moves to 4 before the undo takes it out: the redo brings it
  // back there.
  mLayers->move(2, 4);
  // The stack goes backwards: the first undo takes out the slide with its sub-contents, the second
  // the layer. The two redos bring back the layer first.
  stack().undo();
  stack().undo();
  for (const QByteArray& id : all) EXPECT_EQ(mContainer->getContent(id), nullptr);
  EXPECT_TRUE(mSlides->getContentList().empty());
  EXPECT_EQ(names(*mLayers), (std::vector<QString>{"L0", "L1", "L2", "L3", "L4"}));
  stack().redo();
  stack().redo();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Content* content = mContainer->getContent(all[i]);
    ASSERT_NE(content, nullptr) << i;
    QVariantMap now;
    content->toVariantMap(now);
    EXPECT_EQ(now, data[i]) << i;
    EXPECT_EQ(mContainer->getContentRevision(content).mRevision, revisions[i]) << i;
  }
  EXPECT_EQ(ids(*mSlides), Ids{slide.getContentId()});
  // The move turned L0 L1 new L2 L3 L4 into L0 L1 L2 L3 new L4. Had the redo used the index 2
  // given at construction, "new" would stand before L2 again.
  EXPECT_EQ(names(*mLayers), (std::vector<QString>{"L0", "L1", "L2", "L3", "new", "L4"}));
}

TEST_F(LumerisPluginContentListCommands, RemovalAtTwoOfFiveIsUndoneThereWithItsResources) {
  createSlides(5);
  const Ids before = ids(*mSlides);
  ASSERT_EQ(before.size(), 5u);
  const auto* slide = mContainer->getContent<SlideModel>(before[2]);
  // Read while the slide is still in the container; after the removal the camera is looked up by
  // this id again.
  const QByteArray cameraId = slide->getCameraId();
  auto* camera = mContainer->getContent<kv::client::CameraModel>(cameraId);
  ASSERT_NE(camera, nullptr);
  // The thumbnail gives the camera, and through it the slide, exactly one resource, so that the
  // fate of a resource can be followed through removal and undo.
  QPixmap picture(8, 8);
  picture.fill(Qt::red);
  camera->setThumbnail(picture);
  kv::asset::tResourceIdSet used;
  aggregated(before[2], &used);
  ASSERT_EQ(used.size(), 1u);
  QByteArray thumbnail;
  ASSERT_TRUE(mContainer->getResource(*used.begin(), thumbnail));

  // False makes this a removal. The index is -1, yet the undo has to put the slide back at 2, so
  // the position must come from the list as it was when the slide was taken out.
  stack().push(new kv::client::CreateDeleteCommand<SlideModel>(
      QStringLiteral("Remove content"), false, mContainer, mSlides->getContentId(), slide,
      kv::client::impl::AggregatedContents(*mContainer, *slide), mServices, -1));
  EXPECT_EQ(ids(*mSlides), (Ids{before[0], before[1], before[3], before[4]}));
  QByteArray bytes;
  EXPECT_FALSE(mContainer->getResource(*used.begin(), bytes)) << "nothing refers to it any more";
  stack().undo();
  EXPECT_EQ(ids(*mSlides), before);
  // The bytes are compared with the copy taken before the removal, so a resource restored under
  // its id but with other data would fail.
  ASSERT_TRUE(mContainer->getResource(*used.begin(), bytes));
  EXPECT_EQ(bytes, thumbnail);
  EXPECT_NE(mContainer->getContent<kv::client::CameraModel>(cameraId), nullptr);
}

TEST_F(LumerisPluginContentListCommands, ChangesMadeWithoutACommandSurviveUndoAndRedo) {
  createSlides(1);
  const QByteArray slideId = ids(*mSlides).front();
  auto* slide = mContainer->getContent<SlideModel>(slideId);
  // Neither this change nor the camera's below goes through the undo stack. The undo of the
  // creation must therefore keep the slide as it is at that moment, or the redo would return the
  // state it was created with.
  slide->setName(QStringLiteral("renamed"));
  const QByteArray cameraId = slide->getCameraId();
  mContainer->getContent<kv::client::CameraModel>(cameraId)->setLocation({1, 2, 3});
  stack().undo();
  ASSERT_EQ(mContainer->getContent(slideId), nullptr);
  stack().redo();
  // Contents are fetched by id again, since the pointers obtained before the undo refer to objects
  // that have left the container.
  ASSERT_NE(mContainer->getContent<SlideModel>(slideId), nullptr);
  EXPECT_EQ(mContainer->getContent<SlideModel>(slideId)->getName(), QStringLiteral("renamed"));
  ASSERT_NE(mContainer->getContent<kv::client::CameraModel>(cameraId), nullptr);
  EXPECT_EQ(mContainer->getContent<kv::client::CameraModel>(cameraId)->getLocation(),
            QVector3D(1, 2, 3));
}

TEST_F(LumerisPluginContentListCommands, RepeatedAndNullDependenciesAreStoredOnce) {
  SlideModel slide;
  std::vector<Content*> children;
  slide.instanciateAggregatedContent(children);
  // Eleven entries for seven children: numbers 0 and 3 come twice, and two are null.
  std::vector<Content*> given = children;
  given.push_back(children[0]);
  given.push_back(nullptr);
  given.push_back(children[3]);
  given.push_back(nullptr);
  qztest::LogCapture log;
  stack().push(new kv::client::CreateDeleteCommand<SlideModel>(
      QStringLiteral("Create content"), true, mContainer, mSlides->getContentId(), &slide, given,
      mServices, -1));
  const std::size_t held = mContainer->listContents().size();
  stack().undo();
  // Eight contents leave: the slide and its seven children. Counting the repeated or null entries
  // would give another number.
  EXPECT_EQ(mContainer->listContents().size(), held - 8) << "each child taken out once";
  for (Content* child : children) EXPECT_EQ(mContainer->getContent(child->getContentId()), nullptr);
  stack().redo();
  EXPECT_EQ(mContainer->listContents().size(), held);
  for (Content* child : children) EXPECT_NE(mContainer->getContent(child->getContentId()), nullptr);
  // A second attempt to add or remove the same child might be refused without changing the counts,
  // so the log is searched for complaints of the command as well.
  for (const auto& line : log.lines())
    EXPECT_EQ(line.message.find("CreateDeleteCommand"), std::string::npos) << line.message;
  // Deleted only now, because their ids are read after both the undo and the redo.
  for (Content* child : children) delete child;
}

TEST_F(LumerisPluginContentListCommands, CommandsOfADestroyedContainerDoNothing) {
  createSlides(1);
  auto* move = action<kv::client::MoveAction<LayerModel>>("Move", "LayerModel");
  move->mContainer = mContainer;
  move->mListId = mLayers->getContentId();
  move->mFrom = 0;
  move->mTo = 3;
  move->activate(QAction::Trigger);
  auto* remove = action<kv::client::RemoveAction<LayerModel>>("Remove", "LayerModel");
  remove->mContainer = mContainer;
  remove->mListId = mLayers->getContentId();
  remove->mContentIds = {ids(*mLayers)[1]};
  remove->activate(QAction::Trigger);
  // One slide creation, one move and one removal, so that the three kinds of command are on the
  // stack when the container goes.
  ASSERT_EQ(stack().count(), 3);
  // The commands stay on the stack while the container they were made for is destroyed, so each
  // has to notice that by itself.
  ASSERT_TRUE(mViewer.plugin->editSession()->editAssetSession()->removeContainer(
      mContainer->getContainerId(), nullptr, nullptr));
  mContainer = nullptr;
  stack().undo();
  stack().undo();
  stack().undo();
  // The index still moves although there is nothing left to change, and it returns to 3 below: no
  // command was dropped from the stack.
  EXPECT_EQ(stack().index(), 0);
  stack().redo();
  stack().redo();
  stack().redo();
  EXPECT_EQ(stack().index(), 3);
}

TEST_F(LumerisPluginContentListCommands, MovesAreUndoneToTheFormerOrder) {
  const Ids before = ids(*mLayers);
  // In the last case 9 lies past the end of five layers: L1 is taken from 1 and ends up last.
  const struct {
    int from;
    int to;
    std::vector<QString> moved;
  } cases[] = {{0, 3, {"L1", "L2", "L3", "L0", "L4"}},
               {4, 0, {"L4", "L0", "L1", "L2", "L3"}},
               {1, 9, {"L0", "L2", "L3", "L4", "L1"}}};
  for (const auto& row : cases) {
    // Identifies the case in a failure message as two digits: 3 stands for 0 to 3, 40 for 4 to 0,
    // 19 for 1 to 9.
    SCOPED_TRACE(row.from * 10 + row.to);
    stack().push(new kv::client::MoveCommand<LayerModel>(
        QStringLiteral("Move content"), mContainer, mLayers->getContentId(), row.from, row.to));
    EXPECT_EQ(names(*mLayers), row.moved);
    stack().undo();
    EXPECT_EQ(ids(*mLayers), before);
    stack().redo();
    EXPECT_EQ(names(*mLayers), row.moved);
    // Restores the starting order for the next case, whose push then discards this undone command.
    stack().undo();
  }
}

using LumerisPluginContentListUse = ContentListTask;

TEST_F(LumerisPluginContentListUse, CreateAppendsInOneStepOrNoneAndResetsItsFields) {
  auto* create = action<kv::client::CreateAction<LayerModel>>("Create", "LayerModel");
  ASSERT_NE(create, nullptr);
  // The undoable turn comes first. In the second turn the count stays at 1 and text(0) is still
  // that of the first turn's step.
  for (const bool undoable : {true, false}) {
    SCOPED_TRACE(undoable);
    const int steps = stack().count();
    const std::size_t size = mLayers->getContentList().size();
    create->mContainer = mContainer;
    create->mListId = mLayers->getContentId();
    create->mUndoable = undoable;
    create->activate(QAction::Trigger);
    ASSERT_EQ(mLayers->getContentList().size(), size + 1);
    EXPECT_NE(mContainer->getContent<LayerModel>(mLayers->getContentList().back()), nullptr);
    EXPECT_EQ(stack().count(), steps + (undoable ? 1 : 0));
    EXPECT_EQ(stack().text(0), QStringLiteral("Create content"));
    EXPECT_TRUE(create->mContainer.isNull());
    EXPECT_TRUE(create->mListId.isNull());
    // Switching undo off holds for one activation only; otherwise the next caller would
    // unknowingly create without an undo step.
    EXPECT_TRUE(create->mUndoable);
  }
  EXPECT_EQ(stack().count(), 1);
}

TEST_F(LumerisPluginContentListUse, ASlideAndItsSevenSubContentsComeAndGoInOneStep) {
  const std::size_t held = mContainer->listContents().size();
  createSlides(1);
  ASSERT_EQ(stack().count(), 1);
  const auto* slide = mContainer->getContent<SlideModel>(ids(*mSlides).front());
  ASSERT_NE(slide, nullptr);
  // The seven sub-contents, and what they bring along in turn.
  for (const QByteArray& id : {slide->getVisibilityId(), slide->getCameraId(), slide->getColorsId(),
                               slide->getCutPlanesId(), slide->getAnnotationId(),
                               slide->getApplicableConfId(), slide->getLegendId()})
    EXPECT_NE(mContainer->getContent(id), nullptr);
  const Ids parts = aggregated(slide->getContentId());
  // At least seven, because sub-contents may aggregate contents of their own, which are listed
  // too.
  EXPECT_GE(parts.size(), 7u);
  for (const QByteArray& id : parts) EXPECT_NE(mContainer->getContent(id), nullptr);
  // The slide and its parts account for the whole growth, so nothing was added that the slide does
  // not refer to. The undo below has to bring the count back to the same number.
  EXPECT_EQ(mContainer->listContents().size(), held + 1 + parts.size());
  stack().undo();
  EXPECT_EQ(mContainer->listContents().size(), held);
  EXPECT_TRUE(mSlides->getContentList().empty());
}

TEST_F(LumerisPluginContentListUse, ThreeRemovalsAreOneStepUndoneAtTheirPositions) {
  const Ids before = ids(*mLayers);
  auto* remove = action<kv::client::RemoveAction<LayerModel>>("Remove", "LayerModel");
  remove->mContainer = mContainer;
  remove->mListId = mLayers->getContentId();
  // Deliberately not in list order. Taken in this order, L3 leaves from 3, L0 from 0 and L4 from
  // 2, as the list has shrunk by then. Undone in reverse, L4 returns at 2, L0 at 0 and L3 at 3,
  // which restores the five.
  remove->mContentIds = {before[3], before[0], before[4]};
  remove->activate(QAction::Trigger);
  EXPECT_EQ(names(*mLayers), (std::vector<QString>{"L1", "L2"}));
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), QStringLiteral("Remove content"));
  EXPECT_EQ(stack().command(0)->childCount(), 3);
  stack().undo();
  EXPECT_EQ(ids(*mLayers), before);
  stack().redo();
  EXPECT_EQ(names(*mLayers), (std::vector<QString>{"L1", "L2"}));
}

TEST_F(LumerisPluginContentListUse, ASlideClonedAtFourHasFreshIdsThere) {
  createSlides(5);
  // Drops the five creation steps, so that the clone is step 0.
  stack().clear();
  const Ids before = ids(*mSlides);
  const Ids originalParts = aggregated(before[1]);
  auto* clone = action<kv::client::CloneAction<SlideModel>>("Clone", "SlideModel");
  clone->mContainer = mContainer;
  clone->mListId = mSlides->getContentId();
  clone->mContentId = before[1];
  clone->mIndex = 4;
  clone->activate(QAction::Trigger);
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), QStringLiteral("Clone content"));
  const Ids after = ids(*mSlides);
  ASSERT_EQ(after.size(), 6u);
  // The clone goes in at 4: positions 0 to 3 are untouched and the former last slide moves to 5.
  EXPECT_EQ(Ids(after.begin(), after.begin() + 4), Ids(before.begin(), before.begin() + 4));
  EXPECT_EQ(after[5], before[4]);
  const QByteArray copy = after[4];
  EXPECT_EQ(std::count(before.begin(), before.end(), copy), 0);
  // The parts must be copies too. If the clone shared a camera with its original, changing one
  // slide would change the other, and undoing the clone would take a part away from the original.
  const Ids copyParts = aggregated(copy);
  ASSERT_EQ(copyParts.size(), originalParts.size());
  for (const QByteArray& part : copyParts) {
    EXPECT_NE(mContainer->getContent(part), nullptr);
    EXPECT_EQ(std::count(originalParts.begin(), originalParts.end(), part), 0);
  }
  stack().undo();
  EXPECT_EQ(ids(*mSlides), before);
  for (const QByteArray& part : copyParts) EXPECT_EQ(mContainer->getContent(part), nullptr);
}

TEST_F(LumerisPluginContentListUse, PastedBucketsAreCopiesAtTheIndexOrAppendedInOrder) {
  for (const char* kept : {"K0", "K1", "K2"}) {
    auto* bucket = add(new ColorBucketModel());
    bucket->setName(QString::fromLatin1(kept));
    mColors->push_back(bucket->getContentId());
  }
  // Red and Blue are in the container but not in mColors, so the list shows only the copies made
  // of them.
  auto* red = add(new ColorBucketModel());
  red->setName(QStringLiteral("Red"));
  auto* blue = add(new ColorBucketModel());
  blue->setName(QStringLiteral("Blue"));
  copy({red->getContentId(), blue->getContentId()});
  readFormat(ColorBucketModel::sColorBucketTypeName);
  auto* paste = action<kv::client::PasteContentToContentListAction<ColorBucketModel>>(
      "Paste", "ColorBucketModel");
  const struct {
    int index;
    std::vector<QString> names;
  } cases[] = {{2, {"K0", "K1", "Red - Copy", "Blue - Copy", "K2"}},
               {-1, {"K0", "K1", "K2", "Red - Copy", "Blue - Copy"}},
               // Past the end, up to the largest index: appended in order.
               {99, {"K0", "K1", "K2", "Red - Copy", "Blue - Copy"}},
               {std::numeric_limits<int>::max(), {"K0", "K1", "K2", "Red - Copy", "Blue - Copy"}}};
  // With index 2, Red goes in at 2 and Blue at 3, pushing K2 to 4. With the largest int, adding 1
  // for Blue would overflow, so the index has to be brought into range before it is counted up.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.index);
    paste->mTranslator = &mTranslator;
    paste->mContainer = mContainer;
    paste->mListId = mColors->getContentId();
    paste->mIndex = row.index;
    paste->activate(QAction::Trigger);
    EXPECT_EQ(names(*mColors), row.names);
    ASSERT_EQ(stack().count(), 1);
    const QUndoCommand* macro = stack().command(0);
    EXPECT_EQ(macro->text(), QStringLiteral("Paste"));
    // Two buckets with two commands each: the resources first, then the content that may refer to
    // them.
    ASSERT_EQ(macro->childCount(), 4);
    for (int i = 0; i < 4; i += 2) {
      EXPECT_NE(dynamic_cast<const kv::client::AddResourcesCommand*>(macro->child(i)), nullptr)
          << i;
      EXPECT_EQ(macro->child(i + 1)->text(), QStringLiteral("Paste content")) << i;
    }
    stack().undo();
    EXPECT_EQ(names(*mColors), (std::vector<QString>{"K0", "K1", "K2"}));
    stack().redo();
    EXPECT_EQ(names(*mColors), row.names) << "redone";
    // Every case starts from K0, K1, K2 and an empty stack, which the count of 1 above relies on.
    stack().undo();
    stack().clear();
  }
}

TEST_F(LumerisPluginContentListUse, PastedMetaAnnotationsKeepTheirData) {
  auto* meta = add(new MetaAnnotationModel());
  meta->setType(QStringLiteral("note"));
  // A string and a number, so that a paste which turned values into text would be noticed.
  meta->setJsonContent(
      {{QStringLiteral("text"), QStringLiteral("Red")}, {QStringLiteral("size"), 3}});
  copy({meta->getContentId()});
  readFormat(MetaAnnotationModel::sMetaAnnotationTypeName);
  auto* paste = action<kv::client::PasteContentToContentListAction<MetaAnnotationModel>>(
      "Paste", "MetaAnnotationModel");
  paste->mTranslator = &mTranslator;
  paste->mContainer = mContainer;
  paste->mListId = mMetas->getContentId();
  paste->mIndex = 0;
  paste->activate(QAction::Trigger);
  ASSERT_EQ(mMetas->getContentList().size(), 1u);
  const auto* pasted =
      mContainer->getContent<MetaAnnotationModel>(mMetas->getContentList().front());
  ASSERT_NE(pasted, nullptr);
  // A copy, not a second reference to the annotation that was copied.
  EXPECT_NE(pasted->getContentId(), meta->getContentId());
  EXPECT_EQ(pasted->getType(), meta->getType());
  EXPECT_EQ(pasted->getJsonContent(), meta->getJsonContent());
}

TEST_F(LumerisPluginContentListUse, NoContainerOrAnEmptyClipboardPastesNothing) {
  readFormat(LayerModel::sLayerModelTypeName);
  auto* paste =
      action<kv::client::PasteContentToContentListAction<LayerModel>>("Paste", "LayerModel");
  paste->mTranslator = &mTranslator;
  // The container is deliberately left unset here; it is set only for the second half of the test.
  paste->mListId = mLayers->getContentId();
  paste->mIndex = 1;
  const std::vector<QString> unchanged{"L0", "L1", "L2", "L3", "L4"};
  {
    // A layer to paste, but no container set yet.
    copy({ids(*mLayers).front()});
    // Capturing starts after the copy, so only what the paste itself logs counts. Without a
    // container it returns silently.
    qztest::LogCapture log;
    paste->activate(QAction::Trigger);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(stack().count(), 0);
    EXPECT_EQ(names(*mLayers), unchanged);
  }
  // Replaces the layer copied above, so that the second activation has a container but nothing to
  // extract.
  QGuiApplication::clipboard()->setMimeData(new QMimeData(), QClipboard::Clipboard);
  paste->mContainer = mContainer;
  qztest::LogCapture log;
  paste->activate(QAction::Trigger);
  // Unlike the unset container, a clipboard without usable contents is reported, and once only.
  // Neither case may leave an empty "Paste" macro on the stack.
  EXPECT_EQ(log.count("PasteContentToContentListAction : fail to extract contents"), 1);
  EXPECT_EQ(stack().count(), 0);
  EXPECT_EQ(names(*mLayers), unchanged);
}

} // namespace
