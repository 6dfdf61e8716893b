/*
 * Compares the edges of the box that shows a picture inside a view of another shape with a table
 * of expected numbers.
 */
#include <KalKernel/kalScreenshotMetaPass.h>

#include <gtest/gtest.h>

namespace {

// The picture centred in the view at its own aspect; the halving truncates.
TEST(KalKernelScreenshotLetterBox, ThePictureIsCentredAtItsAspect) {
  struct Case {
    int viewWidth, viewHeight, width, height;
    // For a 1001 x 500 view and a square picture, the picture scales to 500 wide and the spare 501
    // halves to a margin of 250, so right is 1001 - 250 = 751.
    int left, right, bottom, top;
  } cases[] = {
      {1600, 900, 1000, 500, 0, 1600, 50, 850},
      {800, 800, 1000, 500, 0, 800, 200, 600},
      {2000, 500, 1000, 1000, 750, 1250, 0, 500},
      {1001, 500, 1000, 1000, 250, 751, 0, 500},
      {640, 480, 1280, 960, 0, 640, 0, 480},
  };
  for (const Case& c : cases) {
    const auto box = kal::kalScreenshotMetaPass::ComputeLetterBox(c.viewWidth, c.viewHeight, c.width, c.height);
    EXPECT_EQ(box.left, c.left) << c.viewWidth << " x " << c.viewHeight;
    EXPECT_EQ(box.right, c.right) << c.viewWidth << " x " << c.viewHeight;
    EXPECT_EQ(box.bottom, c.bottom) << c.viewWidth << " x " << c.viewHeight;
    EXPECT_EQ(box.top, c.top) << c.viewWidth << " x " << c.viewHeight;
  }
}

} // namespace
