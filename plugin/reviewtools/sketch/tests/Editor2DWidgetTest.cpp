/*
 * Drives the sketch editor through a SketchViewer, which brings together the viewer, a task, its
 * camera, the bar and the drawing controller. The tests open the camera for edit, emit the bar's
 * signals as a user would cause them, then check the controller's parameters, the stored
 * primitives, the bar's properties and the undo stack. Dialogs are replaced by canned answers such
 * as chosenFile and chosenColour, and what they were offered is recorded for checking. Later tests
 * remove the editor, drawing, camera or task in the middle of the work.
 */
#include "SketchViewer.h"

#include <Drawing/PrimitiveImage.h>
#include <KalKernel/KalArcballDevice.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalViewer/ViewerApp.h>
#include <LumerisPlugin/SketchPicture.h>
#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzDirUtils.h>

#include <QBuffer>
#include <QImage>
#include <QSettings>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using sketchtest::SketchViewer;

// An upper limit, not a delay: the wait ends as soon as its condition holds.
constexpr int kWaitMs = 10000;

// The list holds both end points, so lineAt(0, 0) runs from (0, 0) to (200, 50).
QVariantMap lineAt(double x, double y) {
  return {{"type", "Line"}, {"line", QVariantList{x, y, x + 200.0, y + 50.0}}};
}

// Unlike the line, the last two numbers are a width and a height, so rectangleAt(300, 0) is 100
// wide and 50 high wherever it is placed.
QVariantMap rectangleAt(double x, double y) {
  return {{"type", "Rectangle"}, {"rect", QVariantList{x, y, 100.0, 50.0}}};
}

/// The number of steps named `text` from `from` to the top of the stack.
int stepsNamed(const QUndoStack& stack, int from, const QString& text) {
  int found = 0;
  // The comparison adds 1 or 0. Steps below `from` are skipped, so a count taken before an action
  // isolates what that action pushed.
  for (int index = from; index < stack.count(); ++index) found += stack.text(index) == text;
  return found;
}

TEST(LumerisSketchEditor, EachCameraGetsOneDrawingWhichTheControllerShows) {
  SketchViewer v;
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.editor->getPriority(), 1000);
  // With several base classes, each interface has its own address inside the editor. The lookup by
  // name must return the same adjusted pointer as the static_cast, or a caller that finds the
  // interface by its string would use the wrong sub-object.
  EXPECT_EQ(v.editor->qt_metacast("qz::qzGenericControllerInterface"),
            static_cast<qz::qzGenericControllerInterface*>(v.editor));
  EXPECT_EQ(v.editor->qt_metacast("kal::kalResizeInterface"), static_cast<kal::kalResizeInterface*>(v.editor));

  // No active camera: no drawing, nothing can be drawn.
  v.context->setActiveCameraId(QByteArray(), true);
  EXPECT_FALSE(v.drawing->createPrimitive(rectangleAt(0, 0)));
  EXPECT_TRUE(v.task->getContentsOfType<kv::client::DrawingModel>().empty());

  v.openForEdit();
  const std::vector<kv::client::DrawingModel*> drawings = v.task->getContentsOfType<kv::client::DrawingModel>();
  // An assertion that stops the test, because front() on an empty vector below would be undefined.
  ASSERT_EQ(drawings.size(), 1u);
  EXPECT_EQ(v.camera->getDrawingId(), drawings.front()->getContentId());
  ASSERT_TRUE(v.drawing->createPrimitive(rectangleAt(0, 0)));
  EXPECT_EQ(v.sketch()->count(), 1);

  // Leaving the camera and coming back reuses its drawing.
  v.context->setActiveCameraId(QByteArray(), false);
  EXPECT_FALSE(v.drawing->createPrimitive(rectangleAt(10, 10)));
  v.openForEdit();
  EXPECT_EQ(v.task->getContentsOfType<kv::client::DrawingModel>().size(), 1u);
  EXPECT_EQ(v.camera->getDrawingId(), drawings.front()->getContentId());
  // The count goes from 1 to 2, which shows that the first rectangle was kept and the refused one
  // was not added later.
  ASSERT_TRUE(v.drawing->createPrimitive(rectangleAt(10, 10)));
  EXPECT_EQ(v.sketch()->count(), 2);
}

