// points_lines.h - scene objects that draw OpenGL points and lines: point clouds in five styles
// with size attenuation, the line settings every line object shares, lines through coloured nodes
// with a marker at each node, drawn as a closed outline, segments, a cubic spline, a Bezier or a
// NURBS curve; and the wire cube and dodecahedron that other basic objects draw too.
// Main thread only. Every object owns its lists, colours, nodes and parameters.
#pragma once

#include <memory>

#include "qvrbase/core/vector_lists.h"
#include "qvrbase/scene/scene_objects.h"

class TQVRColor;
class TQVRParserStruct;

// The edges of a cube of ASize centred at the origin in AColor (stippled for dummy cubes).
void DrawWireCube(TQVRRenderContextInfo& ARci, bool AStippled, const TVector4f& AColor, Single ASize);
// A solid regular dodecahedron of circumradius 0.3 * sqrt(3) centred at the origin, with face normals.
void DrawDodecahedron();

// Point size attenuation, applied only when enabled and the driver has point parameters.
class TQVRPointParameters : public TQVRUpdateAbleObject
{
public:
  explicit TQVRPointParameters(TPersistent* AOwner);
  ~TQVRPointParameters() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From other point parameters: the three sizes and the attenuation; other sources are ignored.
  void Assign(const TPersistent* ASource) override;
  // "PointParams": MinSize, MaxSize, FadeTresholdSize as 12 bytes, when one differs from its default.
  void DefineProperties(TFiler& AFiler) override;

  void Apply();
  void UnApply();

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue);
  Single MinSize() const { return FMinSize; }
  void SetMinSize(Single AValue);              // negative becomes 0
  Single MaxSize() const { return FMaxSize; }
  void SetMaxSize(Single AValue);
  Single FadeTresholdSize() const { return FFadeTresholdSize; }
  void SetFadeTresholdSize(Single AValue);
  // Constant, linear and quadratic factors in X, Y and Z.
  TQVRCoordinates* DistanceAttenuation() const { return FDistanceAttenuation.get(); }
  void SetDistanceAttenuation(const TQVRCoordinates* AValue);

private:
  bool StoresSizes() const { return FMinSize != 0 || FMaxSize != 128 || FFadeTresholdSize != 1; }
  void SetSize(Single& AField, Single AValue);

  bool FEnabled = false;
  Single FMinSize = 0;
  Single FMaxSize = 128;
  Single FFadeTresholdSize = 1;
  std::unique_ptr<TQVRCoordinates> FDistanceAttenuation;
};

enum TQVRPointStyle : Byte { psSquare, psRound, psSmooth, psSmoothAdditive, psSquareAdditive };
extern const char* const PointStyleNames[5];

class TQVRPoints : public TQVRImmaterialSceneObject
{
public:
  explicit TQVRPoints(TComponent* AOwner);
  ~TQVRPoints() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TAffineVectorList& Positions() { return FPositions; }
  // RGBA per point; one colour colours every point.
  TVectorList& Colors() { return FColors; }
  Single Size() const { return FSize; }
  void SetSize(Single AValue);
  TQVRPointStyle Style() const { return FStyle; }
  void SetStyle(TQVRPointStyle AValue);
  TQVRPointParameters* PointParameters() const { return FPointParameters.get(); }
  void SetPointParameters(const TQVRPointParameters* AValue);
  bool NoZWrite() const { return FNoZWrite; }
  void SetNoZWrite(bool AValue);
  // True compiles the points into the display list; false draws them every frame.
  bool Static() const { return FStatic; }
  void SetStatic(bool AValue);

private:
  TAffineVectorList FPositions;
  TVectorList FColors;
  Single FSize = 1;
  TQVRPointStyle FStyle = psSquare;
  std::unique_ptr<TQVRPointParameters> FPointParameters;
  bool FNoZWrite = false;
  bool FStatic = false;
};

// Colour, stipple, width and smoothing of lines, set up around their drawing.
class TQVRLineBase : public TQVRImmaterialSceneObject
{
public:
  explicit TQVRLineBase(TComponent* AOwner);
  ~TQVRLineBase() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another line object the four line settings alone; other sources the inherited way.
  void Assign(const TPersistent* ASource) override;

  // Pushes the current, line, enable and colour-buffer attributes; RestoreLineStyle pops them.
  void SetupLineStyle(TQVRRenderContextInfo& ARci);
  void RestoreLineStyle(TQVRRenderContextInfo& ARci);

  // "AntiAliased", "LineColor", "LinePattern", "LineWidth", "Visible"; a missing key takes the
  // value the constructor gives. False without a struct.
  bool LoadFromParserStruct(TQVRParserStruct* AStruct);
  bool SaveToParserStruct(TQVRParserStruct* AStruct);

