// particle_fx.cpp - particles, particle lists, managers, the dynamic manager, the effect base and
// the depth-region renderer.
#include "qvrbase/scene/particle_fx.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <mutex>

#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/class_registry.h"
#include "rtl/filer.h"

namespace {

// Keeps particles in managers, moves and ages them, and draws them roughly from far to near. Each
// manager owns a particle list and a pool that the particles' memory comes from; the dynamic
// manager's Advance moves the particles and drops the expired ones. In DrawGeometry the renderer
// first spreads the particles of its registered managers over depth regions, then walks the
// regions backwards and hands each particle to its own manager for drawing. Managers, renderers
// and effects point at each other with plain pointers, so links change through SetRenderer and
// SetManager. The lists must stay unchanged from FillRegions until DrawRegions is done.
[[noreturn]] void ParticleAbstractError()
{
  throw EAbstractError("Abstract Error");
}

// The particle class, which particle archives create by name.
const bool ParticleClassesRegistered = [] {
  // Both StaticClass methods build their class object on the first call, so registering during
  // static initialisation does not depend on the order in which other statics are built.
  RegisterClasses({&TQVRParticle::StaticClass(), &TQVRParticleList::StaticClass()});
  return true;
}();

// The blend function of a mode that blends; false for the others.
bool ParticleBlendFunction(TBlendingMode AMode)
{
  switch (AMode) {
  case bmTransparency:
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    return true;
  case bmAdditive:
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    return true;
  case bmModulate:
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    return true;
  default:
    return false;
  }
}

bool ParticleBlends(TBlendingMode AMode)
{
  return AMode == bmTransparency || AMode == bmAdditive;
}

// From blending AFrom (in force) to blending ATo.
void ParticleSwitchBlending(TBlendingMode AFrom, TBlendingMode ATo)
{
  if (AFrom == ATo)
    return;
  if (ParticleBlends(AFrom)) {
    if (!ParticleBlendFunction(ATo))
      glDisable(GL_BLEND);
  } else if (ParticleBlendFunction(ATo)) {
    glEnable(GL_BLEND);
  }
}

}  // namespace

// ---- particle pools ----

// Slots for particles in blocks of 256, the most recently freed handed out first; each slot names
// its pool before the particle. A pool released by its manager goes with its last particle.
class TQVRParticlePool
{
public:
  // Returns raw memory for one particle; the constructor runs afterwards in the new expression. A
  // freed slot is preferred, then the next unused slot of the last block. Blocks are separate
  // arrays, so growing FBlocks moves only the pointers to them and particles already handed out
  // keep their addresses.
  void* Take()
  {
    std::lock_guard<std::mutex> Guard(FLock);
    TSlot* Slot;
    if (!FFree.empty()) {
      Slot = FFree.back();
      FFree.pop_back();
    } else {
      if (FNext == cBlockSlots) {
        FBlocks.push_back(std::make_unique<TSlot[]>(cBlockSlots));
        FNext = 0;
      }
      Slot = &FBlocks.back()[FNext++];
    }
    Slot->Pool = this;
    ++FLive;
    return Slot->Object;
  }
  // Needs no manager or thread state: it steps back from the particle to the slot around it and
  // reads the pool from there. AObject must therefore come from Take. Any thread may give a
  // particle back, since the lists and counts change under the pool's lock.
  static void Give(void* AObject)
  {
    auto* Slot = reinterpret_cast<TSlot*>(static_cast<Byte*>(AObject) - offsetof(TSlot, Object));
    TQVRParticlePool* Pool = Slot->Pool;
    bool Gone;
    {
      std::lock_guard<std::mutex> Guard(Pool->FLock);
      Pool->FFree.push_back(Slot);
      --Pool->FLive;
      Gone = Pool->FReleased && Pool->FLive == 0;
    }
    // Deleting waits until the guard's scope has ended, because the mutex is a member of the pool
    // and must not be destroyed while held.
    if (Gone)
      delete Pool;
  }
  // Ends the manager's claim on the pool, which must not be used through that pointer afterwards.
  // Flag and count are read under the same lock here and in Give, so exactly one side deletes:
  // with 3 particles live Release only sets the flag, and the third Give finds FLive at 0 and
  // deletes the pool.
  void Release()
  {
    bool Gone;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FReleased = true;
      Gone = FLive == 0;
    }
    if (Gone)
      delete this;
  }

