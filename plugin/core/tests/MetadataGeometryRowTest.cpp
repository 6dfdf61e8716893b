// The geometric information row over the rows' fixture, in a build of a
// chosen unit; its copies are read back from the clipboard by Qt's own JSON
// reader.
#include "MetadataRowsFixture.h"

#include <LumerisPlugin/IdCardRow.h>
#include <LumerisPlugin/MetadataGeometryWidget.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <QClipboard>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using kv::client::MetadataGeometryWidget;
using kv::client::tIdCardRow;
using lumerisplugintest::Action;
using lumerisplugintest::Child;
using lumerisplugintest::Texts;

// The row is built after the base fixture's constructor but before a test chooses the unit, so the
// unit has to be looked up when the row is filled. It is also destroyed before the base fixture it
// was made from.
class MetadataGeometryRowTest : public lumerisplugintest::MetadataRowsFixture {
protected:
  std::unique_ptr<MetadataGeometryWidget> row = makeRow<MetadataGeometryWidget>(600);
};

// Fills every field whatever the kind, each with numbers of its own, so a row that reads the wrong
// field shows a wrong value and not a blank.
tIdCardRow GeometryRow(int geometryKind) {
  tIdCardRow row;
  row.mKind = tIdCardRow::cGeometry;
  row.mIndex = 4;
  row.mGeometryKind = geometryKind;
  // In metres, the second coordinate is -0.7 mm: cut toward zero it must read 0, without a minus
  // sign.
  row.mBox.Center = Wm4::Vector3<float>(1.2345f, -0.0007f, 2.0f);
  // Extents are half sizes, so the box measures twice these: 1, 2 and 0.5 metres.
  row.mBox.Extent[0] = 0.5f;
  row.mBox.Extent[1] = 1.0f;
  row.mBox.Extent[2] = 0.25f;
  row.mTransformation.SetTranslate(Wm4::Vector3<float>(3.0f, 4.0f, -5.0f));
  // Kept squared: the row shows the root, 1.5, which is 1500 mm in metres.
  row.mOBBDiagonalSquared = 2.25f;
  return row;
}

TEST(MetadataGeometryLength, isCutTowardZeroInDoubleAndShownInFullAsToolTip) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    float length;
    ofUnit::Unit unit;
    const char* text;
    const char* tip;
  };
  // The text drops the fraction, the tool tip keeps it: 1.2345 m is 1234.5 mm and reads 1234.
  // Cutting toward zero turns -0.7 into 0, where rounding down would give -1. An invalid unit is
  // taken as millimetres. 3.0e6 m is 3000000000 mm, above the 2147483647 a 32-bit int can hold.
  const Case cases[] = {
      {1.2345f, ofUnit::U_Meter, " 1234 mm", " 1234.5 mm"},
      {-0.7f, ofUnit::U_Millimeter, " 0 mm", " -0.7 mm"},
      {-2.5f, ofUnit::U_Centimeter, " -25 mm", " -25 mm"},
      {12.0f, ofUnit::U_Invalid, " 12 mm", " 12 mm"},
      // Past what an int holds: printed as it is, not wrapped.
      {3.0e6f, ofUnit::U_Meter, " 3000000000 mm", " 3e+09 mm"},
      {-1.0e7f, ofUnit::U_Meter, " -10000000000 mm", " -1e+10 mm"},
      {nan, ofUnit::U_Meter, " nan mm", " nan mm"},
      {infinity, ofUnit::U_Millimeter, " inf mm", " inf mm"},
  };
  // One label serves all cases, so each call has to replace both its text and its tool tip.
  QLabel label;
  for (const Case& c : cases) {
    MetadataGeometryWidget::setLengthText(c.length, c.unit, &label);
    EXPECT_EQ(label.text().toStdString(), c.text) << c.length;
    EXPECT_EQ(label.toolTip().toStdString(), c.tip) << c.length;
  }
}

bool ShowsIcon(const QLabel& icon, const char* name) {
  const QPixmap* pixmap = icon.pixmap();
  // A null name stands for no icon; a label without a pixmap and one with an empty pixmap both
  // count as that.
  if (!name) return !pixmap || pixmap->isNull();
  return pixmap &&
         pixmap->toImage() == QPixmap(QStringLiteral(":/icons/icons/%1.png").arg(name)).toImage();
}