TEST(LumerisSketchEditor, EditingShowsTheBarAndTurnsNavigationOff) {
  SketchViewer v;
  ASSERT_TRUE(v.ok);
  kal::KalNavigationManager* navigation = v.viewer.getNavigationManager();
  // Stops the test when there is no navigation or arcball device, since `mouse` is dereferenced
  // further down.
  ASSERT_TRUE(navigation && navigation->getArcballDevice());
  const kal::KalArcballDevice* mouse = navigation->getArcballDevice();
  v.openForEdit();
  EXPECT_TRUE(v.drawing->isEditable());
  EXPECT_EQ(v.bar->property("state").toString(), QStringLiteral("show"));
  EXPECT_FALSE(mouse->isEnabled());

  // Closing ends the editing but keeps the camera active, so the checks below separate the two:
  // the camera id stays while editing, the bar and the navigation lock go back.
  v.barEmits("close");
  EXPECT_FALSE(v.context->isDrawingEditAllowed());
  EXPECT_EQ(v.context->getActiveCameraId(), v.camera->getContentId());
  EXPECT_FALSE(v.drawing->isEditable());
  EXPECT_EQ(v.bar->property("state").toString(), QStringLiteral("hide"));
  EXPECT_TRUE(mouse->isEnabled());
}

TEST(LumerisSketchEditor, SketchFadesWithTheViewCameraAndFollowsTheViewSize) {
  SketchViewer v;
  ASSERT_TRUE(v.ok);
  qz::qzEngineInterface* engine = v.engine();
  // The camera is made active without edit, as the second argument is false; the sketch is then
  // only shown or hidden by how well the view matches the camera.
  v.context->setActiveCameraId(v.camera->getContentId(), false);
  // The task camera is put where the view looks, then moved along the
  // view's x axis: a change of the camera content re-reads it and checks.
  const auto placeCamera = [&](float offset) {
    // Starting from the view's camera each time keeps the offset absolute; without this, repeated
    // calls in the wait below would add up and the camera would drift away.
    v.camera->fromQzCamera(engine->getCamera(), QVector3D());
    v.camera->setLocation(v.camera->getLocation() + QVector3D(offset, 0.0f, 0.0f));
  };
  // As the engine does on every frame that moved the view: a request made
  // while the sketch still fades is dropped and made again.
  const auto settlesAt = [&](float offset, bool visible) {
    // qWaitFor processes events between its tries, which lets a running fade finish; each try
    // places the camera and asks again.
    return QTest::qWaitFor(
        [&] {
          placeCamera(offset);
          v.editor->checkCameraIsAligned();
          return v.drawing->isVisible() == visible;
        },
        kWaitMs);
  };
  ASSERT_TRUE(settlesAt(0.0f, true));

  // Squared distances: 0.09 is within the tolerance of 0.1, 0.16 is not.
  struct Row {
    float offset;
    bool visible;
  };
  // Each row starts from the state the previous one left, so going back to 0.0 after 0.4 also
  // checks that a hidden sketch appears again.
  for (const Row& row : {Row{0.3f, true}, Row{0.4f, false}, Row{0.0f, true}, Row{5.0f, false}}) {
    SCOPED_TRACE(row.offset);
    EXPECT_TRUE(settlesAt(row.offset, row.visible));
  }

  // The root scale follows the side whose field of view is constant, over a base of 1920: a
  // 960x540 view gives 0.5 for the horizontal policy and 0.28125 for the vertical one.
  for (const auto policy : {qz::qzCamera::CONSTANT_HORIZONTAL_FOV, qz::qzCamera::CONSTANT_VERTICAL_FOV}) {
    engine->setConstantFovOrientation(policy);
    v.editor->onResize(960, 540);
    EXPECT_EQ(v.drawing->getResizeMode(), policy == qz::qzCamera::CONSTANT_HORIZONTAL_FOV);
    EXPECT_DOUBLE_EQ(v.drawing->getRootScale(),
                     policy == qz::qzCamera::CONSTANT_HORIZONTAL_FOV ? 960.0 / 1920.0 : 540.0 / 1920.0);
  }
}

