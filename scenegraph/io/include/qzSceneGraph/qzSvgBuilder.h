#pragma once

#include <qzSceneGraph/SvgPathPrimitiveInterface.h>
#include <qzSceneGraph/SvgProperties.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzIoDevice;
}

namespace qz::svg {

/// Assembles a two-dimensional SVG document from drawing calls, kept as
/// finished text fragments. Groups are flat: a group collects what is drawn
/// into it and joins the body as one run when it is closed (an unknown
/// group id draws straight into the body). The estimated bounding box of
/// what was drawn is the view box when none is set.
///
/// Every text that lands in an attribute (ids, classes, transforms, colours,
/// the size unit) is XML-escaped, and a style that would end its CDATA
/// section is refused, so that no argument can change the document's
/// structure. Used by one thread at a time.
class QZSCENEGRAPH_EXPORT qzSvgBuilder {
public:
  /// Coordinates are written with precision decimals.
  explicit qzSvgBuilder(std::int32_t precision = 3);

  /// Empties the document; the root gets properties, or by default
  /// stroke-width 1, stroke black, fill none and a non-scaling stroke. The
  /// precision stays.
  void clearSvgBuilder(const SvgProperties* properties = nullptr);

  void addLine(const Wm4::Vector2<float>& p1, const Wm4::Vector2<float>& p2, const char* groupId = nullptr,
               const SvgProperties* properties = nullptr, const char* id = nullptr, const char* cls = nullptr,
               const char* transform = nullptr);
  void addRect(const Wm4::Vector2<float>& corner, const Wm4::Vector2<float>& size, const char* groupId = nullptr,
               const SvgProperties* properties = nullptr, const char* id = nullptr, const char* cls = nullptr,
               const char* transform = nullptr);
  void addCircle(const Wm4::Vector2<float>& center, float radius, const char* groupId = nullptr,
                 const SvgProperties* properties = nullptr, const char* id = nullptr, const char* cls = nullptr,
                 const char* transform = nullptr);
  void addPath(const tSvgPath& primitives, const char* groupId = nullptr, const SvgProperties* properties = nullptr,
               const char* id = nullptr, const char* cls = nullptr, const char* transform = nullptr);
  /// primitive must hold a primitive.
  void addPath(const std::unique_ptr<SvgPathPrimitiveInterface>& primitive, const char* groupId = nullptr,
               const SvgProperties* properties = nullptr, const char* id = nullptr, const char* cls = nullptr,
               const char* transform = nullptr);

  /// A null or empty id does nothing; an open group of that id is closed
  /// first and a new run begins with the new attributes.
  void beginGroup(const char* groupId, const SvgProperties* properties = nullptr, const char* id = nullptr,
                  const char* cls = nullptr, const char* transform = nullptr);
  void endGroup(const char* groupId);

  /// Kept, not written into the document.
  void setTitle(const std::string& title) { mTitle = title; }
  void setDescription(const std::string& description) { mDescription = description; }
  /// False, keeping the style as it was, for a text holding "]]>".
  bool setStyle(const std::string& style);
  void setSize(const Wm4::Vector2<float>& size, const std::string& unit);
  void setViewBox(const Wm4::Vector2<float>& min, const Wm4::Vector2<float>& max);

  const Wm4::Vector2<float>& getEstimatedBBMin() const { return mEstimatedBBMin; }
  const Wm4::Vector2<float>& getEstimatedBBMax() const { return mEstimatedBBMax; }
  /// True when nothing is drawn and no group is open.
  bool empty() const;

  /// Closes the open groups (in id order) into the body, then writes the
  /// document, one device write per fragment.
  void generateSvg(qzIoDevice& device);
  /// The document replaces text's content.
  void generateSvg(std::string& text);

private:
  std::string openTag(const char* tag, const char* id, const char* cls, const SvgProperties* properties,
                      const char* transform) const;
  std::string number(float value) const;
  void grow(const Wm4::Vector2<float>& point);
  void addDataToGroup(const char* groupId, std::string& text);
  void pushGroupData(std::list<std::string>& group);
  void pathPrimitiveToString(const SvgPathPrimitiveInterface& primitive, std::string& data, bool first);

  SvgProperties mProperties;
  std::map<std::string, std::list<std::string>> mGroups;
  std::list<std::string> mBody;
  std::string mTitle;
  std::string mDescription;
  Wm4::Vector2<float> mSize;
  std::string mStyle;
  std::string mSizeUnit;
  Wm4::Vector2<float> mViewBoxMin;
  Wm4::Vector2<float> mViewBoxMax;
  std::int32_t mPrecision;
  Wm4::Vector2<float> mEstimatedBBMin;
  Wm4::Vector2<float> mEstimatedBBMax;
};

} // namespace qz::svg
