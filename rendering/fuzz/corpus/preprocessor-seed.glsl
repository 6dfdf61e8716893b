#version 330
#replace(X,Y)
X
#include "a.inc" REPLACE(A,B) DEFAULTSHADER("b.inc")