TEST(LumerisSketchEditor, NewShapesStartWithTheDefaultsAndTheLastStyleSeen) {
  SketchViewer v;
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("text")));
  // A copy of the parameters at this moment: it must be read again after each change, as is done
  // below.
  QVariantMap p = v.drawing->parameters();
  EXPECT_EQ(v.drawing->mode(), QStringLiteral("Text"));
  // Colours are written as #AARRGGBB, so this fill has the alpha 0x14, which is 20 of 255.
  EXPECT_EQ(p.value("fillColor").toString(), QStringLiteral("#144f81bd"));
  EXPECT_EQ(p.value("borderColor").toString(), QStringLiteral("#ff385d8a"));
  EXPECT_EQ(p.value("borderSize").toUInt(), 3u);
  EXPECT_EQ(p.value("borderRangeMin").toInt(), 0);
  EXPECT_EQ(p.value("borderRangeMax").toInt(), 99);
  EXPECT_EQ(p.value("fontFamily").toString(), QStringLiteral("Euclid Flex B"));
  EXPECT_EQ(p.value("fontSize").toUInt(), 28u);
  EXPECT_EQ(p.value("fontColor").toString(), QStringLiteral("#ff000000"));
  EXPECT_FALSE(v.bar->property("fontFamilies").toStringList().isEmpty());

  struct Row {
    const char* shape;
    const char* mode;
    const char* published;
  };
  // The names differ between the three sides: the bar sends "pointer", the controller then has an
  // empty mode, and the bar is told "selection".
  for (const Row& row : {Row{"rectangle", "Rectangle", "rectangle"}, Row{"ellipse", "Ellipse", "ellipse"},
                         Row{"freeForm", "FreeForm", "freeForm"}, Row{"line", "Line", "line"},
                         Row{"text", "Text", "text"}, Row{"pointer", "", "selection"}}) {
    SCOPED_TRACE(row.shape);
    v.barEmits("shapeTypeChanged", Q_ARG(QString, QString::fromLatin1(row.shape)));
    EXPECT_EQ(v.drawing->mode(), QString::fromLatin1(row.mode));
    EXPECT_EQ(v.bar->property("shapeTypeSelected").toString(), QString::fromLatin1(row.published));
  }

  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("line")));
  p = v.drawing->parameters();
  // A line needs a stroke of at least 1, whereas the text above accepted 0: a line has no fill
  // that could show it without a stroke.
  EXPECT_EQ(p.value("borderRangeMin").toInt(), 1);
  EXPECT_EQ(p.value("arrowHeadStart").toUInt(), 0u);
  EXPECT_EQ(p.value("arrowHeadEnd").toUInt(), 1u);
  // A line has no fill, so the key is absent from the parameters and the bar is told through
  // unsetFill.
  EXPECT_FALSE(p.contains("fillColor"));
  EXPECT_TRUE(v.bar->property("unsetFill").toBool());
  EXPECT_EQ(v.bar->property("strokeSizeRangeMin").toInt(), 1);

  // A line drawn in another style, then chosen: a rectangle keeps it.
  ASSERT_TRUE(v.drawing->createPrimitive(lineAt(0, 0)));
  // The style changes below act on the selected line, and the last style seen is taken from there.
  v.select(0);
  v.chosenColour = QColor(10, 20, 30);
  v.barEmits("strokeColorChanged");
  v.barEmits("strokeSizeChanged", Q_ARG(int, 7));
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("rectangle")));
  p = v.drawing->parameters();
  // The colour (10, 20, 30) in hexadecimal is 0a, 14, 1e, with a full alpha in front.
  EXPECT_EQ(p.value("borderColor").toString(), QStringLiteral("#ff0a141e"));
  EXPECT_EQ(p.value("borderSize").toUInt(), 7u);
  // Only the style is carried over from the line: the range is that of a rectangle again, and the
  // fill, which the line does not have, is still the default.
  EXPECT_EQ(p.value("borderRangeMin").toInt(), 0);
  EXPECT_EQ(p.value("fillColor").toString(), QStringLiteral("#144f81bd"));
}

