// The wall constructor's view of the project.
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"

namespace {

// Each answer is fetched from the project at the time of the call and nothing is cached, so the
// site follows a map or edit manager that comes or goes later. Without a map the sizes are 0, and
// without picked objects the count is 0.
class TXProjectWallSite final : public TXWallConstructorSite
{
public:
  explicit TXProjectWallSite(TXProject* AProject) : FProject(AProject) {}

  Single TerrainHeightAt(Single AX, Single AZ) override { return FProject->TerrainHeightAt(AX, AZ); }
  Integer MapWidth() override { return FProject->Map() ? FProject->Map()->Width() : 0; }
  Integer MapHeight() override { return FProject->Map() ? FProject->Map()->Height() : 0; }
  Integer PickedCount() override { return Picked() ? Picked()->GetCount() : 0; }
  TXGameObject* PickedGameObject(Integer AIndex) override
  {
    // The range test runs first, so GetItem sees only an index from 0 to count - 1. With 3 picked
    // objects, index 3 gives nullptr, and so does a picked item that is not a TXGameObject.
    return AIndex >= 0 && AIndex < PickedCount() ? dynamic_cast<TXGameObject*>(Picked()->GetItem(AIndex)) : nullptr;
  }
  void ClearPicked() override
  {
    if (Picked())
      Picked()->Clear();
  }
  String CastleTypesFileName() override { return LibraryFile(rkCastleTypesFileName); }
  String CastleVariationsFileName() override { return LibraryFile(rkCastleVariationsFileName); }

private:
  TXPickedObjects* Picked() const { return FProject->EditManager() ? FProject->EditManager()->PickedObjects() : nullptr; }
  String LibraryFile(TXResourceKey AKey) const
  {
    const TXResource* Resource = FProject->Resource();
    // Gives the same joined path that TXResource uses when it loads the castle files itself.
    return Resource ? Resource->LibraryFileName(Resource->Value(AKey)) : String();
  }

  TXProject* FProject;                         // not owned
};

} // namespace

std::unique_ptr<TXWallConstructorSite> TXProject::MakeWallConstructorSite()
{
  // The site keeps a bare pointer to this project, so it must not be used after the project is
  // gone.
  return std::make_unique<TXProjectWallSite>(this);
}
