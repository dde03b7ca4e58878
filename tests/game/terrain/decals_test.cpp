// Decals: the draped mesh, the season materials, the library and the map file's decal section.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/materials/material_interface.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/streams.h"

namespace {

// Gives the drawing tests a live GL context and a terrain of 64 by 64 cells. Terrain is declared
// after Viewer, so it is destroyed first, while the viewer still exists.
class TDecalGL : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Viewer.SetWidth(64);
    Viewer.SetHeight(64);
    Viewer.EnsureContext();
    Terrain.SetSize(64, 64);
  }
  TQVRMemoryViewer Viewer{nullptr};
  TXTerrain Terrain{nullptr};
};

TEST_F(TDecalGL, AFourByFourDecalDrapesASixBySixGridOfFiftyTriangles)
{
  // 64 cells have 65 vertices along a side, so both loops include 64.
  TXTerrainData& D = *Terrain.TerrainData();
  for (Integer I = 0; I <= 64; ++I)
    for (Integer J = 0; J <= 64; ++J)
      D.SetVertexHeight(I, J, 2);
  TXDecal Decal(nullptr);
  Decal.SetHeightField(Terrain.HeightField());
  // The decal covers 8.5 to 12.5 by 18.5 to 22.5. Widened to whole cells this is 8 to 13 by 18 to
  // 23: six vertices a side, five by five cells, and two triangles for each cell make 50.
  Decal.Position()->SetPoint(10.5f, 0, 20.5f);
  TQVRStateCache States;
  TQVRRenderContextInfo Rci;
  // Rci only points to the state cache, which therefore has to outlive the draw calls. The test
  // also reads the winding back from it.
  Rci.GLStates = &States;
  Decal.DrawGeometry(Rci);
  EXPECT_EQ(Decal.TriangleCount(), 50);
  EXPECT_FLOAT_EQ(Decal.CenterPoint().Y, 2.1f) << "the ground plus Epsilon";
  EXPECT_TRUE(States.FrontFaceCCW()) << "the winding is restored";
  // The dimensions are half sizes: 2 stands for the plain width and height of 4.
  const TVector4f Half = Decal.GetUnscaledDimensions();
  EXPECT_EQ(Half.X, 2);
  EXPECT_EQ(Half.Z, 2);

  // A size that is not finite or larger than the map with its borders draws nothing.
  for (Single Width : {std::numeric_limits<Single>::infinity(), std::numeric_limits<Single>::quiet_NaN(), 1e9f}) {
    TXDecal Huge(nullptr);
    Huge.SetHeightField(Terrain.HeightField());
    Huge.SetWidth(Width);
    Huge.DrawGeometry(Rci);
    EXPECT_EQ(Huge.TriangleCount(), 0);
  }
  TXDecal Unscaled(nullptr);
  Unscaled.SetHeightField(Terrain.HeightField());
  Unscaled.SetScaleFactor({0, 1, 0});
  // Placed at the map's corner, the decal reaches from -1.5 to 2.5 on both axes. The count of 50
  // shows that the part beyond the edge is not cut away.
  Unscaled.Position()->SetPoint(0.5f, 0, 0.5f);
  Unscaled.DrawGeometry(Rci);
  EXPECT_EQ(Unscaled.TriangleCount(), 50) << "a scale factor of 0 takes the plain width";
}

TEST(TXDecal, WithoutAHeightFieldDrawsNothingAndKeepsTheInheritedSize)
{
  TXDecal Decal(nullptr);
  TQVRRenderContextInfo Rci;
  Decal.DrawGeometry(Rci);
  EXPECT_EQ(Decal.TriangleCount(), 0);
  // Without a height field the half size is the inherited 0.5, not the 2 that a decal on a terrain
  // reports.
  EXPECT_EQ(Decal.GetUnscaledDimensions().X, 0.5f);
}

TEST(TXDecal, ACopyStandsWhereItsSourceStands)
{
  TXDecal Source(nullptr), Copy(nullptr);
  Source.Position()->SetPoint(5, 6, 7);
  // Asks for the world position before the copy, so that a position remembered from then would
  // show up as stale after Assign.
  Copy.GetWorldPosition();
  Copy.Assign(&Source);
  const TVector4f At = Copy.GetWorldPosition();
  EXPECT_FLOAT_EQ(At.X, 5);
  EXPECT_FLOAT_EQ(At.Y, 6);
  EXPECT_FLOAT_EQ(At.Z, 7);
}

// A manager with a space, a library of two materials and a season set it shows.
struct TDecalFixture
{
  // Wires the manager to the other members. The order of the names matters: "road" becomes
  // material 0 and "snowroad" material 1, and a test below picks them by index. The season query
  // captures this, so a fixture must stay where it was built.
  TDecalFixture()
  {
    Manager.SetSpacePartition(&Space);
    Manager.SetDecalCollection(&Library);
    Manager.SetSeasonSetQuery([this] { return &Seasons; });
    for (const char* Name : {"road", "snowroad"})
      Library.MaterialLibraryInterface()->MaterialLibrary()->Materials()->Add()->SetName(Name);
  }
  TXPatternSpace Space;
  TXDecalCollection Library;
  TXSeasonSet Seasons;
  // Declared last so that it is destroyed first, while the space, library and season set it was
  // given still exist.
  TXDecalManager Manager;
};