TEST(LumerisSketchEditor, StyleChoicesRestyleTheSelectionOneStepPerHeldKey) {
  SketchViewer v;
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  ASSERT_TRUE(v.drawing->createPrimitive(lineAt(0, 0)));
  ASSERT_TRUE(v.drawing->createPrimitive(rectangleAt(300, 0)));
  const QString update = QStringLiteral("Update sketch parameters");

  // A line starts with heads of 9: a stroke of 2 changes its width only.
  struct Row {
    int stroke;
    int heads;
    int steps;
  };
  // The rows run on the same line, so the second starts from a stroke of 2 and heads of 9. The
  // stroke of 5 also takes both heads to 15, which makes three steps: the width, the start head
  // and the end head.
  for (const Row& row : {Row{2, 9, 1}, Row{5, 15, 3}}) {
    SCOPED_TRACE(row.stroke);
    v.select(0);
    // Taken after the selection, so that only what the stroke change pushes is counted.
    const int before = v.stack().count();
    v.barEmits("strokeSizeChanged", Q_ARG(int, row.stroke));
    QVariantMap stored;
    ASSERT_TRUE(v.sketch()->get(0)->getParameters(stored));
    EXPECT_EQ(stored.value("borderSize").toInt(), row.stroke);
    EXPECT_EQ(stored.value("arrowHeadStartSize").toInt(), row.heads);
    EXPECT_EQ(stored.value("arrowHeadEndSize").toInt(), row.heads);
    EXPECT_EQ(stepsNamed(v.stack(), before, update), row.steps);
    // The total is compared as well as the named steps, so a step with another name would also
    // fail the test.
    EXPECT_EQ(v.stack().count(), before + row.steps);
    EXPECT_EQ(v.bar->property("strokeSize").toUInt(), static_cast<unsigned>(row.stroke));
  }

  // A rectangle holds no arrow heads and no font: only its stroke changes.
  v.select(1);
  int before = v.stack().count();
  v.barEmits("strokeSizeChanged", Q_ARG(int, 4));
  EXPECT_EQ(stepsNamed(v.stack(), before, update), 1);
  before = v.stack().count();
  // The rectangle has no font size to change, so the signal must not leave an empty step on the
  // undo stack.
  v.barEmits("fontSizeChanged", Q_ARG(int, 40));
  EXPECT_EQ(v.stack().count(), before);
  EXPECT_FALSE(v.drawing->parameters().contains("fontSize"));

  // A cancelled colour dialog gives back the initial colour: nothing changes.
  const QColor fill = qz::qzQtUtils::GetColorFromHex(v.drawing->parameters().value("fillColor").toString());
  // A default QColor is invalid, which stands for the cancelled dialog.
  v.chosenColour = QColor();
  before = v.stack().count();
  v.barEmits("fillColorClick");
  ASSERT_EQ(v.offeredColours.size(), 1);
  EXPECT_EQ(v.offeredColours.front(), fill);
  EXPECT_EQ(v.stack().count(), before);
  // The alpha of 128 is 0x80 and must survive the way from the dialog to the stored colour, where
  // it comes first.
  v.chosenColour = QColor(255, 0, 0, 128);
  v.barEmits("fillColorClick");
  EXPECT_EQ(v.stack().count(), before + 1);
  EXPECT_EQ(v.drawing->parameters().value("fillColor").toString(), QStringLiteral("#80ff0000"));
}

