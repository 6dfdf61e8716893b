/*
 * Tests adding, removing and pasting annotation views on a model that starts with six of them.
 * Each of the six holds one text annotation, v0 to v5, so Names can read the model's order back as
 * plain strings. Views to add are built as variant maps, written as JSON text and given to the
 * action directly or through the clipboard. The count of the undo stack then tells whether a run
 * left one step or none.
 */
#include <TaskCore/AddRemoveAnnotationAction.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/PasteAnnotationAction.h>

#include <JsonKit/Json2Variant.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSystem/qzVariantListImpl.h>

#include "ClipboardTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::client::AddRemoveAnnotationAction;
using kv::client::AnnotationModel;

// One string serves as both name and text, so the name read back later identifies the annotation.
qz::qzPointer<qz::qzAnnotationInterface> Text(const std::string& name) {
  auto* text = new qz::qzAnnotationText();
  text->SetName(name);
  text->setText(name);
  return text;
}

/// The map form of a view named `name` on a plane through (1, 2, 3),
/// holding one text annotation per name.
qz::qzVariant::qzVariantMapImpl ViewForm(const std::string& name,
                                         const std::vector<std::string>& annotations) {
  qz::qzAnnotationView view;
  view.SetName(name);
  view.mOrigin = Wm4::Vector3<float>(1, 2, 3);
  for (const std::string& annotation : annotations) view.mAnnotations.push_back(Text(annotation));
  qz::qzVariant::qzVariantMapImpl form;
  view.toVariantMap(form);
  return form;
}

// The Qt form that addAnnotation takes. The view is called "view" for every annotation, so only
// the annotation's name tells two of them apart.
QVariantMap ViewMap(const std::string& annotation) {
  QVariantMap map;
  ViewForm("view", {annotation}).toQVariantMap(map);
  return map;
}

/// The annotation names of the model's views, in order.
std::vector<std::string> Names(const AnnotationModel& model) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < model.getAnnotationCount(); ++i) {
    const qz::qzAnnotationView* view = model.getAnnotationView(i);
    // A view with no annotation or with several reads as "?", so one that was not split fails the
    // comparison instead of passing under its first name.
    names.push_back(view->mAnnotations.size() == 1 ? view->mAnnotations[0]->GetName() : "?");
  }
  return names;
}

class AnnotationClipboardTest : public actiontest::ClipboardFixture {
protected:
  void SetUp() override {
    ClipboardFixture::SetUp();
    mModel = add(new AnnotationModel());
    // Position 100 lies past the end, so each view is appended and the order is v0 to v5. A
    // negative result would mean that nothing was added.
    for (const char* name : {"v0", "v1", "v2", "v3", "v4", "v5"})
      ASSERT_GE(mModel->addAnnotation(ViewMap(name), 100), 0);
    ASSERT_TRUE(manager().addAction(&mAction));
  }

  /// A payload with the views given as JSON elements and one raster.
  static QByteArray PayloadText(const qz::qzVariant::qzVariantListImpl& views) {
    qz::qzVariant::qzVariantMapImpl payload;
    payload["views"] = qz::qzVariant(views);
    qz::qzVariant::qzVariantMapImpl rasters;
    // The add test reads this raster back from the container as the single byte "A".
    rasters["annot_raster_x"] = qz::qzVariant(std::string("QQ=="));
    payload["rasters"] = qz::qzVariant(rasters);
    std::string text;
    EXPECT_TRUE(qz::json::Json2Variant::Convert(payload, text, false));
    return QByteArray::fromStdString(text);
  }

  AnnotationModel* mModel = nullptr;
  AddRemoveAnnotationAction mAction{&manager(), &mBundle};
};

