#pragma once

// The CAD kit's query and build calls, as static functions of one class per
// kind of object. Every call answers IO_OK (0) or an error code of
// CtTypes.h; outputs are written only on success unless said otherwise.
// Outside input never throws or crashes through these calls: a file the
// readers cannot take answers a code.
//
// One kit session per process, used by one thread at a time. Pointers
// answered by the tessellation queries point into memory of the kit, valid
// until the face's tessellation is cleaned or the model is unloaded.

#include <cadkit/CtTypes.h>

class CT_KERNEL_IO {
public:
  /// Starts the kernel once; a second start answers IO_OK.
  static CT_IO_ERROR InitializeKernel();
  static CT_IO_ERROR ShutdownKernel();
  static CT_IO_ERROR AskVersion(CT_STR& version);
  /// Reads a STEP (".stp", ".step"), IGES (".igs", ".iges") or BREP
  /// (".brep") file into the session's one model. `reserved` and `options`
  /// are accepted and ignored.
  static CT_IO_ERROR LoadFile(const CT_STR& path, CT_OBJECT_ID& mainObject, std::uint32_t loadFlags,
                              int reserved, const CT_STR& options);
  static CT_IO_ERROR UnloadModel();
  static CT_IO_ERROR AskMainObject(CT_OBJECT_ID& mainObject);
  /// The number of objects that are of the type (derived types included).
  static CT_IO_ERROR AskNbObjectsType(std::uint32_t& count, int type);
  /// Metres per model unit.
  static CT_IO_ERROR AskUnit(double& unit);
  /// Chordal deviation and edge length in model units, angle in degrees.
  static CT_IO_ERROR AskTesselationParameters(double& maxSag, double& maxLength, double& maxAngle,
                                              double& interiorSag, double& interiorLength,
                                              double& interiorAngle, CT_LOGICAL& highQuality,
                                              int& vertexType, int& normalType, int& indexType);
  static CT_IO_ERROR ChangeTesselationParameters(double maxSag, double maxLength, double maxAngle,
                                                 double interiorSag, double interiorLength,
                                                 double interiorAngle, CT_LOGICAL highQuality,
                                                 int vertexType, int normalType, int indexType);
  /// Writes the model under the main object in `format` ("Step" only).
  static CT_IO_ERROR SaveFile(const CT_STR& path, const CT_STR& format, int options);
};

class CT_CONVERT_IO {
public:
  static CT_IO_ERROR SetConvertConfiguration(const CT_STR& configuration, const CT_STR& format);
  static CT_IO_ERROR Convert(CT_OBJECT_ID mainObject, CT_LOGICAL keepModel);
};

class CT_OBJECT_IO {
public:
  static CT_IO_ERROR AskType(CT_OBJECT_ID id, int& type);
  /// CT_TRUE when the object is of the type or derives from it.
  static CT_LOGICAL IsA(CT_OBJECT_ID id, int type);
  /// Makes the occurrence-th attribute of the type the current attribute.
  static CT_IO_ERROR SearchAttribute(CT_OBJECT_ID id, int attributeType, int occurrence);
  /// Appends an attribute of the type with empty fields and makes it current.
  static CT_IO_ERROR AddAttribute(CT_OBJECT_ID id, int attributeType);
  static CT_IO_ERROR AskShowAttribute(CT_OBJECT_ID id, int& show);
};

class CT_ATTRIB_DEFINITION_IO {
public:
  static CT_IO_ERROR AskAttributeDefinition(int attributeType, CT_STR& name,
                                            std::uint8_t& userDefined, std::uint16_t& fieldCount);
  static CT_IO_ERROR AskFieldDefinition(int attributeType, int field, int& fieldType, CT_STR& name);
};

/// The fields of the current attribute (the one found or added last).
class CT_CURRENT_ATTRIB_IO {
public:
  static CT_IO_ERROR AskIntField(int field, int& value);
  static CT_IO_ERROR AskDblField(int field, double& value);
  static CT_IO_ERROR AskStrField(int field, CT_STR& value);
  static CT_IO_ERROR SetIntField(int field, int value);
  static CT_IO_ERROR SetDblField(int field, double value);
  static CT_IO_ERROR SetStrField(int field, const CT_STR& value);
};

class CT_COMPONENT_IO {
public:
  static CT_IO_ERROR AskChildren(CT_OBJECT_ID component, CT_LIST_IO& children);
  static CT_IO_ERROR AskViews(CT_OBJECT_ID component, CT_LIST_IO& views);
  static CT_IO_ERROR GetCaptures(CT_OBJECT_ID component, CT_LIST_IO& captures);
  static CT_IO_ERROR AskExternalDefinition(CT_OBJECT_ID component, CT_STR& fileName,
                                           CT_STR& format);
  static CT_IO_ERROR LoadUnloadedComponent(CT_OBJECT_ID component, std::uint32_t loadFlags,
                                           int reserved, const CT_STR& options,
                                           const CT_STR& fileName, const CT_STR& format);
  /// A new component and the instance that places it with `matrix` (16
  /// doubles, row by row, the translation in elements 12 to 14) in
  /// `parent`; parent 0 makes the model's main object.
  static CT_IO_ERROR Create(CT_OBJECT_ID& component, CT_OBJECT_ID& instance, const double* matrix,
                            CT_OBJECT_ID parent);
  static CT_IO_ERROR AddChildren(CT_OBJECT_ID component, const CT_LIST_IO& children);
};

