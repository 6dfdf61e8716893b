// Every picture that the hub's windows name, in their forms, their code and
// the style sheets they are drawn with (the common sheet, the calendar's),
// is in the hub's process: a name without a picture leaves an empty button
// or a grey square, and Qt says so only for some of them.
#include "QzNamedPictures.h"

#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace {

TEST(HubPictures, EveryPictureTheWindowsNameIsCompiledIn) {
  const std::set<std::string> names = qztest::NamedPicturesBelow(
      QZ_SOURCE_ROOT, {"hub/ui/src", "hub/connection/src", "hub/localservers/src", "glview/src/widgets",
                       "widgets/appwidgets/src", "widgets/appwidgets/resources"});
  // The forms and the sheet name dozens; an empty scan would prove nothing.
  EXPECT_GT(names.size(), 60u);
  for (const std::string& name : names) {
    const QString path = QString::fromStdString(name);
    EXPECT_TRUE(QFile::exists(path)) << name;
    EXPECT_FALSE(QImage(path).isNull()) << name;
  }
}

} // namespace