private:
  struct TSlot
  {
    TQVRParticlePool* Pool;
    // Aligned for a particle because operator new returns this address directly. The offset of
    // this member is also what Give subtracts to find the slot.
    alignas(alignof(TQVRParticle)) Byte Object[sizeof(TQVRParticle)];
  };
  static constexpr size_t cBlockSlots = 256;
  std::mutex FLock;
  std::vector<std::unique_ptr<TSlot[]>> FBlocks;
  std::vector<TSlot*> FFree;
  // Starting at the block size makes the very first Take allocate a block, so FBlocks.back() is
  // never asked of an empty vector.
  size_t FNext = cBlockSlots;     // the next unused slot of the last block
  size_t FLive = 0;
  bool FReleased = false;
};

namespace {

// The pool new particles of this thread come from; nullptr: the shared one.
thread_local TQVRParticlePool* ParticlePoolInUse = nullptr;

TQVRParticlePool& SharedParticlePool()
{
  // Why never freed: particles of static owners may go after the end of main.
  static TQVRParticlePool* Pool = new TQVRParticlePool;
  return *Pool;
}

}  // namespace

// ---- TQVRParticle ----

void* TQVRParticle::operator new(size_t ASize)
{
  // Slots fit exactly one TQVRParticle, so a derived class of another size goes to the global
  // heap. operator delete makes the same size test, and the two must stay in step, or heap memory
  // would be treated as a slot.
  if (ASize != sizeof(TQVRParticle))
    return ::operator new(ASize);
  return (ParticlePoolInUse ? *ParticlePoolInUse : SharedParticlePool()).Take();
}

void TQVRParticle::operator delete(void* AObject, size_t ASize)
{
  if (!AObject)
    return;
  if (ASize != sizeof(TQVRParticle))
    ::operator delete(AObject);
  else
    TQVRParticlePool::Give(AObject);
}

const TMetaClass& TQVRParticle::StaticClass()
{
  static const TMetaClass M("TQVRParticle", &TPersistentObject::StaticClass(), FactoryOf<TQVRParticle>());
  return M;
}

// The order of the fields is the archive format, and ReadFromFiler must follow it exactly.
// Position and velocity go out as raw bytes, so changing the layout of the vector type changes the
// format too. A new field needs a new version number.
void TQVRParticle::WriteToFiler(TVirtualWriter& AWriter) const
{
  AWriter.WriteInteger(0);
  AWriter.WriteInteger(ID);
  AWriter.Write(&Position, sizeof(Position));
  AWriter.Write(&Velocity, sizeof(Velocity));
  AWriter.WriteFloat(CreationTime);
}

void TQVRParticle::ReadFromFiler(TVirtualReader& AReader)
{
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  ID = AReader.ReadInteger();
  AReader.Read(&Position, sizeof(Position));
  AReader.Read(&Velocity, sizeof(Velocity));
  CreationTime = Double(AReader.ReadFloat());
  // Rotation speed and effect scale are not in the archive, so a particle that is read back gets
  // neutral values: no swirl and a scale of 1.
  RotationSpeed = 0;
  EffectScale = 1;
}

// ---- TQVRParticleList ----

const TMetaClass& TQVRParticleList::StaticClass()
{
  static const TMetaClass M("TQVRParticleList", &TPersistentObject::StaticClass(), FactoryOf<TQVRParticleList>());
  return M;
}

TQVRParticleList::TQVRParticleList()
{
  FItems.SetGrowthDelta(64);
}

TQVRParticleList::~TQVRParticleList()
{
  FItems.Clean();
}

