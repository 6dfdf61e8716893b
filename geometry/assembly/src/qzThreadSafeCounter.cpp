/*
 * A mutex guards each read and increment of the count, so concurrent callers never draw the same
 * number from one increment.
 */
#include <qzInverseKinematicsLib/qzThreadSafeCounter.h>

qzThreadSafeCounter::qzThreadSafeCounter(std::uint32_t value) : mValue(value) {}

qzThreadSafeCounter::~qzThreadSafeCounter() = default;

void qzThreadSafeCounter::getValue(std::uint32_t& value) {
  mMutex.lock();
  value = mValue;
  mMutex.unlock();
}

void qzThreadSafeCounter::getAndIncrementValue(std::uint32_t& value) {
  mMutex.lock();
  // The caller gets the value before the increment: starting from 0, the first call yields 0.
  value = mValue++;
  mMutex.unlock();
}