TEST_F(AnnotationClipboardTest, RemovesFromTheEndInOneStepAndUndoesInPlace) {
  // Out of order and with 5 twice: the duplicate must not take a second view. Going from the end,
  // 5 leaves before 2; the other way round v5 would have moved to index 4 by the time 5 is looked
  // up.
  std::vector<unsigned int> indices = {5, 2, 5};
  mAction.setDataForRemove(mContainer, mModel->getContentId(), indices);
  // The action takes the indices over and leaves the caller's vector empty.
  EXPECT_TRUE(indices.empty());
  // The written form covers more than the names, so undo has to restore the views' whole content.
  const QVariantMap before2 = contenttest::Written(*mModel);
  mAction.trigger();
  EXPECT_EQ(Names(*mModel), (std::vector<std::string>{"v0", "v1", "v3", "v4"}));
  EXPECT_EQ(stack().count(), 1);
  stack().undo();
  EXPECT_EQ(Names(*mModel), (std::vector<std::string>{"v0", "v1", "v2", "v3", "v4", "v5"}));
  EXPECT_EQ(contenttest::Written(*mModel), before2);

  // The trigger forgot its data.
  stack().redo();
  mAction.trigger();
  EXPECT_EQ(stack().count(), 1);
  EXPECT_EQ(mModel->getAnnotationCount(), 4u);
}

TEST_F(AnnotationClipboardTest, OneViewOfThreeAnnotationsBecomesThreeViews) {
  qz::qzVariant::qzVariantListImpl views;
  // The string and the number around the view are not maps; they are skipped without spoiling the
  // paste.
  views.push_back(qz::qzVariant(std::string("not a view")));
  views.push_back(qz::qzVariant(ViewForm("pasted", {"a", "b", "c"})));
  views.push_back(qz::qzVariant(5));
  mAction.setDataForAdd(mContainer, mModel->getContentId(), PayloadText(views));
  mAction.trigger();
  EXPECT_EQ(stack().count(), 1);
  const std::vector<std::string> names = Names(*mModel);
  // The first six names are the set-up's views; the pasted ones start at index 6.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 6, names.end()),
            (std::vector<std::string>{"a", "b", "c"}));
  // Index 7 is the middle one of the three, "b". It has the name and origin of the view it was
  // split from.
  EXPECT_EQ(mModel->getAnnotationView(7)->GetName(), "pasted");
  EXPECT_EQ(mModel->getAnnotationView(7)->mOrigin, Wm4::Vector3<float>(1, 2, 3));
  QByteArray raster;
  EXPECT_TRUE(mContainer->getResource("annot_raster_x", raster));
  EXPECT_EQ(raster, "A");
  stack().undo();
  EXPECT_EQ(mModel->getAnnotationCount(), 6u);
}

TEST_F(AnnotationClipboardTest, PayloadsWithoutViewsOpenNoMacro) {
  // In turn: an empty list, no list, a list of the wrong type, JSON cut short, no text, and an
  // array where a map is expected. Rasters alone are no reason for an undo step.
  const char* payloads[] = {
      R"({"views":[],"rasters":{"r":"QQ=="}})", R"({"rasters":{"r":"QQ=="}})",
      R"({"views":"x","rasters":{"r":"QQ=="}})", R"({"views":[)", "", "[]"};
  for (const char* payload : payloads) {
    mAction.setDataForAdd(mContainer, mModel->getContentId(), payload);
    mAction.trigger();
    EXPECT_EQ(stack().count(), 0) << payload;
    EXPECT_EQ(mModel->getAnnotationCount(), 6u) << payload;
  }
}

TEST_F(AnnotationClipboardTest, PasteGoesToTheActiveAnnotation) {
  qz::qzVariant::qzVariantListImpl views;
  views.push_back(qz::qzVariant(ViewForm("pasted", {"a"})));
  actiontest::SetClipboard({{kv::client::PasteAnnotationAction::sMimeType, PayloadText(views)}});
  EXPECT_TRUE(kv::client::PasteAnnotationAction::CouldPasteAnnotation());
  kv::client::PasteAnnotationAction paste(&mBundle, &manager());

  // The clipboard holds a view but the context names no active annotation yet, so there is no
  // target and the count stays at six.
  paste.trigger();
  EXPECT_EQ(mModel->getAnnotationCount(), 6u);

  mContext.mActiveAnnotationId = mModel->getContentId();
  paste.trigger();
  EXPECT_EQ(mModel->getAnnotationCount(), 7u);
  EXPECT_EQ(stack().count(), 1);

  actiontest::SetClipboard({});
  EXPECT_FALSE(kv::client::PasteAnnotationAction::CouldPasteAnnotation());
  paste.trigger();
  EXPECT_EQ(stack().count(), 1);
}

} // namespace
