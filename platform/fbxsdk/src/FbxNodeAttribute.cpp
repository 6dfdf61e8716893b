/*
 * Registers the class records of the attribute types and finds the nodes an attribute is connected
 * to by filtering its destination connections for FbxNode, so that count and index cover the same
 * filtered list.
 */
#include "FbxClassRecord.h"
#include "FbxOpaqueAttribute.h"

#include <fbxsdk/FbxNode.h>
#include <fbxsdk/FbxNodeAttribute.h>
#include <fbxsdk/FbxNull.h>

FBXSDK_OBJECT_IMPLEMENT(FbxNodeAttribute, FbxObject)
FBXSDK_OBJECT_IMPLEMENT(FbxNull, FbxNodeAttribute)
FBXSDK_OBJECT_IMPLEMENT(FbxOpaqueAttribute, FbxNodeAttribute)

FbxNodeAttribute::EType FbxNodeAttribute::GetAttributeType() const { return eUnknown; }

int FbxNodeAttribute::GetNodeCount() const { return GetDstObjectCount(FbxCriteria::ObjectType(FbxNode::ClassId)); }

FbxNode* FbxNodeAttribute::GetNode(int index) const {
  return FbxCast<FbxNode>(GetDstObject(FbxCriteria::ObjectType(FbxNode::ClassId), index));
}
