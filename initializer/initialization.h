// The initialization run: a fresh statistics file and a first text menu.
#pragma once

#include "common/runframe.h"

extern const Program kInitializerProgram;  // "ZAINITM ", area 2

// The whole of ZAINITM after startRun on the faces' console; it ends the
// run itself with endRun.
void initializationRun(const RunFaces& faces);