// Stands for a bar whose properties echo the user's signals: while the
// editor publishes, what the bar emits must not reach the controller.
class EchoingBar : public QObject {
  Q_OBJECT
public:
  // Keeps a reference, so the viewer must outlive this object; the test declares it after the
  // viewer, which means it is destroyed first.
  explicit EchoingBar(SketchViewer& viewer) : mViewer(viewer) {}
  // Lets the test prove that the slot really ran; without it, a connection that did not fire would
  // look like a successful result.
  int echoes = 0;
public slots:
  void echo() {
    ++echoes;
    // 42 differs from the other sizes in the test, so finding it in the parameters would show that
    // an echo got through.
    mViewer.barEmits("strokeSizeChanged", Q_ARG(int, 42));
    mViewer.barEmits("fontSizeChanged", Q_ARG(int, 42));
  }

private:
  SketchViewer& mViewer;
};

TEST(LumerisSketchEditor, WhatTheBarEmitsWhilePublishedToIsIgnored) {
  SketchViewer v;
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("text")));
  ASSERT_TRUE(v.drawing->createPrimitive({{"type", "Text"}, {"rect", QVariantList{0.0, 0.0, 200.0, 80.0}},
                                          {"text", QStringLiteral("note")}}));
  // A selected text has both a stroke and a font size, so either echoed signal would have
  // something to change if it were let through.
  v.select(0);
  EchoingBar echoing(v);
  // The bar is reached through the meta-object system, hence the connection by signal and slot
  // strings. These are resolved at run time, so a misspelt name would only show up as a failed
  // connection, which the assertion catches.
  ASSERT_TRUE(QObject::connect(v.bar, SIGNAL(unsetFillChanged()), &echoing, SLOT(echo())));
  const int before = v.stack().count();
  // Going from text to line changes unsetFill, as a line has no fill, and so sets off the echo
  // while the editor is still publishing to the bar.
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("line")));
  EXPECT_GE(echoing.echoes, 1);
  EXPECT_EQ(v.stack().count(), before);
  EXPECT_NE(v.drawing->parameters().value("borderSize").toInt(), 42);
}

// Adds to the viewer a temporary folder with generated images and a way to list the pictures in
// the sketch. Each test gets a new instance, so neither files nor drawings carry over from one
// test to another.
class SketchPictures : public ::testing::Test {
protected:
  QString write(const char* name, int width, int height, const QColor& colour = Qt::darkCyan) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = folder.filePath(QString::fromLatin1(name));
    // A failure is only noted here: the fatal assertions of the test library cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(image.save(path, "png"));
    return path;
  }
  // Returns the pictures in the order of the sketch, skipping other primitives, so back() is the
  // last one in it. The list is empty when there is no sketch, which lets tests call it after the
  // editor is gone.
  std::vector<kv::drawing::model::PrimitiveImage*> pictures() const {
    std::vector<kv::drawing::model::PrimitiveImage*> found;
    for (int index = 0; v.sketch() && index < v.sketch()->count(); ++index)
      if (auto* picture = qobject_cast<kv::drawing::model::PrimitiveImage*>(v.sketch()->get(index)))
        found.push_back(picture);
    return found;
  }

  // Declared before the viewer and so destroyed after it: the files are still there while the
  // viewer shuts down.
  QTemporaryDir folder;
  SketchViewer v;
};