// Sets the back pointer before the particle is stored. Like Pack and ReadFromFiler, it ends with
// Refresh, which has to follow a change to FItems.
void TQVRParticleList::AddItem(TQVRParticle* AParticle)
{
  AParticle->OwnerList = this;
  FItems.Add(AParticle);
  Refresh();
}

void TQVRParticleList::Pack()
{
  FItems.Pack();
  Refresh();
}

void TQVRParticleList::WriteToFiler(TVirtualWriter& AWriter) const
{
  AWriter.WriteInteger(0);
  FItems.WriteToFiler(AWriter);
}

void TQVRParticleList::ReadFromFiler(TVirtualReader& AReader)
{
  const Integer Version = AReader.ReadInteger();
  if (Version != 0)
    RaiseFilerException(Version);
  try {
    // The callback checks the class of each item as it arrives, since the other code casts list
    // items to TQVRParticle without a test. It also sets OwnerList, which the particle's own
    // archive does not hold.
    FItems.ReadFromFilerWithEvent(AReader, [this](TPersistentObject* AItem) {
      auto* Particle = dynamic_cast<TQVRParticle*>(AItem);
      if (!Particle)
        throw EFilerException("Broken ObjectList archive");
      Particle->OwnerList = this;
    });
  } catch (...) {
    // A read that fails halfway may already have changed FItems, so the refresh is due on this
    // path as well before the exception goes on.
    Refresh();
    throw;
  }
  Refresh();
}

// ---- TQVRParticleFXManager ----

const TMetaClass& TQVRParticleFXManager::StaticClass()
{
  using C = TQVRParticleFXManager;
  static const TMetaClass M(
      "TQVRParticleFXManager", &TQVRCadencedComponent::StaticClass(), FactoryOf<C>(),
      {ObjectProperty<C>("Renderer", &C::Renderer, &C::SetRenderer),
       StringProperty<C>("ManagerName", &C::ManagerName, &C::SetManagerName, String()),
       BooleanProperty<C>("ZTest", &C::ZTest, &C::SetZTest, true),
       BooleanProperty<C>("ZSort", &C::ZSort, &C::SetZSort, true)});
  return M;
}

// The pool is held by a plain pointer rather than a smart one because it may outlive the manager:
// Release in the destructor leaves it to its last particle.
TQVRParticleFXManager::TQVRParticleFXManager(TComponent* AOwner)
  : TQVRCadencedComponent(AOwner), FPool(new TQVRParticlePool), FParticles(std::make_unique<TQVRParticleList>())
{
  FParticles->Owner = this;
}

TQVRParticleFXManager::~TQVRParticleFXManager()
{
  // The effects' pointers are cleared directly. Going through SetManager would erase from FEffects
  // while this loop is walking it.
  for (TQVRParticleFXEffect* Effect : FEffects)
    Effect->FManager = nullptr;
  SetRenderer(nullptr);
  // The list goes before the pool is released, so the particles it frees return to a pool that
  // still exists. Particles held elsewhere keep the pool alive after Release.
  FParticles.reset();
  FPool->Release();
}

void TQVRParticleFXManager::ReportChange(TPersistent* ASender)
{
  (void)ASender;
  if (FRenderer)
    FRenderer->MarkStructureChanged();
}

// These throwing bodies keep the class concrete while a derived manager has to override them. The
// renderer calls InitializeRendering once for each manager, then BeginParticles, RenderParticle
// for each particle of a run and EndParticles, possibly for several runs, and at last
// FinalizeRendering. GetTextureTarget is asked before each BeginParticles; 0 means no texture
// target.
Cardinal TQVRParticleFXManager::GetTextureTarget() { ParticleAbstractError(); }
void TQVRParticleFXManager::InitializeRendering() { ParticleAbstractError(); }
void TQVRParticleFXManager::FinalizeRendering() { ParticleAbstractError(); }
void TQVRParticleFXManager::BeginParticles() { ParticleAbstractError(); }
void TQVRParticleFXManager::EndParticles() { ParticleAbstractError(); }
void TQVRParticleFXManager::RenderParticle(TQVRParticle*) { ParticleAbstractError(); }

