/*
 * Turns the XML into material records in one forward pass, without building a document tree. Start
 * tags fill three working records, one each for the material, technique and pass being read. End
 * tags copy a finished record into its parent: the pass into the technique, the technique into the
 * material, the material into the caller's info. The nesting of the elements therefore decides
 * what belongs where, and elements with other names are skipped.
 */
#pragma once

// The tests' material driver: reads shader catalogues (the "QuorzelMaterials"
// XML layout) with Qt's stream reader, until the text-format library brings
// the system's own driver. Materials, techniques, passes, shader names,
// geometry settings, defines and varyings; errors give false.

#include <qzSceneGraph/qzCoreMaterialDriver.h>
#include <qzSceneGraph/qzMaterialInfo.h>

#include <QFile>
#include <QXmlStreamReader>

namespace qztest {

class XmlMaterialDriver : public qz::qzCoreMaterialDriver {
public:
  // The comparison is exact: "XML" or ".xml" is not accepted.
  HandleRequestResult canLoad(const std::string& extension, const qz::qzVariant::qzVariantMapImpl&) const override {
    return extension == "xml" ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string&, const qz::qzVariant::qzVariantMapImpl&) const override {
    return CANNOT_HANDLE;
  }

  // Materials reach info as their end tags are read, so a document that breaks later returns false
  // with the earlier materials already stored.
  bool parseMaterialInfo(qz::qzMaterialInfo* info, const std::string& path) const override {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QXmlStreamReader xml(&file);
    qz::qzMaterialInfo::Material material;
    qz::qzMaterialInfo::Technique technique;
    qz::qzMaterialInfo::Pass pass;
    bool root = false;
    while (!xml.atEnd()) {
      xml.readNext();
      const std::string element = xml.name().toString().toStdString();
      // Reads from the current token, and an absent attribute gives an empty string.
      const auto attribute = [&](const char* name) { return xml.attributes().value(name).toString().toStdString(); };
      if (xml.isStartElement()) {
        if (!root) {
          // The first start tag must be the root, so another kind of XML file is refused before
          // info is touched.
          if (element != "QuorzelMaterials") return false;
          root = true;
        } else if (element == "material") material = {attribute("name"), {}};
        else if (element == "technique") technique = {attribute("name"), {}};
        else if (element == "pass") pass = {};
        else if (element == "vertexShader") pass.mVertexShader = attribute("name");
        else if (element == "hullShader") pass.mHullShader = attribute("name");
        else if (element == "domainShader") pass.mDomainShader = attribute("name");
        else if (element == "geometryShader") {
          pass.mGeometryShader = attribute("name");
          pass.mGeometryInput = attribute("input");
          pass.mGeometryOutput = attribute("output");
          pass.mMaxVerticesOut = attribute("maxVerticesOut");
        } else if (element == "pixelShader") pass.mPixelShader = attribute("name");
        else if (element == "typeShader") pass.mTypeShader = attribute("name");
        else if (element == "define") pass.mDefines.push_back(attribute("name"));
        else if (element == "transformFeedbackVarying") pass.mTransformFeedbackVaryings.push_back(attribute("name"));
      } else if (xml.isEndElement()) {
        // The record is copied here, and the next start tag resets it, so no shader name or define
        // carries over into the following pass.
        if (element == "pass") technique.mPasses.push_back(pass);
        else if (element == "technique") material.mTechniques.emplace(technique.mName, technique);
        else if (element == "material") info->putNewMaterial(material);
      }
    }
    // The loop also ends on a parse error, so the error has to be asked for here to tell a broken
    // document from a finished one.
    return !xml.hasError() && root;
  }
};

} // namespace qztest
