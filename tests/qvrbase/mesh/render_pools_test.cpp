// Render pools: finding pools by key, material and range; shader pools per shader id; the pools
// of a shader LOD list and where objects land in colour passes and passes without colour output.
#include <gtest/gtest.h>

#include <memory>

#include "qvrbase/mesh/render_pools.h"
#include "shader_lod_fixture.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/material_library.h"

namespace {

// Two materials and two objects shared by the pool tests. A and B serve both as pool keys and as
// members; Draw does nothing, since the tests look only at which pool is found and what it holds.
struct TPoolFixture
{
  TPoolFixture()
  {
    Stone = Library.Materials()->Add();
    Stone->SetName("stone");
    Wood = Library.Materials()->Add();
    Wood->SetName("wood");
  }
  TQVRMaterialLibrary Library{nullptr};
  TQVRLibMaterial* Stone;
  TQVRLibMaterial* Wood;
  TQVRDummyCube A{nullptr}, B{nullptr};
  TXRenderPoolEvent Draw = [](TXRenderPoolItem&, TQVRRenderContextInfo&) {};
};

}  // namespace

TEST(TXRenderPoolCollection, OnePoolPerKeyMaterialAndRangeAndClearingMembersKeepsThem)
{
  TPoolFixture F;
  TXRenderPoolCollection Pools;
  int Owner = 0;
  TXRenderPoolItem* P = Pools.FindOrAddPool(&F.A, F.Stone, F.Draw, &Owner, 10, 100);
  EXPECT_EQ(Pools.FindOrAddPool(&F.A, F.Stone, F.Draw, &Owner, 10, 100), P);
  // The range is given as distances but kept squared: 100 becomes 10000.
  EXPECT_EQ(P->MaxDist2(), 10000);
  EXPECT_EQ(P->Owner, &Owner);
  // Only the far limit differs from P, and that alone is enough for a pool of its own.
  TXRenderPoolItem* Far = Pools.FindOrAddPool(&F.A, F.Stone, F.Draw, &Owner, 10, 200);
  EXPECT_NE(Far, P);
  EXPECT_NE(Pools.FindOrAddPool(&F.A, F.Wood, F.Draw, &Owner, 10, 100), P);
  EXPECT_NE(Pools.FindOrAddPool(&F.B, F.Stone, F.Draw, &Owner, 10, 100), P);
  // P, Far, the one for Wood and the one for key B; the repeated request added none.
  EXPECT_EQ(Pools.GetCount(), 4);
  // By key alone the last-added pool of that key and material answers.
  EXPECT_EQ(Pools.FindOrAddPoolByKey(&F.A, F.Stone, F.Draw, &Owner), Far);
  TXRenderPoolItem* Ex = Pools.FindOrAddPoolEx(&F.A, nullptr, F.Draw, &Owner, 0, 5, 4, 81);
  // The limits for passes without colour output are kept as passed in, without squaring.
  EXPECT_EQ(Ex->MaxDistIM2, 81);
  // Those limits take no part in the search: asking with 1 and 1 finds the same pool, and its own
  // 4 and 81 stay.
  EXPECT_EQ(Pools.FindOrAddPoolEx(&F.A, nullptr, F.Draw, &Owner, 0, 5, 1, 1), Ex);
  EXPECT_EQ(Ex->MinDistIM2, 4);

  P->Members.push_back(&F.A);
  P->SortValue = 3;
  // Empties the member lists but keeps the pools, so pointers to them and their sort values stay
  // good; Clear below removes the pools themselves.
  Pools.ClearMembers();
  EXPECT_TRUE(P->Members.empty());
  EXPECT_EQ(Pools.FindOrAddPool(&F.A, F.Stone, F.Draw, &Owner, 10, 100), P);
  EXPECT_EQ(P->SortValue, 3);
  Pools.Clear();
  EXPECT_EQ(Pools.GetCount(), 0);

  TXShaderPoolCollection Shaders;
  TXShaderPoolItem* S = Shaders.FindOrAddShaderPool(4);
  EXPECT_EQ(Shaders.FindOrAddShaderPool(4), S);
  // FindShaderPool only looks; unlike FindOrAddShaderPool it creates nothing for an unknown id.
  EXPECT_EQ(Shaders.FindShaderPool(5), nullptr);
  EXPECT_FALSE(S->Flag1 || S->Flag2);
}

