/*
 * Builds materials from the SAX callbacks Qt makes while it reads a library. A start tag opens the
 * current material, technique or pass, or writes into the current pass; the end tag moves the
 * finished object into its parent and clears the slot. A callback that refuses the document stores
 * a text in mError and returns false; Qt then stops, fetches the text through errorString and
 * passes it to fatalError, which prints it. parse wires one handler to one reader for this.
 */
#include "qzMaterialXmlReaderHandler.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QXmlInputSource>
#include <QXmlSimpleReader>

#include <iostream>

namespace qz {

namespace {

std::string toText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), std::size_t(utf8.size()));
}

// An absent attribute reads as an empty text.
std::string attribute(const QXmlAttributes& attributes, const char* name) {
  return toText(attributes.value(QLatin1String(name)));
}

} // namespace

// Lookup is case-sensitive on the qualified name. A name missing here is skipped by startElement
// and endElement, though it still counts towards the depth.
qzMaterialXmlReaderHandler::qzMaterialXmlReaderHandler(qzMaterialInfo& info)
    : mInfo(info), mElements{{"material", eMaterial},
                             {"technique", eTechnique},
                             {"pass", ePass},
                             {"vertexShader", eVertexShader},
                             {"hullShader", eHullShader},
                             {"domainShader", eDomainShader},
                             {"geometryShader", eGeometryShader},
                             {"pixelShader", ePixelShader},
                             {"texture_unit", eTextureUnit},
                             {"format", eFormat},
                             {"typeShader", eTypeShader},
                             {"QuorzelMaterials", eRoot},
                             {"attributes", eAttributes},
                             {"variable", eVariable},
                             {"version", eVersion},
                             {"define", eDefine},
                             {"transformFeedbackVarying", eTransformFeedbackVarying}} {}

qzMaterialXmlReaderHandler::~qzMaterialXmlReaderHandler() = default;

bool qzMaterialXmlReaderHandler::startElement(const QString&, const QString&, const QString& qName,
                                              const QXmlAttributes& attributes) {
  // Counted before the lookup, so unknown elements count too, and undone in endElement. With
  // kMaxDepth at 256, the 256th open level passes and the 257th ends the parse.
  if (++mDepth > kMaxDepth) {
    mError = QObject::tr("The elements are nested deeper than %1 levels.").arg(kMaxDepth);
    return false;
  }
  const std::string name = toText(qName);
  // Until the root has been accepted, another name ends the parse, so startKnown runs only inside
  // an accepted root.
  if (!mRootSeen && name != "QuorzelMaterials") {
    mError = QObject::tr("The file is not an QuorzelMaterials XML file.");
    return false;
  }
  const auto known = mElements.find(name);
  if (known == mElements.end()) return true;
  if (known->second == eRoot) {
    const int version = attributes.index(QLatin1String("version"));
    // index gives -1 when the attribute is absent, which is accepted; an empty version is present
    // and differs from "1.0", so it is refused.
    if (version >= 0 && attributes.value(version) != QLatin1String("1.0")) {
      mError = QObject::tr("The file is not an QuorzelMaterials XML version 1.0 file.");
      return false;
    }
    mRootSeen = true;
    return true;
  }
  startKnown(known->second, attributes);
  return true;
}