// Directs the thread's allocations to this manager's pool just for the new expression, then puts
// the earlier pool back, also when it throws; otherwise later particles of the thread would land
// in the wrong pool. The particle has its ID and is in the list before OnCreateParticle runs, so
// the handler can rely on both.
TQVRParticle* TQVRParticleFXManager::CreateParticle()
{
  TQVRParticlePool* const Previous = ParticlePoolInUse;
  ParticlePoolInUse = FPool;
  TQVRParticle* Particle;
  try {
    Particle = new TQVRParticle();
  } catch (...) {
    ParticlePoolInUse = Previous;
    throw;
  }
  ParticlePoolInUse = Previous;
  Particle->ID = FNextID++;
  FParticles->AddItem(Particle);
  if (OnCreateParticle)
    OnCreateParticle(this, Particle);
  return Particle;
}

void TQVRParticleFXManager::SetRenderer(TQVRParticleFXRenderer* AValue)
{
  if (FRenderer == AValue)
    return;
  // The old renderer must drop this manager before FRenderer changes, and the new one learns of it
  // afterwards. This keeps the renderer's manager list and FRenderer in agreement, which
  // UnregisterAll depends on.
  if (FRenderer)
    FRenderer->UnregisterManager(this);
  FRenderer = AValue;
  if (FRenderer)
    FRenderer->RegisterManager(this);
}

void TQVRParticleFXManager::SetParticles(const TQVRParticleList* AValue)
{
  FParticles->Assign(AValue);
}

// Takes the renderer's blending as the state in force, as DrawGeometry set it up, and switches to
// the manager's own. A caller pairs it with RestoreBlendingMode, so that the next manager again
// starts from the renderer's mode. Without a renderer both do nothing.
void TQVRParticleFXManager::ApplyBlendingMode()
{
  if (FRenderer)
    ParticleSwitchBlending(FRenderer->BlendingMode(), FBlendingMode);
}

void TQVRParticleFXManager::RestoreBlendingMode()
{
  if (FRenderer)
    ParticleSwitchBlending(FBlendingMode, FRenderer->BlendingMode());
}

// ---- TQVRDynamicPFXManager ----

namespace {

// The swirl of a particle that has just moved: its velocity turned by its rotation speed over the
// step ADT about AAxis through ASource, and a second move by the turned velocity. Kept out of the
// step's loop, which most particles pass without it.
[[gnu::noinline]] void ParticleSwirl(TQVRParticle& AParticle, const TVector3f& ASource, const TVector3f& AAxis, Single ADT)
{
  TVector3f& Pos = AParticle.Position;
  TVector3f& V = AParticle.Velocity;
  // What turns is the point the velocity reaches in one time unit, taken relative to the source;
  // the new velocity leads from the position to the turned point. With the source at the origin,
  // position (1,0,0), velocity 0 and a turn that takes (1,0,0) to (0,1,0), the velocity becomes
  // (-1,1,0), and a step of 0.1 moves the particle to (0.9,0.1,0).
  const TVector3f Q = {Pos.X + V.X - ASource.X, Pos.Y + V.Y - ASource.Y, Pos.Z + V.Z - ASource.Z};
  TVector3f Turned;
  Vec3RotateAroundAxis(Q, AAxis, Turned, AParticle.RotationSpeed * ADT);
  V = {Turned.X + ASource.X - Pos.X, Turned.Y + ASource.Y - Pos.Y, Turned.Z + ASource.Z - Pos.Z};
  Pos = {Pos.X + V.X * ADT, Pos.Y + V.Y * ADT, Pos.Z + V.Z * ADT};
}

}  // namespace

const TMetaClass& TQVRDynamicPFXManager::StaticClass()
{
  using C = TQVRDynamicPFXManager;
  static const TMetaClass M("TQVRDynamicPFXManager", &TQVRParticleFXManager::StaticClass(), FactoryOf<C>(),
                            {ObjectProperty<C>("Acceleration", &C::Acceleration, &C::SetAcceleration),
                             FloatProperty<C>("Friction", &C::Friction, &C::SetFriction, 1.0L)});
  return M;
}

