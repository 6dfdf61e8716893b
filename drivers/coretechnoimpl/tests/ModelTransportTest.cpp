// The byte form in which the CAD kit stand-in's reader program hands a read
// model back: the Root assembly comes back with every object, attribute and
// face shape, and every truncation of it fails cleanly, leaving no model.

#include "ImplementationFixture.h"

#include "KitModelTransport.h"
#include "KitSession.h"

namespace {

using cadkit::KitModelTransport;
using cadkit::KitSession;

class ModelTransportTest : public qzcttest::ImplementationFixture {};

TEST_F(ModelTransportTest, AReadModelComesBackWholeAndEveryTruncationFails) {
  ASSERT_NE(load(mRootStep), 0u);
  KitSession& session = KitSession::Edit();
  const std::string bytes = KitModelTransport::write(session, IO_OK, {"a warning"});
  const std::size_t objects = session.mObjects.size();
  const std::vector<CT_COLOR> colors = session.mColors;
  std::size_t faceShapes = 0;
  for (const cadkit::KitObject& object : session.mObjects) faceShapes += object.type == CT_FACE_TYPE && !object.shape.IsNull();
  ASSERT_GT(faceShapes, 0u);
  session.clearModel();

  CT_IO_ERROR code = IO_ERROR_READING_FILE;
  std::vector<std::string> warnings;
  std::string error;
  ASSERT_TRUE(KitModelTransport::read(bytes, session, code, warnings, error)) << error;
  EXPECT_EQ(code, IO_OK);
  EXPECT_EQ(warnings, std::vector<std::string>{"a warning"});
  EXPECT_EQ(session.mObjects.size(), objects);
  EXPECT_EQ(session.mColors.size(), colors.size());
  std::size_t back = 0;
  for (const cadkit::KitObject& object : session.mObjects) back += object.type == CT_FACE_TYPE && !object.shape.IsNull();
  EXPECT_EQ(back, faceShapes);
  session.clearModel();

  for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 64) {
    EXPECT_FALSE(KitModelTransport::read(std::string_view(bytes).substr(0, length), session, code, warnings, error))
        << length;
    EXPECT_FALSE(session.hasModel()) << length;
  }
}

} // namespace