TEST_F(SketchPictures, UpToNineBinaryMegapixelsAreInsertedAsTaskResources) {
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  // Removes a folder remembered by an earlier run; otherwise the first dialog would not start in
  // the documents folder, as expected below.
  v.viewer.getSettings().remove(QStringLiteral("LastSketchImageFolder"));
  // 4096 x 2304 is exactly 9 x 1048576 pixels, the largest count that is accepted.
  v.chosenFile = write("accepted.png", 4096, 2304);
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("image")));
  ASSERT_EQ(v.offeredFolders.size(), 1);
  EXPECT_EQ(v.offeredFolders.front(), QString::fromStdString(qz::qzDirUtils::GetDocumentsFolderUtf8()));
  // The folder of the chosen file is remembered, and the second dialog below must start there.
  EXPECT_EQ(v.viewer.getSettings().value(QStringLiteral("LastSketchImageFolder")).toString(), folder.path());
  EXPECT_TRUE(v.refusals.isEmpty());
  ASSERT_EQ(pictures().size(), 1u);
  const QByteArray id = pictures().front()->resourceId();
  EXPECT_TRUE(id.startsWith("img_"));
  EXPECT_TRUE(id.endsWith(".png"));
  QByteArray stored;
  ASSERT_TRUE(v.task->getResource(id, stored));
  // Decoding the stored bytes shows that the task holds the whole picture at its full size,
  // whatever scale the drawing uses.
  EXPECT_EQ(QImage::fromData(stored, "png").size(), QSize(4096, 2304));

  // One more column adds 2304 pixels and crosses the limit.
  v.chosenFile = write("refused.png", 4097, 2304);
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("image")));
  EXPECT_EQ(v.offeredFolders.back(), folder.path());
  // The refusal is recorded as two strings, the title and then the message with the size that was
  // read.
  EXPECT_EQ(v.refusals, (QStringList{QStringLiteral("Image too big"),
                                     QStringLiteral("Your image is too big (4097x2304).\nMaximum resolution is "
                                                    "limit to 9MPx (eg 4096x2160).")}));
  EXPECT_EQ(pictures().size(), 1u);

  // No file chosen: nothing.
  v.chosenFile.clear();
  // An empty path is what a cancelled file dialog gives; the count must stay at the one accepted
  // picture.
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("image")));
  EXPECT_EQ(pictures().size(), 1u);
}

TEST_F(SketchPictures, LargePicturesAreScaledIntoTheViewAndEqualOnesShareAnId) {
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  // The viewer is never shown here, so its view has whatever room the
  // hidden window's bars leave; give it the room of a real screen.
  v.plugin->getGraphicsView()->resize(1024, 768);
  const QSize view = v.plugin->getGraphicsView()->size();
  const double root = v.drawing->getRootScale();
  ASSERT_GT(root, 0.0);
  // The same margin and rounding as in SketchPicture::scaleFor, so that the expected scales match
  // to within 1e-9.
  const double availableWidth = std::round((view.width() - 64) / root);
  const double availableHeight = std::round((view.height() - 64) / root);

  struct Row {
    const char* name;
    int width;
    int height;
    double scale;
  };
  const int small = 16;
  // Twice the available width gives a scale of about a half, and three times the height below
  // about a third. Each of these pictures exceeds the view on one side only, so both branches of
  // the minimum are used.
  const int wide = static_cast<int>(availableWidth) * 2;
  const int tall = static_cast<int>(availableHeight) * 3;
  for (const Row& row : {Row{"small.png", small, small, 1.0},
                         Row{"wide.png", wide, small, availableWidth / wide},
                         Row{"tall.png", small, tall, availableHeight / tall}}) {
    SCOPED_TRACE(row.name);
    v.chosenFile = write(row.name, row.width, row.height, Qt::darkRed);
    v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("image")));
    ASSERT_FALSE(pictures().empty());
    EXPECT_NEAR(pictures().back()->scale(), row.scale, 1e-9);
    EXPECT_EQ(pictures().back()->center(), QPointF(0.0, 0.0));
  }

  // The same size and colour as small.png under another file name: the id must depend on the
  // content and not on the path.
  v.chosenFile = write("again.png", small, small, Qt::darkRed);
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("image")));
  const std::vector<kv::drawing::model::PrimitiveImage*> found = pictures();
  // Sharing an id does not merge the pictures: the fourth insertion still makes its own primitive.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found.back()->resourceId(), found.front()->resourceId());
  EXPECT_NE(found[1]->resourceId(), found.front()->resourceId());

  // Without an active task there is nowhere to store it.
  v.context->setActiveTask(QByteArray());
  QFile file(v.chosenFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(v.editor->insertPicture(&file));
  // Looks the drawing up in its own task, because no task is active any more, and finds the four
  // earlier pictures only.
  EXPECT_EQ(v.task->getContent<kv::client::DrawingModel>(v.camera->getDrawingId())->model()->count(), 4);
}