TQVRDynamicPFXManager::TQVRDynamicPFXManager(TComponent* AOwner)
  : TQVRParticleFXManager(AOwner),
    FAcceleration(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 0}, csVector))
{
}

TQVRDynamicPFXManager::~TQVRDynamicPFXManager() = default;

Single TQVRDynamicPFXManager::MaxParticleAge()
{
  ParticleAbstractError();
}

void TQVRDynamicPFXManager::SetAcceleration(const TQVRCoordinates* AValue)
{
  FAcceleration->Assign(AValue);
}

// Does one time step for all particles: expired ones are deleted, the others move by their old
// velocity, swirl if asked to, and only then take up acceleration and friction. With velocity 2,
// acceleration 1, a step of 0.5 and no friction, a particle moves by 1 and leaves with velocity
// 2.5.
void TQVRDynamicPFXManager::Advance(const TQVRProgressTimes& ATimes)
{
  const Double MaxAge = MaxParticleAge();
  const Single DT = Single(ATimes.DeltaTime);
  const TVector3f A = FAcceleration->GetAsAffineVector();
  // Friction is the factor by which velocity shrinks per time unit, so it is raised to the step
  // length. A friction of 0.5 gives 0.25 over a step of 2, the same as two steps of 1.
  const Single F = FFriction != 1 ? FloatPower(FFriction, DT) : 1;
  FCurrentTime = ATimes.NewTime;
  // The swirl turns about the line of sight through the source, so it needs the camera.
  const TQVRCamera* Camera = FRenderer && FRenderer->Scene() ? FRenderer->Scene()->CurrentCamera() : nullptr;
  TVector3f Axis{};
  if (Camera) {
    TQVRCamera* Eye = const_cast<TQVRCamera*>(Camera);
    const TVector4f C = Eye->GetWorldPosition();
    Axis = {C.X - FSourcePosition.X, C.Y - FSourcePosition.Y, C.Z - FSourcePosition.Z};
    Vec3NormalizeInPlace(Axis);
  }
  // Why the locals: the particles' stores could alias the times and the manager's fields.
  const Double NewTime = ATimes.NewTime;
  const TVector3f Source = FSourcePosition;
  const bool Swirls = Camera != nullptr;
  TQVRParticleList& List = *Particles();
  TPersistentObject** Slots = List.List();
  const Integer Count = List.ItemCount();
  bool Died = false;
  for (Integer I = 0; I < Count; ++I) {
    auto* P = static_cast<TQVRParticle*>(Slots[I]);
    if (NewTime - P->CreationTime >= MaxAge) {
      delete P;
      // The empty slot keeps the indexes and Count valid during the loop. Pack closes the gaps
      // once at the end, and it must, because this loop and the renderer use the slots without
      // testing for null.
      Slots[I] = nullptr;
      Died = true;
      continue;
    }
    // Why single values: the three-float vectors of the step would go through memory.
    Single PX = P->Position.X, PY = P->Position.Y, PZ = P->Position.Z;
    Single VX = P->Velocity.X, VY = P->Velocity.Y, VZ = P->Velocity.Z;
    PX = PX + VX * DT;
    PY = PY + VY * DT;
    PZ = PZ + VZ * DT;
    if (P->RotationSpeed != 0 && Swirls) {
      P->Position = {PX, PY, PZ};
      ParticleSwirl(*P, Source, Axis, DT);
      PX = P->Position.X;
      PY = P->Position.Y;
      PZ = P->Position.Z;
      VX = P->Velocity.X;
      VY = P->Velocity.Y;
      VZ = P->Velocity.Z;
    }
    // Why no test for friction: without it F is 1, and a product with 1 is the value itself.
    P->Position = {PX, PY, PZ};
    P->Velocity = {(VX + A.X * DT) * F, (VY + A.Y * DT) * F, (VZ + A.Z * DT) * F};
  }
  if (Died)
    List.Pack();
}