class CT_INSTANCE_IO {
public:
  /// Form 0 the whole matrix, 1 rotation and translation, 2 the scale on
  /// the diagonal, 3 the translation in elements 12 to 14.
  static CT_IO_ERROR AskTransformation(CT_OBJECT_ID instance, double* matrix, int form);
  static CT_IO_ERROR AskChild(CT_OBJECT_ID instance, CT_OBJECT_ID& child);
  static CT_IO_ERROR Create(CT_OBJECT_ID& instance, CT_OBJECT_ID parent, CT_OBJECT_ID prototype,
                            const double* matrix);
};

class CT_BODY_IO {
public:
  static CT_IO_ERROR AskFaces(CT_OBJECT_ID body, CT_LIST_IO& faces);
  static CT_IO_ERROR CreateFromShells(CT_OBJECT_ID& body, int options, const CT_LIST_IO& shells);
};

class CT_SHELL_IO {
public:
  static CT_IO_ERROR AskBody(CT_OBJECT_ID shell, CT_OBJECT_ID& body);
  static CT_IO_ERROR Create(CT_OBJECT_ID& shell, const CT_LIST_IO& faces);
};

class CT_FACE_IO {
public:
  static CT_IO_ERROR AskBody(CT_OBJECT_ID face, CT_OBJECT_ID& body);
  /// The face's triangles under the current parameters: float vertices and
  /// normals (one a vertex), 32-bit indices. No texture coordinates.
  static CT_IO_ERROR AskTesselation(CT_OBJECT_ID face, std::uint32_t& vertexCount,
                                    std::uint32_t& normalCount, std::uint32_t& indexCount,
                                    int& vertexType, int& texCoordType, int& normalType,
                                    CT_LOGICAL& hasRGBColor, std::uint16_t& userNormalsCount,
                                    int& indexType, void*& vertices, void*& texCoords,
                                    void*& normals, void*& colors, void*& userNormals,
                                    void*& indices);
  static CT_IO_ERROR CleanTesselation(CT_OBJECT_ID face);
  /// A face of triangles; the kit copies the arrays. Indices must be below
  /// the vertex count.
  static CT_IO_ERROR Create(CT_OBJECT_ID& face, std::uint32_t vertexCount,
                            std::uint32_t triangleCount, CT_LOGICAL withNormals,
                            const float* positions, const float* normals,
                            const std::uint32_t* indices, const float* texCoords,
                            const void* reserved);
};

class CT_CURVE_IO {
public:
  static CT_IO_ERROR AskTesselation(CT_OBJECT_ID curve, std::uint32_t& pointCount, int& pointType,
                                    void*& points);
};

class CT_MATERIAL_IO {
public:
  static CT_IO_ERROR AskIndexedColor(CT_COLOR_ID colorId, CT_COLOR& color);
  static CT_IO_ERROR AskParameters(CT_MATERIAL_ID materialId, CT_STR& name, CT_COLOR& diffuse,
                                   CT_COLOR& ambient, CT_COLOR& specular, float& shininess,
                                   float& transparency, float& reflexion, int& texture);
  static CT_IO_ERROR DefineNewMaterial(CT_MATERIAL_ID& materialId, const CT_STR& name,
                                       const CT_COLOR& diffuse, const CT_COLOR& ambient,
                                       const CT_COLOR& specular, float shininess,
                                       float transparency, float reflexion);
};

// Product manufacturing information: the stand-in reads none, so these
// answer IO_ERROR_UNKNOWN_OBJECT (or an empty list) for every id.

class CT_VIEW_IO {
public:
  static CT_IO_ERROR AskAnnotations(CT_OBJECT_ID view, CT_LIST_IO& annotations);
  static CT_IO_ERROR AskPlane(CT_OBJECT_ID view, CT_OBJECT_ID& plane);
};

class CT_PLANE_IO {
public:
  static CT_IO_ERROR AskParameters(CT_OBJECT_ID plane, double origin[3], double normal[3],
                                   double xAxis[3]);
};

class CT_ANNOTATION_IO {
public:
  static CT_IO_ERROR AskReferencedGeometry(CT_OBJECT_ID annotation, CT_LIST_IO& geometry);
};

class CT_HBRANCH_IO {
public:
  static CT_IO_ERROR AskNodesCount(CT_OBJECT_ID branch, int& count);
  static CT_IO_ERROR AskIthNode(CT_OBJECT_ID branch, int i, CT_OBJECT_ID& node);
  static CT_IO_ERROR AskIthFieldName(CT_OBJECT_ID branch, int i, CT_STR& name);
};

class CT_HNODE_IO {
public:
  static CT_IO_ERROR AskFieldName(CT_OBJECT_ID node, CT_STR& name);
  static CT_IO_ERROR AskTypeName(CT_OBJECT_ID node, CT_STR& name);
  static CT_LOGICAL IsOfType(CT_OBJECT_ID node, const CT_STR& typeName);
};

class CT_HLEAF_IO {
public:
  static CT_IO_ERROR AskMatrix(CT_OBJECT_ID leaf, double matrix[16]);
  static CT_IO_ERROR AskString(CT_OBJECT_ID leaf, CT_STR& text);
  static CT_IO_ERROR AskDouble(CT_OBJECT_ID leaf, double& value);
  static CT_IO_ERROR AskInteger(CT_OBJECT_ID leaf, int& value);
  static CT_IO_ERROR AskChar(CT_OBJECT_ID leaf, char& value);
  static CT_IO_ERROR AskBool(CT_OBJECT_ID leaf, int& value);
  static CT_IO_ERROR AskGeometry(CT_OBJECT_ID leaf, CT_OBJECT_ID& geometry);
};
