// debug_lines.h - the coloured lines editor scripts draw into the 3D view to see what they compute:
// one program-wide list of segments, each tagged with a name so that a script removes its own, and
// the scene object that draws them every frame as one line list under the render tree. The list
// holds at most cDebugLinesMax lines; further ones are refused and logged once per name. Lines stay
// until they are cleaned or the program ends (map loads keep them). The list is not owned by the
// scene: it outlives the render tree it first drew under. Main thread only.
#pragma once

#include <set>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/base_scene_object.h"

inline constexpr Integer cDebugLinesMax = 100000;

// One line: its two points, its colour (alpha always 1) and its name.
struct TDebugPoint
{
  TVector3f P1{}, P2{};
  TVector4f Color{1, 1, 1, 1};
  String Name;
};

class TXDebugLines;

class TXDebugLineList
{
public:
  // False, with one log line per name, when the list is full.
  bool Add(const TVector3f& AP1, const TVector3f& AP2, const TVector3f& AColor, const String& AName);
  // Every line named AName (without regard to case); every line when AName is empty.
  void Clean(const String& AName);
  Integer Count() const { return Integer(FLines.size()); }
  const TDebugPoint& Line(Integer AIndex) const { return FLines[size_t(AIndex)]; }
  bool Full() const { return Count() >= cDebugLinesMax; }

  // The scene object drawing the list under the project's render tree, made under ATree when there
  // is none (on the first line drawn); nullptr without a tree.
  TXDebugLines* EnsureRenderer(TQVRBaseSceneObject* ATree);
  TXDebugLines* Renderer() const { return FRenderer; }

private:
  friend class TXDebugLines;
  std::vector<TDebugPoint> FLines;
  std::set<String> FRefusedNames;              // upper case: logged once each until cleaned
  TXDebugLines* FRenderer = nullptr;           // the render tree's child; clears this when freed
};

// The list of the program.
TXDebugLineList& XDebugLines();

// The list's scene object: never culled, drawn in world space with lighting and texturing off.
class TXDebugLines : public TQVRBaseSceneObject
{
public:
  explicit TXDebugLines(TComponent* AOwner);
  ~TXDebugLines() override;                    // the list forgets it
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  // The lines of AList as one GL line list under the current model-view matrix, the last line
  // first, each its colour and its two points.
  static void DrawList(const TXDebugLineList& AList);
};
