/*
 * Defines the peripheral's destructor out of line, with default behaviour.
 */
#include <fbxsdk/FbxPeripheral.h>

FbxPeripheral::~FbxPeripheral() = default;