TEST_F(MetadataGeometryRowTest, eachKindShowsItsIconAxesAndMillimetres) {
  setBuildUnit("meter");
  struct Case {
    int kind;
    const char* icon;
    const char* tip;
    QStringList axes;
    QStringList values;
  };
  // Kinds 1 to 3 fill the three-axis part, kind 4 the single diagonal, and kind 0 leaves both
  // hidden. The values follow from GeometryRow in metres: the size along x is 2 * 0.5 m, hence
  // 1000 mm.
  const Case cases[] = {
      {1, "filter_box", "Box center", {" X", " Y", " Z"}, {" 1234 mm", " 0 mm", " 2000 mm"}},
      {2,
       "filter_box",
       "Box size",
       {"\u2206x", "\u2206y", "\u2206z"},
       {" 1000 mm", " 2000 mm", " 500 mm"}},
      {3, "xform", "World XForm", {"Tx", "Ty", "Tz"}, {" 3000 mm", " 4000 mm", " -5000 mm"}},
      {4, "filter_radius", "Object diagonal", {}, {" 1500 mm"}},
      {0, nullptr, "", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The row keeps the address of the record and makes no copy, as the check on getItem shows, so
    // the record must live until reset.
    const tIdCardRow record = GeometryRow(c.kind);
    row->setData(record);
    // The id is the record's mIndex.
    EXPECT_EQ(row->mId, 4u);
    EXPECT_EQ(row->getItem(), &record);
    EXPECT_TRUE(ShowsIcon(Child<QLabel>(*row, "icon"), c.icon));
    EXPECT_EQ(Child(*row, "icon").toolTip(), c.tip);
    // The same row passes through all kinds, so each filling also has to undo the parts the last
    // one showed.
    EXPECT_EQ(Child(*row, "xyz").isVisibleTo(row.get()), c.axes.size() == 3);
    EXPECT_EQ(Child(*row, "diagonal").isVisibleTo(row.get()), c.kind == 4);
    if (c.axes.size() == 3) {
      const char* labels[] = {"x_label", "y_label", "z_label"};
      const char* values[] = {"x_value", "y_value", "z_value"};
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(Child<QLabel>(*row, labels[axis]).text(), c.axes[axis]);
        EXPECT_EQ(Child<QLabel>(*row, values[axis]).text(), c.values[axis]);
      }
    }
    if (c.kind == 4) EXPECT_EQ(Child<QLabel>(*row, "d_value").text(), c.values[0]);
    // Releases the record before it goes out of scope at the end of this pass.
    row->reset();
    EXPECT_EQ(row->getItem(), nullptr);
  }
  EXPECT_EQ(Child<QLabel>(*row, "d_label").text(), "diag : ");
}

/// What the menu's copy action puts on the clipboard.
QString Copied(MetadataGeometryWidget& row, const QString& actionText) {
  // Emptied first, so an action that copies nothing gives an empty string and not the text of an
  // earlier copy.
  QGuiApplication::clipboard()->clear();
  // Built for each copy, since the actions on offer depend on the record and the selection at that
  // moment. The choice is then applied directly, without opening the menu.
  const MetadataGeometryWidget::RowMenu menu = row.buildContextMenu();
  QAction* action = Action(*menu.menu, actionText);
  EXPECT_NE(action, nullptr) << actionText.toStdString();
  row.applyMenuChoice(menu, action);
  return QGuiApplication::clipboard()->text();
}

QJsonObject JsonOf(const QString& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  // Text that does not parse is recorded as a failure and still gives an empty object, so the
  // caller's own checks run on and fail too.
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  EXPECT_FALSE(text.contains('\n')) << "compact";
  return document.object();
}

std::vector<double> Doubles(const QJsonValue& value) {
  std::vector<double> numbers;
  // A missing key or a value that is no array gives an empty list, which then fails the
  // comparison.
  for (const QJsonValue& number : value.toArray()) numbers.push_back(number.toDouble());
  return numbers;
}

