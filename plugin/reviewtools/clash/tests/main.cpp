// The same start as the annotation tools' tests: offscreen, with the
// system library.
#include "../../annotations/tests/main.cpp"
