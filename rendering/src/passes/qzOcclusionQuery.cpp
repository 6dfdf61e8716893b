/*
 * Owns one OpenGL query name and tracks whether it is idle, capturing or pending. A result can be
 * read once endCapture has made the query pending, and a move passes on the duty to delete the
 * name.
 */
#include <qzRendering/qzOcclusionQuery.h>

#include <GL/glew.h>

namespace qz {

qzOcclusionQuery::qzOcclusionQuery() : mState(IDLE), mOwned(1) { glGenQueries(1, &mQueryId); }

qzOcclusionQuery::~qzOcclusionQuery() {
  if (mOwned) glDeleteQueries(1, &mQueryId);
}

qzOcclusionQuery::qzOcclusionQuery(qzOcclusionQuery&& other) noexcept
    : mQueryId(other.mQueryId), mState(other.mState), mOwned(other.mOwned) {
  // The source keeps its id but no longer deletes it, so the name is freed once.
  other.mOwned = 0;
}

qzOcclusionQuery& qzOcclusionQuery::operator=(qzOcclusionQuery&& other) noexcept {
  if (this == &other) return *this;
  if (mOwned) glDeleteQueries(1, &mQueryId);
  mQueryId = other.mQueryId;
  mState = other.mState;
  mOwned = other.mOwned;
  other.mOwned = 0;
  return *this;
}

bool qzOcclusionQuery::IsSupportedByHardware(std::uint32_t target) {
  GLint bits = 0;
  glGetQueryiv(target, GL_QUERY_COUNTER_BITS, &bits);
  return bits > 0;
}

void qzOcclusionQuery::beginCapture(std::uint32_t target) {
  glBeginQuery(target, mQueryId);
  mState = CAPTURING;
}

void qzOcclusionQuery::endCapture(std::uint32_t target) {
  glEndQuery(target);
  mState = PENDING;
}

bool qzOcclusionQuery::isResultAvailable() const {
  if (!isPending()) return false;
  GLuint available = GL_FALSE;
  glGetQueryObjectuiv(mQueryId, GL_QUERY_RESULT_AVAILABLE, &available);
  return available == GL_TRUE;
}

bool qzOcclusionQuery::getOrWaitForResult(int& result) const {
  result = -1;
  if (!isPending()) return false;
  GLint value = 0;
  // GL_QUERY_RESULT blocks until the GPU has finished. The state stays pending, so the result can
  // be read again.
  glGetQueryObjectiv(mQueryId, GL_QUERY_RESULT, &value);
  result = value;
  return true;
}

} // namespace qz
