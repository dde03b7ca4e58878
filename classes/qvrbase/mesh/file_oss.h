// file_oss.h - the program's own skinned model format: one indexed triangle mesh with separate
// texture-coordinate indices, bone weights per vertex and a track per bone.
// Main thread.
#pragma once

#include "qvrbase/mesh/model_files.h"

// "oss", read only. A malformed file raises EInvalidVectorFile "OSS: ...".
class TQVROSSVectorFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // One skinned mesh object. Every FrameStep-th frame of each track is kept (ceil(frames / step)
  // of them). Each vertex's weights are sorted, largest first, and normalised; weights that sum
  // to 0 give weight 1 to the first bone listed (bone 0 when none is).
  void LoadFromStream(TStream* AStream) override;
};
