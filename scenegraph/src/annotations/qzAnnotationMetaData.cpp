/*
 * Keeps a list of annotation views as metadata, carries it through the load, link, register and
 * save steps of the stream, and can fill it with a test sample. The linked-list helpers do the
 * work on mViews, with the base class called first in the stream steps. Views are written from
 * stream version 6.13 on. The sample is built by the fill functions, which append views stacked
 * along y, with fillWithTestSample giving each group its slots.
 */
#include <qzSceneGraph/qzAnnotationMetaData.h>

#include <qzSceneGraph/qzAnnotationRaster.h>
#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzBaseStream.h>

#include "../core/qzStreamFactory.h"
#include "../metadata/qzLinkedList.h"
#include "qzAnnotationKeywords.h"

namespace qz {

// The name given here is also the key under which the factory is registered and unregistered.
const qzRtti qzAnnotationMetaData::TYPE("qzCore.qzAnnotationMetaData", &qzMetadataInterface::TYPE);

namespace {
// Save and GetDiskUsed both ask this, so the size reported for an older stream is 0 exactly when
// nothing is written.
bool holdsViews(const qzBaseStream& stream) { return stream.GetVersion() >= qzStreamVersion(6, 13); }
} // namespace

qzAnnotationMetaData::qzAnnotationMetaData() : qzMetadataInterface(5) {}

qzAnnotationMetaData::qzAnnotationMetaData(const qzAnnotationMetaData& other) : qzMetadataInterface(5) {
  *this = other;
}

// The copy is complete before the swap, so assigning an object to itself works and an exception
// while copying leaves the old list in place.
qzAnnotationMetaData& qzAnnotationMetaData::operator=(const qzAnnotationMetaData& other) {
  tViews copies = copyLinkedList(other.mViews);
  mViews.swap(copies);
  return *this;
}

qzAnnotationMetaData::~qzAnnotationMetaData() = default;
const qzRtti& qzAnnotationMetaData::GetType() const { return TYPE; }

// Reads the base part and then the views, in the order Save writes them. Link later passes over
// the same mViews, so the list must not be changed between the two.
void qzAnnotationMetaData::Load(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Load(stream, link);
  loadLinkedList(stream, link, mViews, "annotation view keys");
}

void qzAnnotationMetaData::Link(qzBaseStream& stream, qzLink* link) {
  qzMetadataInterface::Link(stream, link);
  linkLinkedList(stream, link, mViews);
}

// A false from the base ends the walk here, and the views are not registered through this object.
bool qzAnnotationMetaData::Register(qzBaseStream& stream) const {
  if (!qzMetadataInterface::Register(stream)) return false;
  registerLinkedList(stream, mViews);
  return true;
}

void qzAnnotationMetaData::Save(qzBaseStream& stream) const {
  if (!holdsViews(stream)) return;
  qzMetadataInterface::Save(stream);
  saveLinkedList(stream, mViews);
}

// The list takes 4 bytes for its count and 8 for each view, so three views add 28 bytes to the
// base size.
int qzAnnotationMetaData::GetDiskUsed(const qzBaseStream& stream) const {
  if (!holdsViews(stream)) return 0;
  return qzMetadataInterface::GetDiskUsed(stream) + 4 + 8 * int(mViews.size());
}

// With a null target a new object is created and handed out through the reference; a target of an
// unrelated type is refused untouched. That check is what makes the static_cast below valid. The
// base Clone comes last, when target is non-null, so it works on this object. If it returns false,
// the views have already been replaced.
bool qzAnnotationMetaData::Clone(qzRttiInterface*& target) const {
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzAnnotationMetaData();
  tViews clones = cloneLinkedList(mViews);
  static_cast<qzAnnotationMetaData*>(target)->mViews.swap(clones);
  return qzMetadataInterface::Clone(target);
}

qzRttiInterface* qzAnnotationMetaData::Factory(qzBaseStream& stream) { return loadFromStream<qzAnnotationMetaData>(stream); }
void qzAnnotationMetaData::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzAnnotationMetaData::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

// ------------------------------------------------------------------ test sample

namespace {

using tVector = Wm4::Vector3<float>;
using tText = qzAnnotationText;
using tColor = Wm4::Vector3<unsigned char>;

qzPointer<qzAnnotationView> newView(const std::string& name, const tVector& origin) {
  qzPointer<qzAnnotationView> view = new qzAnnotationView();
  view->SetName(name);
  view->mOrigin = origin;
  return view;
}

qzPointer<tText> newText(const std::string& text, const tVector& position) {
  qzPointer<tText> annotation = new tText();
  annotation->setText(text);
  annotation->mPosition = position;
  return annotation;
}

// Puts leaders on the corners of a square around the annotation, so mPosition must be set before
// the call. i % 2 picks the x side and i / 2 the y side: 0 to 3 give (-,-), (+,-), (-,+), (+,+).
// From 4 on i / 2 is still non-zero, so the two upper corners repeat. Head values run from 1 to 6
// and leave out 0.
void addLeaders(qzAnnotationInterface& annotation, int count, float spread) {
  for (int i = 0; i < count; ++i) {
    qzAnnotationInterface::Leader leader(annotation.mPosition + tVector(spread * float(i % 2 ? 1 : -1),
                                                                        spread * float(i / 2 ? 1 : -1), 0.0f));
    leader.mHead = qzAnnotationInterface::HeadType(1 + i % 6);
    annotation.mLeaders.push_back(leader);
  }
}

void fillMeasures(qzAnnotationMetaData::tViews& views, const tVector& origin) {
  auto view = newView("Measures", origin);
  auto text = newText("", tVector(0.0f, 2.0f, 0.0f));
  tText::TextProperties serif("Times New Roman", 1.0f);
  tText::tLine line;
  line.emplace_back("E = mc", tText::SEGMENT_STANDARD);
  line.emplace_back("2", tText::SEGMENT_SUPERSCRIPT);
  line.emplace_back(", H", tText::SEGMENT_STANDARD);
  line.emplace_back("2", tText::SEGMENT_SUBSCRIPT);
  // back() is the subscript "2" at this point, so it alone gets its own font. The call has to stay
  // ahead of the next emplace_back.
  line.back().setTextProperties(serif);
  line.emplace_back("O", tText::SEGMENT_STANDARD);
  text->mLines.push_back(line);
  qzAnnotationInterface::MeasureLeader measure;
  measure.mPointA = tVector(-1.0f, 0.0f, 0.0f);
  // Together with point A this spans a width of 2, and the offset lifts the dimension line by 1.
  measure.mPointB = tVector(1.0f, 0.0f, 0.0f);
  measure.mOffset = tVector(0.0f, 1.0f, 0.0f);
  text->mMeasureLeaders.push_back(measure);
  view->mAnnotations.emplace_back(text.get());
  views.push_back(view);
}

void fillShapes(qzAnnotationMetaData::tViews& views, const tVector& origin) {
  auto view = newView("Shapes", origin);
  // Gives each of 15 frame shapes a column 3 units wide, with the text at y 0 and a raster at y 3.
  // kFrameShapes must have at least 15 entries.
  for (int shape = 0; shape < 15; ++shape) {
    // The factors keep the channels within a byte: shape 14 gives 236, 31 and 518 % 256 = 6.
    const tColor color((unsigned char)(40 + 14 * shape), (unsigned char)(255 - 16 * shape),
                       (unsigned char)(shape * 37 % 256));
    auto text = newText(annotation_detail::kFrameShapes[shape], tVector(3.0f * float(shape), 0.0f, 0.0f));
    text->SetName(annotation_detail::kFrameShapes[shape]);
    // The shape index is the whole flags value here, so no other flag is set on these annotations.
    text->mFlags = std::uint8_t(shape);
    text->setColor(color);
    qzPointer<qzAnnotationRaster> raster = new qzAnnotationRaster();
    raster->mRasterName = "0";
    raster->mPosition = tVector(3.0f * float(shape), 3.0f, 0.0f);
    raster->mFlags = std::uint8_t(shape);
    raster->setColor(color);
    view->mAnnotations.emplace_back(text.get());
    view->mAnnotations.emplace_back(raster.get());
  }
  views.push_back(view);
}

void fillUtf8(qzAnnotationMetaData::tViews& views, const tVector& origin) {
  auto view = newView("Utf8", origin);
  auto text = newText("", tVector(0.0f, 0.0f, 0.0f));
  const std::pair<const char*, const char*> lines[] = {
      {"Accents ", "\xC3\xA9\xC3\xA8\xC3\xA0\xC3\xB9"}, {"Greek ", "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4"},
      {"Cyrillic ", "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C"}, {"Symbols ", "\xE2\x82\xAC\xC2\xB0\xC2\xB1\xE2\x88\x9E"}};
  const char* fonts[] = {"Arial", "Times New Roman", "Courier New", "Verdana"};
  // i indexes both lines and fonts, so the two arrays must keep the same length as this bound. The
  // label keeps the default properties, and the second segment gets the font.
  for (std::size_t i = 0; i < 4; ++i) {
    tText::tLine line;
    line.emplace_back(lines[i].first, tText::SEGMENT_STANDARD);
    line.emplace_back(lines[i].second, tText::SEGMENT_STANDARD);
    line.back().setTextProperties(tText::TextProperties(fonts[i], 1.0f));
    text->mLines.push_back(line);
  }
  addLeaders(*text, 4, 5.0f);
  view->mAnnotations.emplace_back(text.get());
  views.push_back(view);
}

// Takes three slots, one per plane, step apart along y; the caller must leave that room before the
// next group.
void fillPlanes(qzAnnotationMetaData::tViews& views, const tVector& origin, float step) {
  struct Plane {
    const char* name;
    tVector normal, axis;
  };
  const Plane planes[] = {{"Plane xy\nnormal z\naxis x", tVector(0, 0, 1), tVector(1, 0, 0)},
                          {"Plane yx\nnormal -z\naxis y", tVector(0, 0, -1), tVector(0, 1, 0)},
                          {"Plane zx\nnormal y\naxis z", tVector(0, 1, 0), tVector(0, 0, 1)}};
  for (std::size_t i = 0; i < 3; ++i) {
    auto view = newView(planes[i].name, origin + tVector(0.0f, step * float(i), 0.0f));
    view->mNormal = planes[i].normal;
    view->mAxis = planes[i].axis;
    auto text = newText(planes[i].name, tVector(0.0f, 0.0f, 0.0f));
    // Or-ing adds the lock and keeps the flag bits the text already has.
    text->mFlags |= qzAnnotationInterface::FLAG_FRAME_LOCKED;
    view->mAnnotations.emplace_back(text.get());
    views.push_back(view);
  }
}

// A load sample of 20 views with 200 texts each: 4000 texts and 16000 leaders. number is not reset
// between views, so text 5 of view 3 reads "605".
void fillLeaders(qzAnnotationMetaData::tViews& views, const tVector& origin, float step) {
  int number = 0;
  for (int v = 0; v < 20; ++v) {
    auto view = newView("Leaders " + std::to_string(v), origin + tVector(0.0f, step * float(v), 0.0f));
    for (int i = 0; i < 200; ++i, ++number) {
      // Rows of 20, 4 units apart: i = 45 lands at x = 5 * 4 = 20, y = 2 * 4 = 8. The leaders
      // reach 1 unit, so neighbours stay clear of each other.
      auto text = newText(std::to_string(number), tVector(float(i % 20) * 4.0f, float(i / 20) * 4.0f, 0.0f));
      addLeaders(*text, 4, 1.0f);
      view->mAnnotations.emplace_back(text.get());
    }
    views.push_back(view);
  }
}

void fillFont(qzAnnotationMetaData::tViews& views, const tVector& origin) {
  auto view = newView("Arial", origin);
  auto text = newText("", tVector(0.0f, 0.0f, 0.0f));
  std::string printable;
  for (int c = 32; c < 128; ++c) printable += char(c);
  // Seven sizes in three styles give 21 lines. The height setter cuts to hundredths, so 8/12 is
  // stored as 66 and 14/12 as 116.
  for (int twelfths = 8; twelfths <= 14; ++twelfths) {
    for (int style = 0; style < 3; ++style) {
      tText::TextProperties properties("Arial", float(twelfths) / 12.0f);
      if (style == 1) properties.setProperty(tText::PROPERTY_ITALIC, true);
      if (style == 2) properties.setProperty(tText::PROPERTY_BOLD, true);
      tText::tLine line;
      line.emplace_back(printable, tText::SEGMENT_STANDARD);
      line.back().setTextProperties(properties);
      text->mLines.push_back(line);
    }
  }
  view->mAnnotations.emplace_back(text.get());
  views.push_back(view);
}

} // namespace

// Appends 27 views without clearing mViews, so a second call adds them again. The slots follow
// from the group sizes: planes fill 3 to 5, leaders 6 to 25, and the font view gets 26. A group
// that grows must push the later slots up.
void qzAnnotationMetaData::fillWithTestSample(const Wm4::Vector3<float>& origin) {
  const float step = 100.0f;
  auto at = [&](int slot) { return origin + tVector(0.0f, step * float(slot), 0.0f); };
  fillMeasures(mViews, at(0));
  fillShapes(mViews, at(1));
  fillUtf8(mViews, at(2));
  fillPlanes(mViews, at(3), step);
  fillLeaders(mViews, at(6), step);
  fillFont(mViews, at(26));
}

} // namespace qz
