// file_osm.h - the program's own vertex-animated model format: the file read into memory, and
// the loader that turns it into one morphable mesh object, adds the frames of a second file as
// morph targets, and writes such a mesh back.
// Main thread.
#pragma once

#include "qvrbase/mesh/model_files.h"
#include "qvrbase/core/vector_lists.h"

// One OSM file. Sizes come from the checked header; a malformed file raises
// EInvalidVectorFile "OSM: ...".
class TFileOSM
{
public:
  // Reads from the stream's position without seeking. A frame must hold 16 + 16 x vertices bytes
  // (more are skipped); bytes after the frames must hold vertices x 16 bytes of colours. With
  // AInto the frames go straight into the model it builds, and Data keeps none.
  void LoadFromStream(TStream* AStream, TMorphModelBuilder* AInto = nullptr);

  const TMorphModelData& Data() const { return FData; }
  Integer FrameCount() const { return FData.FrameCount; }
  Integer VertexCount() const { return FData.VertexCount; }
  Integer TriangleCount() const { return FData.TriangleCount(); }
  const TVectorList& Colors() const { return FColors; }   // empty when the file has none

private:
  TMorphModelData FData;
  TVectorList FColors;
};

// "osm", read and write.
class TQVROSMVectorFile : public TVectorFile
{
public:
  using TVectorFile::TVectorFile;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  int Capabilities() const override { return dfcRead | dfcWrite; }
  void LoadFromStream(TStream* AStream) override;
  // Adds every FrameStep-th frame of the file to each morphable mesh object of the owner. Raises
  // EInvalidVectorFile, before anything is added, when the file's vertex count differs from an
  // object's point count.
  void AddMorphTargets(TStream* AStream) override;
  // The owner's first morphable mesh object with targets and its first indexed texture-coordinate
  // group; nothing is written without them. Each target is written FrameStep times. Raises
  // EInvalidVectorFile for a group that is not a triangle list or targets of differing sizes.
  void SaveToStream(TStream* AStream) override;
};
