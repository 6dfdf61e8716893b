// The annotation task panel (of the task library) names pictures of the
// plug-in: the type filter's funnel, with and without a type left out. A
// picture that no resource holds leaves the button blank.

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

TEST(AnnotationPanelIcons, TheTypeFilterPicturesAreCompiledInAndTellTheStatesApart) {
  const QImage filtered = QPixmap(QStringLiteral(":/icons/icons/filter.png")).toImage();
  const QImage unfiltered = QPixmap(QStringLiteral(":/icons/icons/filter_list.png")).toImage();
  EXPECT_FALSE(filtered.isNull());
  EXPECT_FALSE(unfiltered.isNull());
  EXPECT_NE(filtered, unfiltered);
}

} // namespace