// The colour and file dialogs run their own event loop, in which the overlay
// may delete the editor (the plug-in closing): what the user then chose is
// dropped and the engine's frames run again.
TEST_F(SketchPictures, AnEditorDeletedWhileItsDialogIsOpenLeavesTheRestWhole) {
  ASSERT_TRUE(v.ok);
  // Owns the frame timer checked below, which must be running again after the dialog.
  kal::ViewerApp frames(&v.viewer);
  v.openForEdit();
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("rectangle")));
  ASSERT_TRUE(v.drawing->createPrimitive(rectangleAt(0, 0)));
  v.select(0);
  // Kept from before the dialogs, as are the step count and the picture path, so that any trace of
  // a dropped choice shows up as a difference.
  const QString fill = v.drawing->parameters().value("fillColor").toString();
  const QString picture = write("chosen.png", 16, 16);
  const int steps = v.stack().count();

  struct Row {
    const char* what;
    const char* signal;
  };
  for (const Row& row : {Row{"colour dialog", "fillColorClick"}, Row{"file dialog", "shapeTypeChanged"}}) {
    SCOPED_TRACE(row.what);
    kv::client::Editor2DWidget* editor = v.overlay->getEditor2D();
    // The first row deleted its editor, so the second has to build one and connect it to the same
    // session, context and bar.
    if (!editor) {
      editor = new kv::client::Editor2DWidget(&v.viewer, v.overlay);
      editor->setContext(v.plugin->editSession(), v.context, v.bar);
    }
    bool asked = false;
    const auto closing = [&] {
      asked = true;
      // Runs inside the dialog callback, before the choice is returned, so the editor that asked
      // is already gone when the answer comes back.
      delete editor;
    };
    editor->setDialogs({[&](const QString&) {
                          closing();
                          return picture;
                        },
                        [&](const QColor&) {
                          closing();
                          return QColor(Qt::red);
                        },
                        [&](const QString&, const QString&) { closing(); }});
    frames.setUpdateEngineEnabled(true);
    if (QByteArray(row.signal) == "shapeTypeChanged")
      v.barEmits(row.signal, Q_ARG(QString, QStringLiteral("image")));
    else
      v.barEmits(row.signal);
    // Without this check, a signal that opened no dialog would pass all the tests below.
    EXPECT_TRUE(asked);
    EXPECT_EQ(v.overlay->getEditor2D(), nullptr);
    EXPECT_TRUE(frames.getFrameTimer().isActive());
    // The callback returned red, but the rectangle that was selected must keep its fill.
    EXPECT_EQ(v.drawing->parameters().value("fillColor").toString(), fill);
    EXPECT_TRUE(pictures().empty());
    EXPECT_EQ(v.stack().count(), steps);
  }
  // Stops the engine updates again before the local objects are destroyed.
  frames.setUpdateEngineEnabled(false);
}

