/*
 * Builds an SVG document from text pieces: the add methods format one element at a time and file
 * it under an open group or in the body, widening an estimated bounding box as they go. A group
 * collects its elements apart from the body until it is ended or begun again, so calls for several
 * groups may be interleaved. generateSvg closes the groups still open and only then writes the
 * head, since the view box may depend on every element added before. The estimate uses plain
 * coordinates: transforms and stroke widths do not enter it.
 */
#include <qzSceneGraph/SvgPathEllipse.h>
#include <qzSceneGraph/SvgPathLine.h>
#include <qzSceneGraph/SvgPathTesselatedCurve.h>
#include <qzSceneGraph/qzSvgBuilder.h>

#include "SvgXmlText.h"

#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzStringUtils.h>

#include <cfloat>
#include <cmath>

namespace qz::svg {

using namespace impl;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Null and empty count alike as not given.
bool given(const char* text) { return text && *text; }

} // namespace

qzSvgBuilder::qzSvgBuilder(std::int32_t precision) : mPrecision(precision) { clearSvgBuilder(nullptr); }

void qzSvgBuilder::clearSvgBuilder(const SvgProperties* properties) {
  mGroups.clear();
  mBody.clear();
  mTitle.clear();
  mDescription.clear();
  mStyle.clear();
  mSizeUnit.clear();
  // Zero size leaves width and height out of the document, and equal view box corners make
  // generateSvg fall back on the estimated box.
  mSize = mViewBoxMin = mViewBoxMax = Wm4::Vector2<float>(0.0f, 0.0f);
  // The box starts inside out, so the first point sets both ends: after (3, 4) minimum and maximum
  // are both (3, 4). A box no point has reached fails the validity test in generateSvg and gives
  // no viewBox.
  mEstimatedBBMin = Wm4::Vector2<float>(FLT_MAX, FLT_MAX);
  mEstimatedBBMax = Wm4::Vector2<float>(-FLT_MAX, -FLT_MAX);
  if (properties) {
    mProperties = *properties;
  } else {
    // These go on the root svg element as the document's defaults: black outlines without fill.
    mProperties = SvgProperties();
    mProperties.mFill = "none";
    mProperties.mStrokeWidth = 1.0f;
    mProperties.mStroke = "black";
    mProperties.mNonScalingStroke = true;
  }
}

std::string qzSvgBuilder::number(float value) const { return qzStringUtils::fromFloat(value, mPrecision, true); }

// The four tests are independent because the first point must move the minimum and the maximum at
// once. A NaN coordinate fails every comparison and leaves the box as it was.
void qzSvgBuilder::grow(const Wm4::Vector2<float>& point) {
  if (point.X() < mEstimatedBBMin.X()) mEstimatedBBMin.X() = point.X();
  if (point.Y() < mEstimatedBBMin.Y()) mEstimatedBBMin.Y() = point.Y();
  if (point.X() > mEstimatedBBMax.X()) mEstimatedBBMax.X() = point.X();
  if (point.Y() > mEstimatedBBMax.Y()) mEstimatedBBMax.Y() = point.Y();
}

// The tag is left open so that the caller can add its own attributes; the caller must finish it
// with "/>", or with ">" for a group. An id or class is left out when null or empty, a transform
// only when null.
std::string qzSvgBuilder::openTag(const char* tag, const char* id, const char* cls, const SvgProperties* properties,
                                  const char* transform) const {
  std::string text = "\n<";
  text += tag;
  if (given(id)) attribute(text, "id", id);
  if (given(cls)) attribute(text, "class", cls);
  if (properties) properties->generateXmlAttributes(text);
  if (transform) attribute(text, "transform", transform);
  return text;
}

void qzSvgBuilder::addLine(const Wm4::Vector2<float>& p1, const Wm4::Vector2<float>& p2, const char* groupId,
                           const SvgProperties* properties, const char* id, const char* cls, const char* transform) {
  std::string text = openTag("line", id, cls, properties, transform);
  attribute(text, "x1", number(p1.X()));
  attribute(text, "y1", number(p1.Y()));
  attribute(text, "x2", number(p2.X()));
  attribute(text, "y2", number(p2.Y()));
  text += "/>";
  // This moves the string away, so text must be complete by now and is not used again.
  addDataToGroup(groupId, text);
  grow(p1);
  grow(p2);
}

