// lod_factor.h - the factor the editor applies to every level-of-detail, pooling and shader
// distance it reads from a file. Main thread.
#pragma once

#include "rtl/types.h"

// 1.0 at start; the editor sets it from its start-up settings.
extern Single ConstLODFactor;

// ADistance times ConstLODFactor when the program is the editor, else ADistance as read.
Single ScaledLODDistance(Single ADistance);