// The drawing, then the camera, then the task go while the sketch is shown
// for edit: the controller lets go of what went, a camera whose drawing is
// gone gets a new one when it is activated again, and nothing is inserted
// without a task.
TEST(LumerisSketchEditor, WhatGoesWhileShownIsLetGoOrMadeAgain) {
  SketchViewer v;
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  ASSERT_TRUE(v.drawing->createPrimitive(rectangleAt(0, 0)));
  // A copy of the id, which stays usable for the comparison after the drawing itself is removed.
  const QByteArray first = v.camera->getDrawingId();
  ASSERT_TRUE(v.task->removeContent(first));
  EXPECT_FALSE(v.drawing->createPrimitive(rectangleAt(0, 0)));
  // The camera is already active, so it has to be left first for the next call to count as a new
  // activation and create a drawing.
  v.context->setActiveCameraId(QByteArray(), false);
  v.openForEdit();
  EXPECT_NE(v.camera->getDrawingId(), first);
  ASSERT_NE(v.sketch(), nullptr);
  EXPECT_TRUE(v.drawing->createPrimitive(rectangleAt(0, 0)));
  EXPECT_EQ(v.sketch()->count(), 1);
  // The new drawing replaces the removed one: the task again holds a single drawing.
  EXPECT_EQ(v.task->getContentsOfType<kv::client::DrawingModel>().size(), 1u);

  ASSERT_TRUE(v.task->removeContent(v.camera->getContentId()));
  // The camera was removed with its content, so the helper's pointer must not be used again; the
  // same is done for the task below.
  v.camera = nullptr;
  // This call and the two after it have no expectation of their own: they check that the editor
  // gets through them without its camera, even when an unknown id is made active.
  v.editor->updateTargetCamera();
  v.barEmits("close");
  v.context->setActiveCameraId(QByteArray("gone"), true);

  ASSERT_TRUE(v.plugin->editSession()->editAssetSession()->removeContainer(v.task->getContainerId(), nullptr, nullptr));
  v.task = nullptr;
  // From here on there is no task either, so choosing a shape and a camera change must work with
  // nothing to draw on.
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("rectangle")));
  v.editor->onActiveCameraChanged();
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "png"));
  // Opening the buffer again for reading puts the position back at the start; the picture would
  // otherwise be read from behind its last byte.
  buffer.close();
  ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
  // The bytes are a valid small PNG, so the refusal comes from the absent task and not from the
  // picture.
  EXPECT_FALSE(v.editor->insertPicture(&buffer));
  EXPECT_FALSE(v.drawing->createPrimitive(rectangleAt(0, 0)));
}
// The active task may change while the sketch of another task's camera stays
// on view: a picture's bytes must not go to a task other than the one whose
// drawing shows it.
TEST_F(SketchPictures, APictureIsStoredOnlyWithTheDrawingThatShowsIt) {
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  kv::asset::Container* other = v.addTask();
  ASSERT_NE(other, nullptr);
  v.context->setActiveTask(other->getContainerId());
  // Makes sure that changing the task left the camera active, which is the mixed state this test
  // is about.
  ASSERT_EQ(v.context->getActiveCameraId(), v.camera->getContentId());

  v.chosenFile = write("elsewhere.png", 16, 16);
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("image")));
  EXPECT_TRUE(pictures().empty());
  EXPECT_TRUE(other->getContentsOfType<kv::client::DrawingModel>().empty());
  QFile file(v.chosenFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Reading the same file again gives the same resource id, so the other task can be asked for it
  // although the insertion failed and left no primitive to take the id from.
  const kv::client::SketchPicture picture = kv::client::SketchPicture::Read(&file);
  ASSERT_EQ(picture.status(), kv::client::SketchPicture::Status::Ready);
  QByteArray stored;
  EXPECT_FALSE(other->getResource(picture.resourceId(), stored));

  // Back on the drawing's task, the picture goes in with its bytes.
  v.context->setActiveTask(v.task->getContainerId());
  v.barEmits("shapeTypeChanged", Q_ARG(QString, QStringLiteral("image")));
  ASSERT_EQ(pictures().size(), 1u);
  EXPECT_TRUE(v.task->getResource(pictures().front()->resourceId(), stored));
}

} // namespace

#include "Editor2DWidgetTest.moc"