TEST_F(MetadataGeometryRowTest, theMenuCopiesTheValueAsJsonOrNumberInTheBuildsUnit) {
  setBuildUnit("meter");
  const tIdCardRow box = GeometryRow(2);
  row->setData(box);
  const QJsonObject boxJson = JsonOf(Copied(*row, "Copy box"));
  // QJsonObject lists its keys sorted, so this order says nothing about the order in the copied
  // text.
  EXPECT_EQ(boxJson.keys(), (QStringList{"center", "size"}));
  // Numbers in the build's metres, not the millimetres on display. The expected values are floats
  // widened to double, so the copy must carry the full float: 1.2345 cut to four decimals would
  // differ.
  EXPECT_EQ(Doubles(boxJson["center"]), (std::vector<double>{1.2345f, -0.0007f, 2.0f}));
  EXPECT_EQ(Doubles(boxJson["size"]), (std::vector<double>{1.0, 2.0, 0.5}));

  const tIdCardRow diagonal = GeometryRow(4);
  row->setData(diagonal);
  // The root of 2.25 as a bare number, without unit or JSON around it.
  EXPECT_EQ(Copied(*row, "Copy object diagonal"), "1.5");

  // The identity, encoded all the same: zero translation, identity rotation.
  tIdCardRow identity = GeometryRow(3);
  identity.mTransformation = qz::qzGenericTransformation<float>();
  row->setData(identity);
  const QJsonObject xform = JsonOf(Copied(*row, "Copy world Xform"));
  EXPECT_EQ(xform.keys(),
            (QStringList{"isworldxform", "rotation", "rotationb", "translation", "translationb"}));
  EXPECT_EQ(xform["translationb"].toString(), "AAAAAAAAAAAAAAAA");
  EXPECT_EQ(xform["rotationb"].toString(), "AACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAAAAAAAAAAAAIA/");
  EXPECT_EQ(Doubles(xform["translation"]), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(Doubles(xform["rotation"]), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_TRUE(xform["isworldxform"].toBool());

  // A mirror is said so; a uniform scale of 2 offers no copy of the value.
  tIdCardRow mirrored = GeometryRow(3);
  mirrored.mTransformation.SetRotate(Wm4::Matrix3<float>::IDENTITY);
  // The negative x scale is reported under a key of its own, while the rotation below is still the
  // plain identity, not a matrix with -1 in it.
  mirrored.mTransformation.SetScale(Wm4::Vector3<float>(-1.0f, 1.0f, 1.0f));
  row->setData(mirrored);
  const QJsonObject mirror = JsonOf(Copied(*row, "Copy world Xform"));
  EXPECT_TRUE(mirror["reflection"].toBool());
  EXPECT_EQ(Doubles(mirror["translation"]), (std::vector<double>{3, 4, -5}));
  EXPECT_EQ(Doubles(mirror["rotation"]), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  tIdCardRow scaled = mirrored;
  scaled.mTransformation.SetScale(Wm4::Vector3<float>(2.0f, 2.0f, 2.0f));
  row->setData(scaled);
  // The favourite action does not depend on the value, so it remains when the copy is not offered.
  EXPECT_EQ(Texts(*row->buildContextMenu().menu), QStringList{"Add favorite field"});
}

TEST_F(MetadataGeometryRowTest, aSelectionIsCopiedAsItIsTheLastSelectedLabelWinning) {
  setBuildUnit("meter");
  const tIdCardRow box = GeometryRow(1);
  row->setData(box);
  // The text is " 1234 mm" with a leading space, so two characters from position 1 are "12"; one
  // character from position 1 of " 0 mm" is "0".
  Child<QLabel>(*row, "x_value").setSelection(1, 2);
  Child<QLabel>(*row, "y_value").setSelection(1, 1);
  EXPECT_EQ(Copied(*row, "Copy"), "0");
  // A length of zero clears the selection in y, and the one still held by x comes to the fore.
  Child<QLabel>(*row, "y_value").setSelection(0, 0);
  EXPECT_EQ(Copied(*row, "Copy"), "12");
}

// A pooled row shows the next entry: what was selected in the last one,
// in a label now hidden or now holding another value, is not copied; the
// same entry filled again (the list does so on every layout) keeps it.
TEST_F(MetadataGeometryRowTest, aReusedRowCopiesNoSelectionOfTheLastEntry) {
  setBuildUnit("meter");
  const tIdCardRow diagonal = GeometryRow(4);
  const tIdCardRow box = GeometryRow(1);
  // Has the same kind and index as box, so neither can tell the two entries apart: they differ in
  // the x centre and in being separate records.
  tIdCardRow moved = GeometryRow(1);
  moved.mBox.Center[0] = 5.0f;

  row->setData(diagonal);
  Child<QLabel>(*row, "d_value").setSelection(1, 2);
  row->setData(box);
  // Without a selection the plain "Copy" gives way to the copy of the whole value.
  EXPECT_EQ(Texts(*row->buildContextMenu().menu), (QStringList{"Copy box", "Add favorite field"}))
      << "the hidden diagonal's selection";

  Child<QLabel>(*row, "x_value").setSelection(1, 2);
  // The same record once more, as a layout pass would do it; the selection must survive.
  row->setData(box);
  EXPECT_EQ(Copied(*row, "Copy"), "12");
  row->setData(moved);
  // x now reads 5000 mm, and a selection kept by position would copy digits nobody selected.
  EXPECT_FALSE(Child<QLabel>(*row, "x_value").hasSelectedText());
  EXPECT_EQ(Texts(*row->buildContextMenu().menu), (QStringList{"Copy box", "Add favorite field"}));
}

TEST_F(MetadataGeometryRowTest, theFavouriteActionAddsOrRemovesEveryCopyOfTheGeometricKey) {
  const tIdCardRow box = GeometryRow(1);
  row->setData(box);
  const QString key = "..Geometric Information";
  // Holds a foreign key, so that adding must append to the list and leave the rest alone.
  views.settings()->setFilteredIdCardKeys({"mass"});
  MetadataGeometryWidget::RowMenu menu = row->buildContextMenu();
  EXPECT_EQ(Texts(*menu.menu), (QStringList{"Copy box", "Add favorite field"}));
  row->applyMenuChoice(menu, Action(*menu.menu, "Add favorite field"));
  EXPECT_EQ(views.settings()->getFilteredIdCardKeys(), (QStringList{"mass", key}));

  // The key is there twice. Removing just the first one would leave the field a favourite.
  views.settings()->setFilteredIdCardKeys({key, "mass", key});
  // Built again because the wording follows the settings at the time: with the key present the
  // action offers to remove it.
  menu = row->buildContextMenu();
  row->applyMenuChoice(menu, Action(*menu.menu, "Remove favorite field"));
  EXPECT_EQ(views.settings()->getFilteredIdCardKeys(), QStringList{"mass"});

  // Without a record there is no menu at all.
  row->reset();
  // Callers have to check for this null before they open the menu.
  EXPECT_EQ(row->buildContextMenu().menu, nullptr);
}

} // namespace