void qzSvgBuilder::addRect(const Wm4::Vector2<float>& corner, const Wm4::Vector2<float>& size, const char* groupId,
                           const SvgProperties* properties, const char* id, const char* cls, const char* transform) {
  std::string text = openTag("rect", id, cls, properties, transform);
  attribute(text, "x", number(corner.X()));
  attribute(text, "y", number(corner.Y()));
  attribute(text, "width", number(size.X()));
  attribute(text, "height", number(size.Y()));
  text += "/>";
  addDataToGroup(groupId, text);
  // The minimum by the corner, the maximum by the far corner, as given.
  if (corner.X() < mEstimatedBBMin.X()) mEstimatedBBMin.X() = corner.X();
  if (corner.Y() < mEstimatedBBMin.Y()) mEstimatedBBMin.Y() = corner.Y();
  // A corner of (10, 10) with size (20, 5) gives the far corner (30, 15).
  const Wm4::Vector2<float> far(corner.X() + size.X(), corner.Y() + size.Y());
  if (far.X() > mEstimatedBBMax.X()) mEstimatedBBMax.X() = far.X();
  if (far.Y() > mEstimatedBBMax.Y()) mEstimatedBBMax.Y() = far.Y();
}

void qzSvgBuilder::addCircle(const Wm4::Vector2<float>& center, float radius, const char* groupId,
                             const SvgProperties* properties, const char* id, const char* cls,
                             const char* transform) {
  std::string text = openTag("circle", id, cls, properties, transform);
  attribute(text, "cx", number(center.X()));
  attribute(text, "cy", number(center.Y()));
  attribute(text, "r", number(radius));
  text += "/>";
  addDataToGroup(groupId, text);
  // Two opposite corners of the enclosing square are enough: center (5, 5) with radius 2 grows the
  // box to (3, 3) and (7, 7).
  grow(Wm4::Vector2<float>(center.X() - radius, center.Y() - radius));
  grow(Wm4::Vector2<float>(center.X() + radius, center.Y() + radius));
}

void qzSvgBuilder::addPath(const tSvgPath& primitives, const char* groupId, const SvgProperties* properties,
                           const char* id, const char* cls, const char* transform) {
  std::string data;
  bool first = true;
  for (const auto& primitive : primitives) {
    // Formatting a primitive also widens the bounding box, so each one must be formatted exactly
    // once.
    pathPrimitiveToString(*primitive, data, first);
    first = false;
  }
  std::string text = openTag("path", id, cls, properties, transform);
  attribute(text, "d", data);
  text += "/>";
  addDataToGroup(groupId, text);
}

void qzSvgBuilder::addPath(const std::unique_ptr<SvgPathPrimitiveInterface>& primitive, const char* groupId,
                           const SvgProperties* properties, const char* id, const char* cls,
                           const char* transform) {
  std::string data;
  // A lone primitive is always the first of its path, so it starts with a move even when it is
  // marked as connected.
  pathPrimitiveToString(*primitive, data, true);
  std::string text = openTag("path", id, cls, properties, transform);
  attribute(text, "d", data);
  text += "/>";
  addDataToGroup(groupId, text);
}

