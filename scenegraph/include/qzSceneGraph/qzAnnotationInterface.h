#pragma once

#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace qz {

class qzBaseStream;
class qzStreamVersion;

/// A note placed in 3D space: the common base of the text and raster
/// annotations. It holds the anchor position (in its owner's coordinates),
/// the colour, the frame shape and flags, the leaders and measure leaders,
/// free metadata and child annotations anchored to it, and defines the two
/// persistent forms the kinds extend: a binary form inside the record of its
/// owner (from stream version 6.15) and a variant-map form for documents
/// (from 6.17). An annotation is not a stream object of its own: GetType is
/// qzObject's and only its owner calls save and load.
///
/// Child trees read from a stream or a document are at most kMaxChildDepth
/// levels deep: a deeper tree sets the stream error (binary form) or adds a
/// message and fails (variant form). Counts read from a stream are checked
/// against the bytes left. Reference counted; used by one thread at a time.
class QZSCENEGRAPH_EXPORT qzAnnotationInterface : public qzObjectWithoutControllers<qzObject> {
public:
  using tVector = Wm4::Vector3<float>;
  using tMap = qzVariant::qzVariantMapImpl;
  using tList = qzVariant::qzVariantListImpl;
  using tErrors = std::vector<std::string>;

  static constexpr int kMaxChildDepth = 64;

  enum Type : std::uint8_t { TYPE_TEXT = 1, TYPE_RASTER = 2 };
  enum FrameShape : std::uint8_t {
    FRAME_NONE = 0, FRAME_RECTANGLE, FRAME_SQUARE, FRAME_DIAMOND, FRAME_TRIANGLE, FRAME_FLAG_RIGHT,
    FRAME_FLAG_LEFT, FRAME_FLAG_BOTH, FRAME_PARALLELOGRAM, FRAME_HEXAGON, FRAME_PENTAGON, FRAME_CIRCLE,
    FRAME_OBLONG, FRAME_OBLONG_LEFT, FRAME_OBLONG_RIGHT
  };
  // Bits of mFlags besides the frame shape (bit 4 is kept as read).
  static constexpr std::uint8_t FRAME_SHAPE_MASK = 0x0F;
  static constexpr std::uint8_t FLAG_IGNORE_Z_TEST = 0x20;
  static constexpr std::uint8_t FLAG_SCALE_LOCKED = 0x40;
  static constexpr std::uint8_t FLAG_FRAME_LOCKED = 0x80;
  enum AnchorLocation : std::int32_t {
    ANCHOR_ABS = 0, ANCHOR_BL, ANCHOR_BC, ANCHOR_BR, ANCHOR_TL, ANCHOR_TC, ANCHOR_TR, ANCHOR_LB, ANCHOR_LC,
    ANCHOR_LT, ANCHOR_RB, ANCHOR_RC, ANCHOR_RT
  };
  enum HeadType : std::uint8_t {
    HEAD_NONE = 0, HEAD_SQUARE, HEAD_CIRCLE, HEAD_ARROW, HEAD_PLUS, HEAD_CROSS, HEAD_TRIANGLE
  };
  enum ArrowDirection : std::uint8_t { ARROW_ININ = 0, ARROW_OUTOUT, ARROW_INOUT, ARROW_OUTIN };

  /// A line from the annotation to one point, with a head shape. Binary:
  /// the point, from 6.22 the head byte. Variant: "pos" and "head" (before
  /// 6.22 the element is the point itself).
  struct QZSCENEGRAPH_EXPORT Leader {
    Leader() = default;
    explicit Leader(const tVector& position) : mPosition(position) {}
    void save(qzBaseStream& stream) const;
    void load(qzBaseStream& stream);
    int getDiskUsed(const qzBaseStream& stream) const;
    void saveToVariant(qzVariant& out) const;
    bool loadFromVariant(const qzVariant& in, const qzStreamVersion& version);

    tVector mPosition{0.0f, 0.0f, 0.0f};
    HeadType mHead = HEAD_NONE;
  };

