#include <fbxsdk/fbxsdk.h>

#include <gtest/gtest.h>

TEST(FbxObjectModel, Placeholder) { EXPECT_STREQ(FbxManager::GetVersion(), "2019.5 Release (0)"); }