// ---- TQVRParticleFXEffect ----

const TQVRCollectionItemClass& TQVRParticleFXEffect::StaticClass()
{
  using C = TQVRParticleFXEffect;
  static const TQVRCollectionItemClass M("TQVRParticleFXEffect", &TQVRObjectPostEffect::StaticClass(), FactoryOf<C>(),
                                         {}, {ObjectProperty<C>("Manager", &C::Manager, &C::SetManager),
                                              FloatProperty<C>("EffectScale", &C::EffectScale, &C::SetEffectScale)});
  return M;
}

TQVRParticleFXEffect::TQVRParticleFXEffect(TQVRCollection* ACollection) : TQVRObjectPostEffect(ACollection) {}

TQVRParticleFXEffect::~TQVRParticleFXEffect()
{
  SetManager(nullptr);
}

// Keeps both sides of the link: the effect leaves the old manager's FEffects before it enters the
// new one's. The destructor passes nullptr, so no manager is left with a pointer to a dead effect.
void TQVRParticleFXEffect::SetManager(TQVRParticleFXManager* AValue)
{
  if (AValue == FManager)
    return;
  if (FManager)
    std::erase(FManager->FEffects, this);
  FManager = AValue;
  if (FManager)
    FManager->FEffects.push_back(this);
}

void TQVRParticleFXEffect::WriteToFiler(TWriter& AWriter) const
{
  AWriter.WriteInteger(Integer(1));
  AWriter.WriteString(FManager ? FManager->GetNamePath() : String());
  AWriter.WriteFloat(FEffectScale);
}

void TQVRParticleFXEffect::ReadFromFiler(TReader& AReader)
{
  const Integer Version = AReader.ReadInteger();
  if (Version >= 0) {
    SetManager(nullptr);
    AReader.ReadString();
  }
  // Version 0 archives end after the manager's name, so for them the effect scale keeps the value
  // it had.
  if (Version >= 1)
    FEffectScale = Single(AReader.ReadFloat());
}

// ---- TQVRParticleFXRenderer ----

const TMetaClass& TQVRParticleFXRenderer::StaticClass()
{
  using C = TQVRParticleFXRenderer;
  static const TMetaClass M(
      "TQVRParticleFXRenderer", &TQVRBaseSceneObject::StaticClass(), FactoryOf<C>(),
      {BooleanProperty<C>("ZWrite", &C::ZWrite, &C::SetZWrite, false),
       BooleanProperty<C>("ZTest", &C::ZTest, &C::SetZTest, true),
       BooleanProperty<C>("ZCull", &C::ZCull, &C::SetZCull, true),
       EnumProperty<C>("BlendingMode", {std::begin(BlendingModeNames), std::end(BlendingModeNames)}, &C::BlendingMode,
                       &C::SetBlendingMode, Int64(bmAdditive)),
       BooleanProperty<C>("Visible", &C::Visible, &C::SetVisible, true)});
  return M;
}

TQVRParticleFXRenderer::TQVRParticleFXRenderer(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  // The drawing depends on the camera and on particles that move between frames, and the
  // particles' places have nothing to do with this object's own, so neither a stored drawing nor a
  // visibility test of this object would fit.
  FObjectStyle.Include(osDirectDraw);
  FObjectStyle.Include(osNoVisibilityCulling);
}

TQVRParticleFXRenderer::~TQVRParticleFXRenderer()
{
  UnregisterAll();
}

// Called from the manager's SetRenderer, which also sets the manager's pointer; calling it alone
// would leave the two sides apart. The order of registration decides the drawing order within a
// depth region.
void TQVRParticleFXRenderer::RegisterManager(TQVRParticleFXManager* AManager)
{
  FManagers.push_back(AManager);
}

void TQVRParticleFXRenderer::UnregisterManager(TQVRParticleFXManager* AManager)
{
  const auto It = std::find(FManagers.begin(), FManagers.end(), AManager);
  if (It != FManagers.end())
    FManagers.erase(It);
}