TEST(TXDecalManager, SwitchesSeasonMaterialsAndKeepsTheShownNameWhereASeasonHasNone)
{
  TDecalFixture F;
  TXDecal* Decal = F.Manager.NewDecal();
  ASSERT_NE(Decal, nullptr);
  // The name comes from the counter's value before it is raised: the first decal is "0" and the
  // counter then stands at 1.
  EXPECT_EQ(Decal->DecalName(), "0");
  EXPECT_EQ(F.Manager.DecalCounter, 1);
  Decal->Material()->SetLibMaterialName("road");
  // Only seasons 0 and 2 get a name. Season 1 stays empty, so what is shown in it depends on the
  // season before: coming from 2 it keeps "snowroad" and does not fall back to "road".
  Decal->SeasonLibMaterialNames[0] = "road";
  Decal->SeasonLibMaterialNames[2] = "snowroad";
  F.Seasons.SetSeason(2);
  F.Manager.RefreshSeasonMaterials();
  EXPECT_EQ(Decal->Material()->LibMaterialName(), "snowroad");
  F.Seasons.SetSeason(1);
  F.Manager.RefreshSeasonMaterials();
  EXPECT_EQ(Decal->Material()->LibMaterialName(), "snowroad") << "autumn has no name of its own";
  F.Seasons.SetSeason(0);
  F.Manager.RefreshSeasonMaterials();
  EXPECT_EQ(Decal->Material()->LibMaterialName(), "road");
  // A decal takes itself off the manager's list when it is destroyed, so deleting it directly
  // leaves no dangling entry.
  delete Decal;
  EXPECT_EQ(F.Manager.GetCount(), 0) << "a freed decal leaves the list";
}

// The first section leaves out the height and the scale switch, so that their defaults of 4 and on
// can be seen. The second has no decal part at all.
const char* const DecalLibraryText =
    "section.begin\n name = Road\n decal : struct.begin\n  material : struct.begin\n   libmaterialname = road\n"
    "  struct.end\n  WinterLibMaterialName = snowroad\n  width = 6\n  epsilon = 0.5\n  texrotateenable = False\n"
    " struct.end\nsection.end\nsection.begin\n name = bare\nsection.end\n";

TEST(TXDecalCollection, ReadsDefinitionsWithTheirDefaultsAndCreatesByExactName)
{
  TDecalFixture F;
  TStringStream Text(DecalLibraryText);
  ASSERT_TRUE(F.Library.LoadFromStream(&Text));
  ASSERT_EQ(F.Library.GetCount(), 2);
  const TXDecal* Road = F.Library.FindDecalByName("ROAD");
  ASSERT_NE(Road, nullptr);
  EXPECT_EQ(Road->Width(), 6);
  EXPECT_EQ(Road->Height(), 4);
  EXPECT_EQ(Road->Epsilon(), 0.5f);
  EXPECT_FALSE(Road->TexRotateEnable);
  EXPECT_TRUE(Road->TexScaleEnable) << "read without the key: on";
  EXPECT_EQ(Road->SeasonLibMaterialNames[2], "snowroad");
  EXPECT_EQ(F.Library.GetDecal(1)->Epsilon(), 0.1f) << "a section without \"decal\" keeps the new decal's values";

  TXDecal* Exact = F.Library.CreateDecalFromItem(F.Space.Node(), "Road");
  EXPECT_EQ(Exact->Width(), 6);
  // A name that does not match exactly still yields a decal, one with the plain width of 4 rather
  // than the 6 of "Road". Only a missing parent node gives null. FindDecalByName above, by
  // contrast, ignores case.
  TXDecal* OtherCase = F.Library.CreateDecalFromItem(F.Space.Node(), "road");
  EXPECT_EQ(OtherCase->Width(), 4) << "names compare exactly here";
  EXPECT_EQ(F.Library.CreateDecalFromItem(nullptr, "Road"), nullptr);

  // An unknown name is no failure here either: the manager adds a plain decal and names it from
  // its counter.
  TXDecal* Added = F.Manager.AddDecal("nothing of that name");
  ASSERT_NE(Added, nullptr);
  EXPECT_EQ(Added->DecalName(), "0");
  EXPECT_EQ(F.Manager.GetCount(), 1);

  // Saves, loads into a second library and saves again. Comparing the two texts covers whatever
  // the writer puts out, without naming each field.
  TStringStream Saved;
  ASSERT_TRUE(F.Library.SaveToStream(&Saved));
  TDecalFixture G;
  Saved.SetPosition(0);
  ASSERT_TRUE(G.Library.LoadFromStream(&Saved));
  TStringStream Again;
  G.Library.SaveToStream(&Again);
  EXPECT_EQ(Saved.DataString(), Again.DataString());
}

