// lod_factor.cpp - the editor's distance factor.
#include "qvrbase/mesh/lod_factor.h"

#include "platform/program.h"

Single ConstLODFactor = 1.0f;

Single ScaledLODDistance(Single ADistance)
{
  return ProgramKind() == pkEditor ? ADistance * ConstLODFactor : ADistance;
}
