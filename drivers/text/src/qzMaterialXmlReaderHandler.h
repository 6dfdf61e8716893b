#pragma once

#include <qzSceneGraph/qzMaterialInfo.h>

#include <QString>
#include <QXmlDefaultHandler>

#include <memory>
#include <string>
#include <unordered_map>

class QIODevice;

// Qt 5.15 marks its SAX reader deprecated in favour of the stream reader;
// the handler keeps the SAX form, which QtXml still ships.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace qz {

/// The SAX handler that turns a material-library XML document (root element
/// "QuorzelMaterials", version absent or "1.0") into the materials of a
/// qzMaterialInfo: materials hold techniques, techniques hold passes, passes
/// hold shader names, formats, variables, defines and transform-feedback
/// varyings. Nesting is not checked: each element acts on the current
/// material, technique or pass, and is ignored when there is none.
/// Materials finished before an error stay in the info. Qt's reader
/// descends one call per element level, so documents nested deeper than
/// kMaxDepth levels are refused before they can exhaust the stack (real
/// libraries are five levels deep). A document type declaration is refused
/// before Qt reads it: libraries have no use for one, and Qt's reader spends
/// time quadratic in its entities and recurses through its element
/// declarations. One handler serves one parse, on the caller's thread.
class qzMaterialXmlReaderHandler : public QXmlDefaultHandler {
public:
  static constexpr int kMaxDepth = 256;

  /// info must outlive the handler.
  explicit qzMaterialXmlReaderHandler(qzMaterialInfo& info);
  ~qzMaterialXmlReaderHandler() override;

  bool startElement(const QString& namespaceURI, const QString& localName, const QString& qName,
                    const QXmlAttributes& attributes) override;
  bool endElement(const QString& namespaceURI, const QString& localName,
                  const QString& qName) override;
  /// Text between elements carries nothing.
  bool characters(const QString& text) override;
  /// Refuses the document type declaration.
  bool startDTD(const QString& name, const QString& publicId, const QString& systemId) override;
  /// Prints where and why the parse stopped on the standard output.
  bool fatalError(const QXmlParseException& exception) override;
  QString errorString() const override;

  /// Parses the whole device (open for reading) with a new handler on info;
  /// the parser's result.
  static bool parse(qzMaterialInfo& info, QIODevice& device);

private:
  enum Element {
    eMaterial,
    eTechnique,
    ePass,
    eVertexShader,
    eHullShader,
    eDomainShader,
    eGeometryShader,
    ePixelShader,
    eTextureUnit,
    eFormat,
    eTypeShader,
    eRoot,
    eAttributes,
    eVariable,
    eVersion,
    eDefine,
    eTransformFeedbackVarying,
  };

  void startKnown(Element element, const QXmlAttributes& attributes);

  qzMaterialInfo& mInfo;
  std::unordered_map<std::string, Element> mElements;
  QString mError;
  std::unique_ptr<qzMaterialInfo::Material> mMaterial;
  std::unique_ptr<qzMaterialInfo::Technique> mTechnique;
  std::unique_ptr<qzMaterialInfo::Pass> mPass;
  bool mRootSeen = false;
  int mDepth = 0;
};

} // namespace qz

QT_WARNING_POP
