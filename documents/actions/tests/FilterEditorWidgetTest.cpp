/*
 * Builds a bare editor with several window flag sets and checks the flags the widget ends up with.
 * The editor's overrides are there so that the interface can be instantiated, and its constructors
 * are inherited, so the flags reach the base class untouched.
 */
#include <TaskCore/FilterEditorWidgetInterface.h>

#include <gtest/gtest.h>

namespace {

/// The smallest editor: it only records what it is told.
class RecordingEditor : public kv::client::FilterEditorWidgetInterface {
public:
  using FilterEditorWidgetInterface::FilterEditorWidgetInterface;
  void setEditedFilter(kv::asset::Session*, const QByteArray&, const QByteArray&,
                       kv::client::Filter::FilterId, kv::client::Filter::FilterId) override {}
  void setLayerMode(int mode) override { mLayerMode = mode; }
  void showLinkedTo(QWidget*) override {}
  int mLayerMode = 0;
};

TEST(FilterEditorWidgetTest, AnEditorIsFramelessWhateverTheFlags) {
  const Qt::WindowFlags cases[] = {Qt::WindowFlags(), Qt::Window | Qt::WindowTitleHint,
                                   Qt::Tool | Qt::WindowStaysOnTopHint, Qt::Popup};
  for (Qt::WindowFlags flags : cases) {
    RecordingEditor editor(nullptr, flags);
    EXPECT_TRUE(editor.windowFlags().testFlag(Qt::FramelessWindowHint)) << int(flags);
    // Comparing the masked value with the whole set, rather than with non-zero, demands that each
    // requested bit survives. Extra bits are allowed.
    EXPECT_TRUE((editor.windowFlags() & flags) == flags) << int(flags);
  }
  RecordingEditor byDefault;
  EXPECT_TRUE(byDefault.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(byDefault.parentWidget(), nullptr);
}

} // namespace