TEST(TXRenderShaderLODPoolCollection, ObjectsLandInThePoolOfTheirShaderLODAndMaterial)
{
  TPoolFixture F;
  TXShaderLODList Lods;
  // The two ranges overlap between 40 and 50, which the cases below use to see which shader LOD
  // wins.
  ShaderLODAdd(Lods, 0, 50, 1, 7);
  ShaderLODAdd(Lods, 40, 200, 2, 7);
  // Both flags are set before the render lists are built, because they decide which pools without
  // colour output are made: shared across materials for the first, none for the second.
  Lods.GetItem(0)->MatDisableInIMMode = true;
  Lods.GetItem(1)->NoRenderInIMMode = true;
  Lods.UpdateRange();
  TXRenderShaderLODPoolCollection Pools;
  TXRenderShaderLODList* Stone = Pools.FindOrAddRenderLODList(&Lods, F.Stone, 5, F.Draw, nullptr, F.Draw, nullptr);
  // The same shader LOD list and material give the same render list; a different material gives a
  // new one.
  EXPECT_EQ(Pools.FindOrAddRenderLODList(&Lods, F.Stone, 5, F.Draw, nullptr, F.Draw, nullptr), Stone);
  TXRenderShaderLODList* Wood = Pools.FindOrAddRenderLODList(&Lods, F.Wood, 6, F.Draw, nullptr, F.Draw, nullptr);
  ASSERT_NE(Wood, Stone);
  EXPECT_EQ(Pools.GetCount(), 2);
  EXPECT_EQ(Stone->GetLibItem(), F.Stone);
  // One shader pool per shader id, holding the pools of both materials.
  EXPECT_EQ(Pools.ShaderPools.GetCount(), 2);
  EXPECT_EQ(Pools.ShaderPools.FindShaderPool(1)->RenderPools.GetCount(), 2);
  EXPECT_EQ(Stone->GetEntry(0).RenderPool->SortValue, 5);
  // Without colour output: one pool for all materials at shader LOD 0, none at shader LOD 1.
  EXPECT_EQ(Stone->GetEntry(0).RenderPoolIM, Wood->GetEntry(0).RenderPoolIM);
  EXPECT_NE(Stone->GetEntry(0).RenderPool, Wood->GetEntry(0).RenderPool);
  EXPECT_EQ(Stone->GetEntry(1).RenderPoolIM, nullptr);

  // Squared distances. 1000 is about 31.6, inside the first range only. 2000 is about 44.7, inside
  // both, and the later shader LOD takes it. 40000 is exactly 200, already outside as the far
  // limit is exclusive. Without colour output the second row still answers 1, though there is no
  // pool to add to.
  const struct { Single Dist2; Integer Colour, IM; bool AddedIM; } Cases[] = {
      {1000, 0, 0, true}, {2000, 1, 1, false}, {40000, -1, -1, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Dist2);
    EXPECT_EQ(Stone->AddToPool(&F.A, C.Dist2, false), C.Colour);
    EXPECT_EQ(Stone->AddToPool(&F.A, C.Dist2, true), C.IM);
    EXPECT_EQ(Stone->MembersFor(C.Dist2, true) != nullptr, C.AddedIM);
  }
  // One object from each row that hit; the last row added nothing.
  EXPECT_EQ(Stone->GetEntry(0).RenderPool->Members.size(), 1u);
  EXPECT_EQ(Stone->GetEntry(1).RenderPool->Members.size(), 1u);
  EXPECT_EQ(Stone->GetEntry(0).RenderPoolIM->Members.size(), 1u);
  EXPECT_EQ(Stone->MembersFor(2000, false), &Stone->GetEntry(1).RenderPool->Members);
  // The near limit of the last shader LOD, 40, squared.
  EXPECT_EQ(Stone->LastMinDist2(), 1600);
  // AddToLast takes no distance and puts the object straight into the last shader LOD, returning
  // its index.
  EXPECT_EQ(Stone->AddToLast(&F.B), 1);
  EXPECT_EQ(Stone->GetEntry(1).RenderPool->Members.back(), &F.B);
  Pools.Clear();
  EXPECT_EQ(Pools.GetCount(), 0);
  EXPECT_EQ(Pools.ShaderPoolsIM.GetCount(), 0);
}

TEST(TXRenderShaderLODList, OneShaderLODTakesEveryObjectInTheRangeAndNoneOutside)
{
  TPoolFixture F;
  TXShaderLODList Lods;
  ShaderLODAdd(Lods, 10, 20, 1, -2);
  Lods.UpdateRange();
  TXRenderShaderLODPoolCollection Pools;
  TXRenderShaderLODList* List = Pools.FindOrAddRenderLODList(&Lods, F.Stone, 0, F.Draw, nullptr, F.Draw, nullptr);
  // The range 10 to 20 is 100 to 400 squared, with 100 inside and 400 outside.
  EXPECT_EQ(List->AddToPool(&F.A, 99, false), -1);
  EXPECT_EQ(List->AddToPool(&F.A, 100, false), 0);
  EXPECT_EQ(List->AddToPool(&F.A, 399, false), 0);
  EXPECT_EQ(List->AddToPool(&F.A, 400, false), -1);
  // The same object was accepted twice and is held twice: pools do not weed out duplicates.
  EXPECT_EQ(List->GetEntry(0).RenderPool->Members.size(), 2u);
  TXRenderShaderLODList Bare;
  // A list that was never given shader LODs stays usable: it counts none and answers -1 to every
  // object.
  EXPECT_FALSE(Bare.Setup(nullptr));
  EXPECT_EQ(Bare.GetCount(), 0);
  EXPECT_EQ(Bare.AddToPool(&F.A, 0, false), -1);
  EXPECT_EQ(Bare.AddToLast(&F.A), -1);
}