  /// A dimension between two points, drawn moved away by the offset vector.
  /// Binary: A, B, the offset, from 6.22 the arrow byte. Variant: "A", "B",
  /// "V" and, from 6.22, "arrowdir".
  struct QZSCENEGRAPH_EXPORT MeasureLeader {
    void save(qzBaseStream& stream) const;
    void load(qzBaseStream& stream);
    int getDiskUsed(const qzBaseStream& stream) const;
    void saveToVariant(qzVariant& out) const;
    /// Stops at the first missing or malformed point; those read before it
    /// keep their new values.
    bool loadFromVariant(const qzVariant& in, const qzStreamVersion& version);

    tVector mPointA{0.0f, 0.0f, 0.0f};
    tVector mPointB{0.0f, 0.0f, 0.0f};
    tVector mOffset{1.0f, 0.0f, 0.0f};
    ArrowDirection mArrowDirection = ARROW_ININ;
  };

  /// One child and where it sits on its parent; holds a reference.
  struct QZSCENEGRAPH_EXPORT SubAnnot {
    qzPointer<qzAnnotationInterface> mAnnot;
    AnchorLocation mAnchor = ANCHOR_BL;
  };
  using tSubAnnots = std::list<SubAnnot>;

  void SetName(const std::string& name) override;
  const std::string& GetName() const override { return mName; }

  Type getAnnotationType() const { return mType; }
  const Wm4::Vector3<unsigned char>& getColor() const { return mColor; }
  Wm4::Vector3<unsigned char>& editColor() { return mColor; }
  void setColor(const Wm4::Vector3<unsigned char>& color) { mColor = color; }
  Wm4::ColorRGB getColorF() const;
  /// Each channel times 255, truncated, low 8 bits kept.
  void setColorF(const Wm4::ColorRGB& color);

  /// The children, or a shared empty list without children.
  const tSubAnnots& getSubAnnots() const;
  /// Created empty on first use.
  tSubAnnots& editSubAnnots();
  std::size_t getSubAnnotsCount() const { return mSubAnnots ? mSubAnnots->size() : 0; }
  void removeSubAnnots();

  /// A new copy of the concrete kind (children copied deeply), owned by the
  /// caller; null for an unknown kind.
  qzAnnotationInterface* cloneAnnotation() const;
  /// Points move with translation; offsets turn as directions. Children are
  /// not transformed.
  void transform(const qzGenericTransformation<float>& transformation);
  /// Makes every measure line pass through the projection of the position
  /// onto the line through its point A along its offset.
  void recomputeOffsetVectorLength();

  virtual void load(qzBaseStream& stream);
  virtual int getDiskUsed(const qzBaseStream& stream) const;
  virtual void save(qzBaseStream& stream) const;
  virtual bool saveToVariant(tMap& out) const;
  /// Messages are appended to errors.
  virtual bool loadFromVariant(const tMap& in, const qzStreamVersion& version, tErrors& errors);

  static void InitDummySubAnnots();
  static void ClearDummySubAnnots();

  static bool ParseVector3f(const qzVariant& value, tVector& out);
  /// True, out unchanged, when the key is absent.
  static bool ParseVector3f(const tMap& map, const std::string& key, tVector& out);
  static bool ParseVector2f(const qzVariant& value, Wm4::Vector2<float>& out);
  static tList Vector3fToJson(const tVector& v);
  static tList Vector2fToJson(const Wm4::Vector2<float>& v);

  std::vector<Leader> mLeaders;
  std::vector<MeasureLeader> mMeasureLeaders;
  tVector mPosition{0.0f, 0.0f, 0.0f};
  Wm4::Vector3<unsigned char> mColor{255, 255, 255};
  tMap mMetadata;
  std::uint8_t mFlags = FRAME_RECTANGLE;

protected:
  explicit qzAnnotationInterface(Type type);
  qzAnnotationInterface(const qzAnnotationInterface& other);
  /// Everything but the kind; children of known kinds are copied deeply.
  qzAnnotationInterface& operator=(const qzAnnotationInterface& other);
  ~qzAnnotationInterface() override;

private:
  std::string mName;
  tSubAnnots* mSubAnnots = nullptr;
  Type mType;

  static tSubAnnots* msDummySubAnnots;
};

} // namespace qz