// Appends the commands of one primitive to data and grows the box by its extent. The opening M or
// L is written here, so each case must continue with the coordinates of its start point.
void qzSvgBuilder::pathPrimitiveToString(const SvgPathPrimitiveInterface& primitive, std::string& data, bool first) {
  auto point = [&](const Wm4::Vector2<float>& p) {
    data += number(p.X());
    data += ' ';
    data += number(p.Y());
  };
  if (!first) data += ' ';
  // A connected primitive is joined by a straight line to its start point; the others begin a new
  // subpath. Two connected lines through (0, 0), (1, 0) and (1, 1) read M 0 0 L 1 0 L 1 0 L 1 1,
  // whatever the number format.
  data += primitive.mConnectToPrevious && !first ? "L " : "M ";
  switch (primitive.mType) {
  case SvgPathPrimitiveInterface::PATH_LINE: {
    const Wm4::Vector2<float> s = primitive.getStartPoint();
    const Wm4::Vector2<float> e = primitive.getEndPoint();
    point(s);
    data += " L ";
    point(e);
    grow(s);
    grow(e);
    break;
  }
  case SvgPathPrimitiveInterface::PATH_ELLIPSE: {
    const auto& ellipse = static_cast<const SvgPathEllipse&>(primitive);
    const float sweep = ellipse.mEndAngle - ellipse.mStartAngle;
    const Wm4::Vector2<float>& c = ellipse.mCenter;
    const Wm4::Vector2<float>& r = ellipse.mRadii;
    // The closing 0 is the axis rotation: the radii lie along the x and y axes.
    const std::string radii = " A " + number(r.X()) + " " + number(r.Y()) + " 0";
    // Angles are in radians. The slack of 0.01 lets a sweep that rounding left just short of a
    // full turn, from about 6.273 on, count as a whole ellipse.
    if (double(sweep) + 0.01 > 2.0 * kPi) {
      // A quarter arc, a zero-length line and the remaining three quarters:
      // one arc command cannot draw a whole ellipse.
      const float quarter = float(kPi / 2.0);
      // The whole ellipse starts at angle 0 whatever its start angle. With center (0, 0) and radii
      // (2, 1) the path runs from (2, 0) to about (0, 1) and back the long way round.
      const Wm4::Vector2<float> p0(c.X() + r.X() * std::cos(0.0f), c.Y() + r.Y() * std::sin(0.0f));
      const Wm4::Vector2<float> p1(c.X() + r.X() * std::cos(quarter), c.Y() + r.Y() * std::sin(quarter));
      point(p0);
      data += radii + " 0 1 ";
      point(p1);
      data += " L ";
      point(p1);
      data += radii + " 1 1 ";
      point(p0);
    } else {
      point(ellipse.getStartPoint());
      data += radii;
      // The large-arc flag: two arcs of the same radii and direction-independent ends are
      // possible, and a sweep beyond half a turn needs the longer one. A sweep of 1.5 pi writes 1,
      // one of 0.5 pi writes 0.
      data += double(sweep) > kPi ? " 1 " : " 0 ";
      // The sweep flag: in SVG 1 draws toward increasing angles, 0 toward decreasing ones.
      data += ellipse.mReversed ? '0' : '1';
      data += ' ';
      point(ellipse.getEndPoint());
    }
    // An arc grows the box by its whole ellipse, so the estimate may be larger than what is drawn.
    grow(Wm4::Vector2<float>(c.X() + r.X(), c.Y() + r.Y()));
    grow(Wm4::Vector2<float>(c.X() - r.X(), c.Y() - r.Y()));
    break;
  }
  case SvgPathPrimitiveInterface::PATH_TESSELATED_CURVE: {
    const auto& curve = static_cast<const SvgPathTesselatedCurve&>(primitive);
    // The first point completes the M or L written above, so the separator goes only before the
    // later ones.
    bool firstPoint = true;
    auto add = [&](const Wm4::Vector2<float>& p) {
      if (!firstPoint) data += " L ";
      firstPoint = false;
      point(p);
      grow(p);
    };
    if (curve.mReversed)
      for (auto at = curve.mPoints.rbegin(); at != curve.mPoints.rend(); ++at) add(*at);
    else
      for (const auto& p : curve.mPoints) add(p);
    break;
  }
  }
  // Z goes back to the last M, which for connected primitives is the start of the whole run, not
  // of this primitive.
  if (primitive.mClosePath) data += " Z";
}

// Moves text into the named group if it is open. A null id, or one with no open group, sends it to
// the body instead of failing.
void qzSvgBuilder::addDataToGroup(const char* groupId, std::string& text) {
  if (text.empty()) return;
  if (groupId) {
    const auto group = mGroups.find(groupId);
    if (group != mGroups.end()) {
      group->second.push_back(std::move(text));
      return;
    }
  }
  mBody.push_back(std::move(text));
}

