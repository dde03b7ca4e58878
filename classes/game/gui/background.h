// background.h - the framed background: a resizable panel drawn from nine library materials, a
// tiled centre, four tiled sides and four corners, each texture repeated at its own pixel size.
// Main thread only. The panel owns its nine materials; the library materials are not owned.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "game/gui/gui_base.h"

class TQVRMaterial;
class TQVRTexture;

enum TXGuiBackgroundPart : Byte
{
  bpSideLeft, bpSideRight, bpSideTop, bpSideBottom, bpCornerLT, bpCornerRT, bpCornerLB, bpCornerRB, bpTile
};
// The keys of the nine parts, by TXGuiBackgroundPart.
extern const char* const GuiBackgroundPartKeys[9];

// One quad of the panel in element pixels (y down from the top-left corner) with its texture
// coordinates: (U0, V0) at the top-left corner, (U1, V1) at the bottom-right one.
struct TXGuiBackgroundQuad
{
  TXGuiBackgroundPart Part;
  TRect Rect;
  Single U0, V0, U1, V1;
};

// What the layout needs of each part: its texture size (0 without an enabled texture).
struct TXGuiBackgroundTextures
{
  std::array<Integer, 9> Width{}, Height{};
};

// The quads of a panel of AWidth x AHeight in drawing order (centre, left, right, top, bottom,
// then the corners that have a texture); empty when either side is 0. AOffsets: left v, right v,
// top u, bottom u, tile u, tile v.
std::vector<TXGuiBackgroundQuad> GuiBackgroundQuads(Integer AWidth, Integer AHeight, Integer ASideOffset,
                                                    Integer ACornerOffset, const TXGuiBackgroundTextures& ATextures,
                                                    const std::array<Single, 6>& AOffsets);

class TXGuiBackground : public TQVRBaseGuiControl
{
public:
  // The six texture offsets start at random values in [0, 1).
  explicit TXGuiBackground(TComponent* AOwner);
  ~TXGuiBackground() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From a background: the nine names and both offsets (not the random offsets), then the control
  // part.
  void Assign(const TPersistent* ASource) override;

  TQVRMaterial* PartMaterial(TXGuiBackgroundPart APart) const { return FMaterials[APart].get(); }
  // The part's library material name, empty without one.
  String PartName(TXGuiBackgroundPart APart) const;
  void SetPartName(TXGuiBackgroundPart APart, const String& AName);
  void SetMatSideLeft(const String& AName) { SetPartName(bpSideLeft, AName); }
  void SetMatSideRight(const String& AName) { SetPartName(bpSideRight, AName); }
  void SetMatSideTop(const String& AName) { SetPartName(bpSideTop, AName); }
  void SetMatSideBottom(const String& AName) { SetPartName(bpSideBottom, AName); }
  void SetMatCornerLT(const String& AName) { SetPartName(bpCornerLT, AName); }
  void SetMatCornerRT(const String& AName) { SetPartName(bpCornerRT, AName); }
  void SetMatCornerLB(const String& AName) { SetPartName(bpCornerLB, AName); }
  void SetMatCornerRB(const String& AName) { SetPartName(bpCornerRB, AName); }
  void SetMatTile(const String& AName) { SetPartName(bpTile, AName); }
  String MatSideLeft() const { return PartName(bpSideLeft); }
  String MatSideRight() const { return PartName(bpSideRight); }
  String MatSideTop() const { return PartName(bpSideTop); }
  String MatSideBottom() const { return PartName(bpSideBottom); }
  String MatCornerLT() const { return PartName(bpCornerLT); }
  String MatCornerRT() const { return PartName(bpCornerRT); }
  String MatCornerLB() const { return PartName(bpCornerLB); }
  String MatCornerRB() const { return PartName(bpCornerRB); }
  String MatTile() const { return PartName(bpTile); }
  Integer SideOffset() const { return FSideOffset; }
  void SetSideOffset(Integer AValue) { FSideOffset = AValue; }
  Integer CornerOffset() const { return FCornerOffset; }
  void SetCornerOffset(Integer AValue) { FCornerOffset = AValue; }
  // Left v, right v, top u, bottom u, tile u, tile v.
  const std::array<Single, 6>& TextureOffsets() const { return FOffsets; }
  void SetTextureOffsets(const std::array<Single, 6>& AValue) { FOffsets = AValue; }

  virtual void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  // Uploads each enabled texture, then the base.
  void RefreshTextures() override;
  // The texture sizes of the nine parts as drawn; uploads the textures (a context is current).
  TXGuiBackgroundTextures PartTextures() const;
  void DrawContent(TQVRRenderContextInfo& ARci) override;

  void SaveToStream(TStream* AStream) override;
  void LoadFromStruct(TQVRParserStruct* ANode, bool AReset) override;
  void SaveToStruct(TQVRParserStruct* ANode) override;

protected:
  void ReadStreamParts(TStream& AStream) override;

private:
  // The part's enabled texture, nullptr without one.
  TQVRTexture* PartTexture(TXGuiBackgroundPart APart) const;

  std::array<std::unique_ptr<TQVRMaterial>, 9> FMaterials;
  Integer FSideOffset = 0, FCornerOffset = 0;
  std::array<Single, 6> FOffsets{};
};
