// file_md2.h - Quake II MD2 models: the file read into memory and the loader that turns it into
// one morphable mesh object with a morph target per frame.
// Main thread.
#pragma once

#include "qvrbase/mesh/model_files.h"

// The parts of an MD2 file the loader uses. Every count and size is checked against the bytes
// left before it is used; a malformed file raises EInvalidVectorFile "MD2: ...".
class TFileMD2
{
public:
  // Reads from the stream's position, in file order without seeking: header, skins, texture
  // coordinates, triangles, frames. Corners are kept in reverse file order (mesh order), with
  // s / skin width and t / skin height.
  void LoadFromStream(TStream* AStream);

  const TMorphModelData& Data() const { return FData; }
  Integer FrameCount() const { return FData.FrameCount; }
  Integer VertexCount() const { return FData.VertexCount; }
  Integer TriangleCount() const { return FData.TriangleCount(); }

private:
  TMorphModelData FData;
};

// "md2", read only. Every frame becomes a morph target, whatever the frame step.
class TQVRMD2VectorFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void LoadFromStream(TStream* AStream) override;
};