// The first entry of a group is its opening tag, so a size of one means nothing was added and no
// empty g element is written. Splicing moves the entries without copying and leaves the list
// empty. Groups therefore appear in the body in the order they end, not the order they begin.
void qzSvgBuilder::pushGroupData(std::list<std::string>& group) {
  if (group.size() <= 1) return;
  group.push_back("\n</g>");
  mBody.splice(mBody.end(), group);
}

void qzSvgBuilder::beginGroup(const char* groupId, const SvgProperties* properties, const char* id, const char* cls,
                              const char* transform) {
  if (!given(groupId)) return;
  std::list<std::string>& group = mGroups[groupId];
  // Beginning a group that is already open writes out what it held, so one id can give several g
  // elements in turn.
  pushGroupData(group);
  group.clear();
  group.push_back(openTag("g", id, cls, properties, transform) + ">");
}

void qzSvgBuilder::endGroup(const char* groupId) {
  if (!groupId) return;
  const auto group = mGroups.find(groupId);
  if (group == mGroups.end()) return;
  pushGroupData(group->second);
  // From here on, elements added under this id go to the body until the group is begun again.
  mGroups.erase(group);
}

// A refused style leaves the one set before in place.
bool qzSvgBuilder::setStyle(const std::string& style) {
  // The style sits in a CDATA section, which this text would end early.
  if (style.find("]]>") != std::string::npos) return false;
  mStyle = style;
  return true;
}

void qzSvgBuilder::setSize(const Wm4::Vector2<float>& size, const std::string& unit) {
  mSize = size;
  mSizeUnit = unit;
}

void qzSvgBuilder::setViewBox(const Wm4::Vector2<float>& min, const Wm4::Vector2<float>& max) {
  mViewBoxMin = min;
  mViewBoxMax = max;
}

bool qzSvgBuilder::empty() const {
  if (!mBody.empty()) return false;
  for (const auto& group : mGroups)
    if (!group.second.empty()) return false;
  return true;
}

// Open groups are consumed by this call, while the body stays: a second call writes the same
// elements again, and adding to a group needs a new beginGroup.
void qzSvgBuilder::generateSvg(qzIoDevice& device) {
  while (!mGroups.empty()) {
    pushGroupData(mGroups.begin()->second);
    mGroups.erase(mGroups.begin());
  }
  std::string head = "<?xml";
  attribute(head, "version", "1.0");
  head += "?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
  mProperties.generateXmlAttributes(head);
  // Both extents must be positive, or neither width nor height is written.
  if (mSize.X() > 0 && mSize.Y() > 0) {
    attribute(head, "width", number(mSize.X()) + mSizeUnit);
    attribute(head, "height", number(mSize.Y()) + mSizeUnit);
  }
  // Strict comparisons: a box without width or height, such as that of one horizontal line, gives
  // no viewBox.
  auto valid = [](const Wm4::Vector2<float>& min, const Wm4::Vector2<float>& max) {
    return max.X() > min.X() && max.Y() > min.Y();
  };
  const bool explicitBox = valid(mViewBoxMin, mViewBoxMax);
  const Wm4::Vector2<float>& min = explicitBox ? mViewBoxMin : mEstimatedBBMin;
  const Wm4::Vector2<float>& max = explicitBox ? mViewBoxMax : mEstimatedBBMax;
  // SVG wants the minimum and the extent here, not the maximum: a box from (2, 3) to (12, 8) is
  // written as 2 3 10 5.
  if (valid(min, max))
    attribute(head, "viewBox",
              number(min.X()) + " " + number(min.Y()) + " " + number(max.X() - min.X()) + " " +
                  number(max.Y() - min.Y()));
  head += ">";
  device.writeBytes(head.data(), head.size());
  if (!mStyle.empty()) {
    // The CDATA marks stand inside CSS comments: XML then takes characters such as < in the style
    // as plain text, and CSS skips the marks.
    device << "\n<style>\n/* <![CDATA[ */\n";
    device << mStyle;
    device << "/* ]]> */\n</style>";
  }
  for (const std::string& text : mBody) device.writeBytes(text.data(), text.size());
  device << "\n</svg>";
}

void qzSvgBuilder::generateSvg(std::string& text) {
  // An older, longer content must not trail the document.
  text.clear();
  qzIoDeviceByteContainer<std::string> device(text);
  generateSvg(device);
}

} // namespace qz::svg