TEST(TXDecalManager, UpdateShaderLODsRaisesTheViewingDistanceToTheLargestMaterialTag)
{
  TDecalFixture F;
  EXPECT_EQ(F.Manager.PlainShaderLODs().GetItem(0)->ShaderID, -5);
  EXPECT_EQ(F.Manager.LayeredShaderLODs().GetItem(0)->ShaderID, -6);
  EXPECT_EQ(F.Manager.PlainShaderLODs().MaxDist(), 50);
  // The tag of 80 lies above the 50 that the lists start with. It takes effect through
  // UpdateShaderLODs, which raises both the plain and the layered list.
  F.Library.MaterialLibraryInterface()->MaterialLibrary()->Materials()->GetItem(1)->SetTag(80);
  F.Manager.UpdateShaderLODs();
  EXPECT_EQ(F.Manager.PlainShaderLODs().MaxDist(), 80);
  EXPECT_EQ(F.Manager.LayeredShaderLODs().GetItem(0)->MaxDist(), 80);
}

String DecalSection(TXDecalManager& AManager)
{
  TStringStream S;
  AManager.WriteToStream(&S);
  return S.DataString();
}

TEST(TXDecalManager, TheSectionRoundTripsAndRestoresTheCounter)
{
  TDecalFixture F;
  for (Integer I = 0; I < 3; ++I) {
    // Each decal gets values of its own, so records that are swapped or read at the wrong place
    // change the bytes compared below.
    TXDecal* D = F.Manager.NewDecal();
    D->SetWidth(Single(I + 1));
    D->Position()->SetPoint(Single(I), 0, -Single(I));
    D->SeasonLibMaterialNames[3] = "spring" + std::to_string(I);
    D->Selected = I == 1;
  }
  // Three decals alone would leave the counter at 3. The value 41 shows that it is read from the
  // section and not counted again.
  F.Manager.DecalCounter = 41;
  const String Bytes = DecalSection(F.Manager);
  TDecalFixture G;
  TStringStream In(Bytes);
  G.Manager.ReadFromStream(&In);
  EXPECT_EQ(In.BytesLeft(), 0);
  EXPECT_EQ(G.Manager.GetCount(), 3);
  EXPECT_EQ(G.Manager.DecalCounter, 41);
  EXPECT_EQ(DecalSection(G.Manager), Bytes);

  // The smallest section: a count of 0 followed directly by the counter. Reading it must clear the
  // three decals already there.
  TStringStream Empty;
  Empty.WriteInteger(0);
  Empty.WriteInteger(7);
  Empty.SetPosition(0);
  G.Manager.ReadFromStream(&Empty);
  EXPECT_EQ(G.Manager.GetCount(), 0);
  EXPECT_EQ(G.Manager.DecalCounter, 7);
}

// Value overwrites the four bytes at Offset, then Cut bytes are taken off the end. The count is at
// 0, and 4 + 69 is the length of the first record's material name, 69 bytes into the record that
// follows the count. The last case writes the count of 2 that is already there, so the cut is its
// only damage.
struct TBadSectionCase { const char* What; Integer Offset; Integer Value; Integer Cut; };
const TBadSectionCase BadSectionCases[] = {
    {"negative count", 0, -1, 0},
    {"more records than bytes", 0, 1000, 0},
    {"a material name length past the end", 4 + 69, 5000, 0},
    {"a material name length above 64 KiB", 4 + 69, 70000, 0},
    {"a negative string length", 4 + 69, -3, 0},
    {"the counter cut off", 0, 2, 4},
};

TEST(TXDecalManager, ADamagedSectionIsRefusedAndKeepsTheMapsDecals)
{
  TDecalFixture F;
  for (Integer I = 0; I < 2; ++I)
    F.Manager.NewDecal()->Material()->SetLibMaterialName("road");
  const String Good = DecalSection(F.Manager);
  for (const TBadSectionCase& C : BadSectionCases) {
    SCOPED_TRACE(C.What);
    String Bytes = Good;
    std::memcpy(Bytes.data() + C.Offset, &C.Value, 4);
    Bytes.resize(Bytes.size() - size_t(C.Cut));
    TStringStream In(Bytes);
    EXPECT_THROW(F.Manager.ReadFromStream(&In), ETerrainData);
    // A refused section puts the stream back to where it began. Decals and counter must be
    // unchanged to the byte, as the comparison with Good shows.
    EXPECT_EQ(In.Position(), 0);
    EXPECT_EQ(F.Manager.GetCount(), 2);
    EXPECT_EQ(DecalSection(F.Manager), Good);
  }
  // Records are read whole even where no decal can be made.
  TXDecalManager Homeless;
  TStringStream In(Good);
  Homeless.ReadFromStream(&In);
  EXPECT_EQ(In.BytesLeft(), 0);
  EXPECT_EQ(Homeless.GetCount(), 0);
  // The counter follows the records, so reading 2 here shows that both were passed over at their
  // full length.
  EXPECT_EQ(Homeless.DecalCounter, 2);
}

}  // namespace