void qzMaterialXmlReaderHandler::startKnown(Element element, const QXmlAttributes& attributes) {
  switch (element) {
  case eMaterial:
    // A second start tag before the end tag replaces the unfinished object and drops what it had
    // gathered.
    mMaterial = std::make_unique<qzMaterialInfo::Material>();
    mMaterial->mName = attribute(attributes, "name");
    return;
  case eTechnique:
    mTechnique = std::make_unique<qzMaterialInfo::Technique>();
    mTechnique->mName = attribute(attributes, "name");
    return;
  case ePass:
    mPass = std::make_unique<qzMaterialInfo::Pass>();
    return;
  default:
    break;
  }
  // The elements below need an open pass; a vertexShader directly under a technique is ignored.
  if (!mPass) return;
  qzMaterialInfo::Pass& pass = *mPass;
  switch (element) {
  case eVertexShader:
    pass.mVertexShader = attribute(attributes, "name");
    break;
  case eHullShader:
    pass.mHullShader = attribute(attributes, "name");
    break;
  case eDomainShader:
    pass.mDomainShader = attribute(attributes, "name");
    break;
  case eGeometryShader:
    pass.mGeometryShader = attribute(attributes, "name");
    pass.mGeometryInput = attribute(attributes, "input");
    pass.mGeometryOutput = attribute(attributes, "output");
    pass.mMaxVerticesOut = attribute(attributes, "maxVerticesOut");
    break;
  case ePixelShader:
    pass.mPixelShader = attribute(attributes, "name");
    break;
  case eFormat:
    pass.mFormats.push_back(attribute(attributes, "name"));
    break;
  case eTypeShader:
    pass.mTypeShader = attribute(attributes, "name");
    break;
  case eVariable:
    // Type 0 for exactly "vec4", 1 for everything else: "vec3" and an absent type both give 1.
    pass.mVariables.emplace_back(attribute(attributes, "type") == "vec4" ? 0 : 1,
                                 attribute(attributes, "name"));
    break;
  case eDefine:
    pass.mDefines.push_back(attribute(attributes, "name"));
    break;
  case eTransformFeedbackVarying:
    pass.mTransformFeedbackVaryings.push_back(attribute(attributes, "name"));
    break;
  default:
    break; // texture_unit, attributes and version carry nothing
  }
}

bool qzMaterialXmlReaderHandler::endElement(const QString&, const QString&, const QString& qName) {
  // Stands before the lookup because unknown elements return early; otherwise unknown siblings
  // would add up as if they were nested.
  --mDepth;
  const auto known = mElements.find(toText(qName));
  if (known == mElements.end()) return true;
  switch (known->second) {
  case eMaterial:
    // The info takes the material whole at its end tag, so a later error does not remove it; one
    // still open at the error is lost with the handler.
    if (mMaterial) mInfo.putNewMaterial(std::move(*mMaterial));
    mMaterial.reset();
    break;
  case eTechnique:
    // The first technique of a name stays.
    if (mTechnique && mMaterial)
      mMaterial->mTechniques.emplace(mTechnique->mName, std::move(*mTechnique));
    mTechnique.reset();
    break;
  case ePass:
    if (mPass && mTechnique) mTechnique->mPasses.push_back(std::move(*mPass));
    mPass.reset();
    break;
  default:
    break;
  }
  return true;
}

bool qzMaterialXmlReaderHandler::characters(const QString&) { return true; }

bool qzMaterialXmlReaderHandler::startDTD(const QString&, const QString&, const QString&) {
  mError = QObject::tr("The file holds a document type declaration, which material libraries "
                       "do not use.");
  return false;
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

bool qzMaterialXmlReaderHandler::fatalError(const QXmlParseException& exception) {
  // The message is mError when a callback refused the document, and Qt's own text when the XML is
  // malformed.
  std::cout << "QuorzelMaterials XML parser, Parse error at line " << exception.lineNumber()
            << "column " << exception.columnNumber() << " " << toText(exception.message())
            << std::flush;
  return false;
}

QString qzMaterialXmlReaderHandler::errorString() const { return mError; }

bool qzMaterialXmlReaderHandler::parse(qzMaterialInfo& info, QIODevice& device) {
  qzMaterialXmlReaderHandler handler(info);
  QXmlSimpleReader reader;
  reader.setContentHandler(&handler);
  reader.setErrorHandler(&handler);
  // Without this registration startDTD would not be called and document type declarations would be
  // read. The reader keeps bare pointers, so the handler is declared before it and outlives it.
  reader.setLexicalHandler(&handler);
  QXmlInputSource source(&device);
  return reader.parse(&source);
}

QT_WARNING_POP

} // namespace qz