  bool AntiAliased() const { return FAntiAliased; }
  void SetAntiAliased(bool AValue);
  TQVRColor* LineColor() const { return FLineColor.get(); }
  void SetLineColor(const TQVRColor* AValue);
  Word LinePattern() const { return FLinePattern; }
  void SetLinePattern(Word AValue);
  Single LineWidth() const { return FLineWidth; }
  void SetLineWidth(Single AValue);

private:
  std::unique_ptr<TQVRColor> FLineColor;
  bool FAntiAliased = false;
  Word FLinePattern = 0xFFFF;
  Single FLineWidth = 1;
};

class TQVRNodedLines;

// A node of a lines object with its own colour (the object's NodeColor at creation).
class TQVRLinesNode : public TQVRNode
{
public:
  explicit TQVRLinesNode(TCollection* ACollection);
  ~TQVRLinesNode() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  TQVRColor* Color() const { return FColor.get(); }
  void SetColor(const TQVRColor* AValue);
  // Differs from the lines object's current NodeColor.
  bool StoreColor() const;

private:
  TQVRNodedLines* LinesOwner() const;
  std::unique_ptr<TQVRColor> FColor;
};

class TQVRLinesNodes : public TQVRNodes
{
public:
  explicit TQVRLinesNodes(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRLinesNode* GetNode(Integer AIndex) const { return static_cast<TQVRLinesNode*>(Items(AIndex)); }
  TQVRLinesNode* AddLinesNode() { return static_cast<TQVRLinesNode*>(Add()); }
  // The owner's MarkStructureChanged.
  void ReportChange() override;
};

enum TLineNodesAspect : Byte { lnaInvisible, lnaAxes, lnaCube, lnaDodecahedron };
extern const char* const LineNodesAspectNames[4];

class TQVRNodedLines : public TQVRLineBase
{
public:
  explicit TQVRNodedLines(TComponent* AOwner);
  ~TQVRNodedLines() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  // The largest absolute node coordinate per axis, W 0.
  TVector4f GetUnscaledDimensions() override;
  // The marker of NodesAspect at (AX, AY, AZ).
  void DrawNode(TQVRRenderContextInfo& ARci, Single AX, Single AY, Single AZ, const TQVRColor& AColor);

  TQVRLinesNodes* Nodes() const { return FNodes.get(); }
  void SetNodes(const TQVRLinesNodes* AValue);
  TQVRColor* NodeColor() const { return FNodeColor.get(); }
  // Nodes still in the former node colour take the new one.
  void SetNodeColor(const TQVRColor* AValue);
  TLineNodesAspect NodesAspect() const { return FNodesAspect; }
  void SetNodesAspect(TLineNodesAspect AValue);
  Single NodeSize() const { return FNodeSize; }
  void SetNodeSize(Single AValue);              // 0 or below becomes 1

  // Appends a node at (AX, AY, AZ) in the current node colour.
  TQVRLinesNode* AddNode(Single AX, Single AY, Single AZ);

private:
  void NodeColorChanged();

  std::unique_ptr<TQVRLinesNodes> FNodes;
  std::unique_ptr<TQVRColor> FNodeColor;
  TVector4f FOldNodeColor{0, 0, 1, 1};
  TLineNodesAspect FNodesAspect = lnaAxes;
  Single FNodeSize = 1;
};

enum TLineSplineMode : Byte { lsmLines, lsmCubicSpline, lsmBezierSpline, lsmNURBSCurve, lsmSegments };
extern const char* const LineSplineModeNames[5];
enum TLinesOption { loUseNodeColorForLines };
using TLinesOptions = TSet<TLinesOption, loUseNodeColorForLines>;

class TQVRLines : public TQVRNodedLines
{
public:
  explicit TQVRLines(TComponent* AOwner);
  ~TQVRLines() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From other lines: Division and SplineMode; then the noded lines' assignment.
  void Assign(const TPersistent* ASource) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  Integer Division() const { return FDivision; }
  void SetDivision(Integer AValue);             // below 1 becomes 1
  TLineSplineMode SplineMode() const { return FSplineMode; }
  void SetSplineMode(TLineSplineMode AValue);
  TLinesOptions Options() const { return FOptions; }
  void SetOptions(TLinesOptions AValue);

  // The NURBS curve: drawn only with an order above 0 and knots (not streamed).
  Integer NURBSOrder() const { return FNURBSOrder; }
  void SetNURBSOrder(Integer AValue);
  Single NURBSTolerance() const { return FNURBSTolerance; }
  void SetNURBSTolerance(Single AValue);
  TSingleList& NURBSKnots() { return FNURBSKnots; }

private:
  Integer FDivision = 10;
  TLineSplineMode FSplineMode = lsmLines;
  TLinesOptions FOptions;
  Integer FNURBSOrder = 0;
  Single FNURBSTolerance = 50;
  TSingleList FNURBSKnots;
};