void TQVRParticleFXRenderer::UnregisterAll()
{
  // SetRenderer(nullptr) calls back into UnregisterManager, which removes the entry, so the list
  // shrinks with each round. That holds only while each listed manager has this renderer as its
  // FRenderer.
  while (!FManagers.empty())
    FManagers.back()->SetRenderer(nullptr);
}

namespace {

constexpr Byte cNotDrawn = 0xFF;
// A region index is stored in one byte, and the mark for undrawn particles must not coincide with
// a real region.
static_assert(TQVRParticleFXRenderer::RegionCount < cNotDrawn);

}  // namespace

// A counting sort by distance along the view direction, in two passes. The first notes a region
// for each particle and counts them; the second puts the particles at their region's place in
// FEntries. Within a region the order stays that of managers and lists, with no finer sorting.
// Without a camera there are no entries and nothing is drawn.
void TQVRParticleFXRenderer::FillRegions(TQVRRenderContextInfo& ARci)
{
  FEntryCount = 0;
  const TQVRCamera* Camera = Scene() ? Scene()->CurrentCamera() : nullptr;
  if (!Camera)
    return;
  const Single Near = Camera->NearPlane(), Depth = Camera->DepthOfView();
  const Single MinDepth = Near + 1, MaxDepth = Near + Depth + 1;
  // Distances carry an added 1, and so do the limits and this offset. With a near plane of 1 and a
  // depth of 126, Scale is 1 and Offset 2.49999; a particle 11 units ahead has Distance 12 and
  // falls in region 9, from 9.50001.
  const Single Scale = 126 / Depth, Offset = 0.49999f / Scale + Near + 1;
  const TVector4f C = ARci.CameraPosition, D = ARci.CameraDirection;
  const bool Cull = FZCull;   // Why a local: the region stores below could alias the field
  size_t Collected = 0;
  for (TQVRParticleFXManager* Manager : FManagers)
    Collected += size_t(Manager->Particles()->ItemCount());
  if (FRegionOf.size() < Collected)
    FRegionOf.resize(Collected);
  // The count of each region, then where its first particle goes.
  Integer Start[RegionCount] = {};
  Byte* Region = FRegionOf.data();
  for (TQVRParticleFXManager* Manager : FManagers) {
    const bool Sorted = Manager->ZSort();
    TQVRParticleList& List = *Manager->Particles();
    TPersistentObject** Slots = List.List();
    const Integer Count = List.ItemCount();
    for (Integer I = 0; I < Count; ++I) {
      const auto* P = static_cast<const TQVRParticle*>(Slots[I]);
      Single Distance = (P->Position.X - C.X) * D.X + (P->Position.Y - C.Y) * D.Y + (P->Position.Z - C.Z) * D.Z + 1;
      // Without culling, particles before the near plane or behind the camera count as lying on it
      // and go to region 0. Particles beyond MaxDepth are still left out.
      if (!Cull && Distance < MinDepth)
        Distance = MinDepth;
      // Unsorted managers put all their particles in region 0, whatever their distance. That
      // region is drawn last, so they come after the farther regions of sorted managers.
      if (!Sorted)
        Distance = MinDepth;
      Byte Index = cNotDrawn;
      if (Distance >= MinDepth && Distance <= MaxDepth) {   // false also for a distance that is not a number
        Index = Byte(std::clamp(Integer((Distance - Offset) * Scale), 0, RegionCount - 1));
        ++Start[Index];
      }
      *Region++ = Index;
    }
  }
  // Turns counts into starting places: counts of 2, 0 and 3 become starts 0, 2 and 2, with 5
  // entries in total. The second pass then advances each start as it fills the region.
  for (Integer R = 0; R < RegionCount; ++R) {
    const Integer InRegion = Start[R];
    Start[R] = FEntryCount;
    FEntryCount += InRegion;
  }
  if (FEntries.size() < size_t(FEntryCount))
    FEntries.resize(size_t(FEntryCount));
  TRegionEntry* Entries = FEntries.data();
  // Starts again at the first noted region. The regions carry no particle reference, so this pass
  // must visit managers and slots in exactly the order of the first.
  Region = FRegionOf.data();
  for (TQVRParticleFXManager* Manager : FManagers) {
    TQVRParticleList& List = *Manager->Particles();
    TPersistentObject** Slots = List.List();
    const Integer Count = List.ItemCount();
    for (Integer I = 0; I < Count; ++I) {
      const Byte Index = *Region++;
      if (Index != cNotDrawn)
        Entries[Start[Index]++] = {static_cast<TQVRParticle*>(Slots[I]), Manager};
    }
  }
}

