// Shared model data: reference counts, the global empty data, the library's lookup by file name,
// its release of data levels still hold, and the pool effects around a pooled batch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/render_context_info.h"

namespace {

std::vector<std::string>& PoolEffectLog()
{
  static std::vector<std::string> Log;
  return Log;
}

template <char Letter>
class TPoolLogEffect : public TQVRObjectEffect
{
public:
  explicit TPoolLogEffect(TQVRCollection* ACollection = nullptr) : TQVRObjectEffect(ACollection) {}
  static const TQVRCollectionItemClass& StaticClass()
  {
    static const TQVRCollectionItemClass M(std::string("TPoolLogEffect") + Letter, &TQVRObjectEffect::StaticClass(),
                                           FactoryOf<TPoolLogEffect>(), {});
    return M;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void PoolPreRender(TQVRRenderContextInfo&) override { PoolEffectLog().push_back(std::string("pre ") + Letter); }
  void PoolPostRender(TQVRRenderContextInfo&) override { PoolEffectLog().push_back(std::string("post ") + Letter); }
};

}  // namespace

TEST(TXMeshObjectsLibrary, DataIsFoundByFileNameAndFreedAfterTheLastOfItsLevels)
{
  TQVRFreeForm Owner(nullptr);
  TXMeshObjectsLibrary Library;
  TXMeshObjectsData* Bar = Library.AddMeshData(&Owner, ".\\data\\models\\bar.osm");
  Library.AddMeshData(&Owner, ".\\data\\models\\cube.obj");
  EXPECT_EQ(Library.FindByFileName(".\\DATA\\models\\BAR.osm"), Bar);
  EXPECT_EQ(Library.IndexOfFileName(".\\data\\models\\cube.obj"), 1);
  EXPECT_EQ(Library.FindByFileName("bar.osm"), nullptr);
  EXPECT_EQ(Bar->RefCount(), 0);
  EXPECT_EQ(Bar->MeshObjects().Owner(), &Owner);

  // Two levels share the data: the second release frees it and it leaves the library.
  Bar->AddRef();
  Bar->AddRef();
  TXMeshObjectsData::Release(Bar);
  EXPECT_EQ(Library.GetCount(), 2);
  TXMeshObjectsData::Release(Bar);
  EXPECT_EQ(Library.GetCount(), 1);
  EXPECT_EQ(Library.FindByFileName(".\\data\\models\\bar.osm"), nullptr);

  // The empty data ignores references.
  TXMeshObjectsData* Empty = GetEmptyMeshObjectsData();
  Empty->AddRef();
  TXMeshObjectsData::Release(Empty);
  TXMeshObjectsData::Release(Empty);
  EXPECT_EQ(GetEmptyMeshObjectsData(), Empty);
  EXPECT_EQ(Empty->RefCount(), 0);
  TXMeshObjectsData::Release(nullptr);
}

TEST(TXMeshObjectsLibrary, ReleaseAllFreesOnlyTheDataNoLevelHolds)
{
  TQVRFreeForm Owner(nullptr);
  auto Library = std::make_unique<TXMeshObjectsLibrary>();
  TXMeshObjectsData* Held = Library->AddMeshData(&Owner, "held.osm");
  Library->AddMeshData(&Owner, "unused.osm");
  Held->AddRef();
  Held->BatchPositions().Add(1, 2, 3);
  Library->ReleaseAll();
  EXPECT_EQ(Library->GetCount(), 0);
  // The level's data outlives the library and is freed by its level (ASan checks both).
  Library.reset();
  EXPECT_EQ(Held->Library(), nullptr);
  EXPECT_EQ(Held->BatchPositions().Count(), 1);
  TXMeshObjectsData::Release(Held);
}

TEST(TXMeshObjectsLibrary, PoolEffectsOfOneClassAreListedOnceAndWrapTheBatchInOrder)
{
  TXMeshObjectsLibrary Library;
  TPoolLogEffect<'A'> A1, A2;
  TPoolLogEffect<'B'> B;
  EXPECT_TRUE(Library.AddPoolEffect(&A1));
  EXPECT_FALSE(Library.AddPoolEffect(&A2));
  EXPECT_TRUE(Library.AddPoolEffect(&B));
  PoolEffectLog().clear();
  TQVRRenderContextInfo Rci;
  Library.BeginPoolEffects(Rci);
  Library.EndPoolEffects(Rci);
  EXPECT_EQ(PoolEffectLog(), (std::vector<std::string>{"pre A", "pre B", "post A", "post B"}));
  Library.ClearPoolEffects();
  EXPECT_EQ(Library.PoolEffectCount(), 0);
}