// Runs from the last entry to the first, hence from the farthest region to the nearest, as
// blending needs. Neighbouring entries of one manager share a Begin and End pair, and the texture
// target changes only between such pairs. The last target stays enabled here; the attribute pop in
// DrawGeometry undoes it.
void TQVRParticleFXRenderer::DrawRegions()
{
  TQVRParticleFXManager* Current = nullptr;
  Cardinal Target = 0;
  for (Integer I = FEntryCount - 1; I >= 0; --I) {
    const TRegionEntry& Entry = FEntries[size_t(I)];
    TQVRParticleFXManager* Manager = Entry.Manager;
    if (Manager != Current) {
      if (Current)
        Current->EndParticles();
      Current = Manager;
      const Cardinal Wanted = Manager->GetTextureTarget();
      if (Wanted != Target) {
        if (Target)
          glDisable(Target);
        if (Wanted)
          glEnable(Wanted);
        Target = Wanted;
      }
      Manager->BeginParticles();
    }
    Current->RenderParticle(Entry.Particle);
  }
  if (Current)
    Current->EndParticles();
}

void TQVRParticleFXRenderer::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials)
    return;
  FCurrentRenderInfo = &ARci;
  FillRegions(ARci);
  TQVRSceneBuffer* Buffer = Scene() ? Scene()->CurrentBuffer() : ARci.Buffer;
  glPushMatrix();
  // Particle positions are not relative to this object, so the buffer's matrix replaces the
  // object's own transformation for the drawing.
  if (Buffer)
    glLoadMatrixf(&Buffer->ModelViewMatrix()[0].X);
  glPushAttrib(0xFFFFF);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  if (ParticleBlendFunction(FBlendingMode))
    glEnable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
  GLboolean DepthWrite = GL_TRUE;
  // With depth writing off, particles are still tested against the scene drawn before them but do
  // not hide one another.
  if (!FZWrite) {
    glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthWrite);
    glDepthMask(GL_FALSE);
  }
  if (!FZTest)
    glDisable(GL_DEPTH_TEST);
  const auto Restore = [&] {
    if (!FZWrite)
      glDepthMask(DepthWrite);
    glDepthFunc(GL_LESS);
    glPopAttrib();
    glPopMatrix();
    // Why: the attributes popped the texture bindings behind the state cache.
    if (ARci.GLStates)
      ARci.GLStates->ForgetTextureBindings();
    // The entries are plain pointers to particles that the next Advance may delete, so they count
    // as valid only during this drawing.
    FEntryCount = 0;
    FCurrentRenderInfo = nullptr;
  };
  // Counts the managers whose InitializeRendering succeeded, so a failure finalizes just those. If
  // DrawRegions fails, the count covers all of them.
  size_t Initialized = 0;
  try {
    for (; Initialized < FManagers.size(); ++Initialized)
      FManagers[Initialized]->InitializeRendering();
    DrawRegions();
  } catch (...) {
    for (size_t I = 0; I < Initialized; ++I)
      try {
        // A second exception from finalizing is dropped, so that the remaining managers get their
        // turn and the caller sees the first error.
        FManagers[I]->FinalizeRendering();
      } catch (...) {
      }
    Restore();
    throw;
  }
  try {
    for (TQVRParticleFXManager* Manager : FManagers)
      Manager->FinalizeRendering();
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
}
