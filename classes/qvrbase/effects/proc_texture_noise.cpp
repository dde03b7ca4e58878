// proc_texture_noise.cpp - the procedural noise image, its generation and its editor.
#include "qvrbase/effects/proc_texture_noise.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include "qvrbase/core/platform_routines.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

// The fixed permutation of 0..255: its first sixteen entries as the picture's reference has them,
// the rest a fixed shuffle of the remaining values.
const std::array<Byte, 256>& Permutation()
{
  // The lambda runs once, on the first call, and its result depends on nothing outside, so the
  // table is the same in every run. Pictures therefore differ only through FGradients and the
  // settings.
  static const std::array<Byte, 256> P = [] {
    std::array<Byte, 256> R{};
    const Byte Head[16] = {225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70, 213, 69, 158, 33, 252};
    std::array<bool, 256> Used{};
    for (int I = 0; I < 16; ++I) {
      R[size_t(I)] = Head[I];
      Used[Head[I]] = true;
    }
    // Collects the 240 values that Head doesn't use, so that each of 0..255 ends up in the table
    // exactly once.
    std::vector<Byte> Rest;
    for (int V = 0; V < 256; ++V)
      if (!Used[size_t(V)])
        Rest.push_back(Byte(V));
    // A Fisher-Yates shuffle with its own fixed seed: it leaves RandSeed alone. The unsigned
    // product wraps by design, and the shift drops the low bits, which repeat after short periods
    // in such a generator.
    Cardinal Seed = 20061;
    for (size_t I = Rest.size(); I > 1; --I) {
      Seed = Seed * 1103515245u + 12345u;
      std::swap(Rest[I - 1], Rest[(Seed >> 8) % I]);
    }
    std::copy(Rest.begin(), Rest.end(), R.begin() + 16);
    return R;
  }();
  return P;
}

// A local static behind a function exists as soon as anyone asks for it, even during static
// initialisation.
std::optional<LongInt>& PinnedClockSeed()
{
  static std::optional<LongInt> Seed;
  return Seed;
}

// The order is the rule: a pinned seed wins over the environment's, and the clock is read only
// when neither is set.
LongInt ClockSeed()
{
  if (PinnedClockSeed())
    return *PinnedClockSeed();
  if (const std::optional<LongInt> Named = RandomEnvironmentSeed())
    return *Named;
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  // Going through Cardinal keeps the low bits of the nanosecond count, the part that differs
  // between two close calls.
  return LongInt(Cardinal(Int64(T.tv_sec) * 1000000000 + T.tv_nsec));
}

// Maps 0..1 onto 0..1 with a flat slope at both ends, so that neighbouring noise cells meet
// without a crease: 0.25 gives 0.0625 * 2.5 = 0.15625.
Single SCurve(Single T) { return T * T * (3 - 2 * T); }
Single Lerp(Single T, Single A, Single B) { return A + T * (B - A); }

TQVRProcTextureNoiseTIE& NoiseEditor()
{
  static TQVRProcTextureNoiseTIE Editor;
  return Editor;
}

// Two flags, because the editor can be taken away and registered again while the class stays
// registered. Both are constant-initialised, so they are valid when the initialiser of
// ProcTextureNoiseRegistered runs.
bool NoiseEditorRegistered = false;
bool NoiseClassRegistered = false;

// The unit's shutdown: made after the editor and the editor list it is in, so it goes before them.
struct TProcTextureNoiseUnit
{
  ~TProcTextureNoiseUnit() { UnregisterProcTextureNoiseEditor(); }
};

// Registers the class and editor during static initialisation, without a call from the program.
const bool ProcTextureNoiseRegistered = (RegisterProcTextureNoise(), true);

}  // namespace

void RegisterProcTextureNoise()
{
  if (!NoiseClassRegistered) {
    NoiseClassRegistered = true;
    RegisterTextureImageClass(&TQVRProcTextureNoise::StaticClass());
  }
  if (NoiseEditorRegistered)
    return;
  NoiseEditorRegistered = true;
  RegisterTextureImageEditor(&TQVRProcTextureNoise::StaticClass(), &NoiseEditor());
  static const TProcTextureNoiseUnit Unit;
  (void)Unit;
}

void UnregisterProcTextureNoiseEditor()
{
  // Makes a second call harmless, such as the one from Unit's destructor after the editor was
  // already taken away.
  if (!NoiseEditorRegistered)
    return;
  NoiseEditorRegistered = false;
  UnregisterTextureImageEditor(&NoiseEditor());
}

// ---- TQVRProcTextureNoise ----

const TMetaClass& TQVRProcTextureNoise::StaticClass()
{
  using C = TQVRProcTextureNoise;
  static const TMetaClass M("TQVRProcTextureNoise", &TQVRTextureImage::StaticClass(), FactoryOf<C>(),
                            {IntegerProperty<C>("Width", &C::Width, &C::SetWidth, 128),
                             IntegerProperty<C>("Height", &C::Height, &C::SetHeight, 128),
                             IntegerProperty<C>("MinCut", &C::MinCut, &C::SetMinCut, 0),
                             FloatProperty<C>("NoiseSharpness", &C::NoiseSharpness, &C::SetNoiseSharpness),
                             BooleanProperty<C>("Seamless", &C::Seamless, &C::SetSeamless, false)});
  return M;
}

TQVRProcTextureNoise::TQVRProcTextureNoise(TPersistent* AOwner) : TQVRTextureImage(AOwner)
{
  (void)ProcTextureNoiseRegistered;
  // The clock only seeds the draw of the real seed, a number from 0 to 9999; the gradients follow
  // from that number alone.
  RandSeed = ClockSeed();
  RandSeed = RandomInteger(10000);
  for (TVector3f& G : FGradients) {
    // Z uniform in -1..1 and a uniform angle spread the unit vectors evenly over the sphere; Z =
    // 0.6 leaves a circle of radius 0.8 for X and Y. Z must be drawn before A, or the same seed
    // gives another picture.
    const Single Z = 1 - 2 * Single(RandomFloat());
    const Single A = 2 * std::numbers::pi_v<Single> * Single(RandomFloat());
    const Single R = std::sqrt(std::max(0.0f, 1 - Z * Z));
    G = {std::cos(A) * R, std::sin(A) * R, Z};
  }
}

TQVRProcTextureNoise::~TQVRProcTextureNoise() = default;

void TQVRProcTextureNoise::PinClockSeed(std::optional<LongInt> ASeed) { PinnedClockSeed() = ASeed; }

void TQVRProcTextureNoise::Assign(const TPersistent* ASource)
{
  // Writes the fields directly, so that one invalidation serves for all of them. FGradients stays,
  // so the target keeps its own noise pattern.
  if (const auto* S = dynamic_cast<const TQVRProcTextureNoise*>(ASource)) {
    FWidth = S->FWidth;
    FHeight = S->FHeight;
    FMinCut = S->FMinCut;
    FNoiseSharpness = S->FNoiseSharpness;
    Invalidate();
    return;
  }
  TQVRTextureImage::Assign(ASource);
}

void TQVRProcTextureNoise::Invalidate()
{
  // The old bitmap goes before the base class flags the change, so a GetPixels that follows
  // generates anew. Pointers handed out by GetPixels are dead from here on.
  FBitmap.reset();
  TQVRTextureImage::Invalidate();
}

void TQVRProcTextureNoise::SetWidth(Integer AValue)
{
  // Clamped before the comparison, so that 0 on an image of width 1 doesn't throw the bitmap away.
  AValue = std::max(AValue, 1);
  if (AValue != FWidth) {
    FWidth = AValue;
    Invalidate();
  }
}

void TQVRProcTextureNoise::SetHeight(Integer AValue)
{
  AValue = std::max(AValue, 1);
  if (AValue != FHeight) {
    FHeight = AValue;
    Invalidate();
  }
}

void TQVRProcTextureNoise::SetMinCut(Byte AValue)
{
  if (AValue != FMinCut) {
    FMinCut = AValue;
    Invalidate();
  }
}

void TQVRProcTextureNoise::SetNoiseSharpness(Single AValue)
{
  AValue = std::min(AValue, 1.0f);
  if (AValue != FNoiseSharpness) {
    FNoiseSharpness = AValue;
    Invalidate();
  }
}

void TQVRProcTextureNoise::SetSeamless(bool AValue)
{
  if (AValue != FSeamless) {
    FSeamless = AValue;
    Invalidate();
  }
}

Single TQVRProcTextureNoise::Noise(Single AX, Single AY, Single AZ) const
{
  const std::array<Byte, 256>& P = Permutation();
  // Floor rather than truncation, because TileableNoise passes negative coordinates: -0.25 lies in
  // cell -1 at fraction 0.75.
  const Single FlX = std::floor(AX), FlY = std::floor(AY), FlZ = std::floor(AZ);
  const Integer IX = Integer(FlX), IY = Integer(FlY), IZ = Integer(FlZ);
  // This FZ is the fraction inside the cell and hides the member of the same name.
  const Single FX = AX - FlX, FY = AY - FlY, FZ = AZ - FlZ;
  // Hashes the corner's cell numbers through three chained lookups to one gradient and takes its
  // dot product with the offset from that corner. The mask repeats the lattice every 256 cells and
  // also handles negatives: -1 becomes 255.
  const auto Corner = [&](Integer DI, Integer DJ, Integer DK) {
    const Integer K = P[size_t((IZ + DK) & 255)];
    const Integer J = P[size_t((IY + DJ + K) & 255)];
    const TVector3f& G = FGradients[P[size_t((IX + DI + J) & 255)]];
    return G.X * (FX - DI) + G.Y * (FY - DJ) + G.Z * (FZ - DK);
  };
  const Single SX = SCurve(FX), SY = SCurve(FY), SZ = SCurve(FZ);
  const auto Plane = [&](Integer DK) {
    return Lerp(SY, Lerp(SX, Corner(0, 0, DK), Corner(1, 0, DK)), Lerp(SX, Corner(0, 1, DK), Corner(1, 1, DK)));
  };
  return Lerp(SZ, Plane(0), Plane(1));
}

Single TQVRProcTextureNoise::TileableNoise(Single AScale, Integer AColumn, Integer ARow) const
{
  // The four weights add up to W * H. Column 0 uses only samples at C = 0, and column W, the next
  // tile's first, would use only those at C - W = 0: the same points, hence no seam. Rows work
  // alike.
  const Single W = Single(FWidth), H = Single(FHeight), C = Single(AColumn), R = Single(ARow);
  const auto N = [&](Single AU, Single AV) { return Noise(AU / AScale, AV / AScale, FZ); };
  return ((W - C) * (H - R) * N(C, R) + C * (H - R) * N(C - W, R) + C * R * N(C - W, R - H) +
          (W - C) * R * N(C, R - H)) / (W * H);
}

void TQVRProcTextureNoise::Generate(TQVRBitmap32& ABitmap) const
{
  // The smaller of both sizes, so that a bitmap smaller than the image isn't written past its end.
  const Integer Columns = std::min(FWidth, ABitmap.Width()), Rows = std::min(FHeight, ABitmap.Height());
  const Single Sharpness = std::clamp(FNoiseSharpness, 0.0f, 1.0f);
  for (Integer Row = 0; Row < Rows; ++Row) {
    Byte* Line = ABitmap.ScanLine(Row);
    for (Integer Column = 0; Column < Columns; ++Column) {
      const auto At = [&](Single AScale) {
        return FSeamless ? TileableNoise(AScale, Column, Row) : Noise(Single(Column) / AScale, Single(Row) / AScale, FZ);
      };
      // The coarsest scale, 16, counts fully and each finer one half as much as the one before.
      const Single N = At(8) / 2 + At(16) + At(4) / 4 + At(2) / 8;
      // Moves -1..1 to 0..255 and keeps the low eight bits: N = 0 gives 128, N = -0.5 gives 64.
      Integer V = Integer(std::lround((N + 1) * 255 / 2)) & 0xFF;
      // At the cut the result is 0 and it rises towards 255 above it. With MinCut 100 and
      // sharpness 0.99, V = 150 gives 255 - round(0.605 * 255) = 101. Sharpness 0 makes a hard
      // step to 255; MinCut 0 skips the curve.
      if (FMinCut != 0) {
        const Integer D = V - FMinCut;
        V = D < 0 ? 0 : std::clamp(255 - Integer(std::lround(std::pow(Sharpness, Single(D)) * 255)), 0, 255);
      }
      std::fill_n(Line + size_t(Column) * 4, 4, Byte(V));
    }
  }
}

TQVRBitmap32* TQVRProcTextureNoise::GetPixels(Cardinal)
{
  // Generated on first demand and kept until Invalidate or ReleasePixels; the caller gets a
  // pointer it must not free.
  if (!FBitmap) {
    FBitmap = std::make_unique<TQVRBitmap32>();
    FBitmap->SetWidth(FWidth);
    FBitmap->SetHeight(FHeight);
    Generate(*FBitmap);
  }
  return FBitmap.get();
}

// ---- TQVRProcTextureNoiseTIE ----

bool TQVRProcTextureNoiseTIE::Edit(TQVRTextureImage* AImage)
{
  auto* Image = dynamic_cast<TQVRProcTextureNoise*>(AImage);
  if (!Image)
    return false;
  const String Caption = Image->GetFriendlyName();
  const String Size = InputText(Caption, "Enter size", Format("%d x %d", Image->Width(), Image->Height()));
  const size_t X = Size.find('x');
  if (X == String::npos) {
    ShowInformation("Invalid size");
    return false;
  }
  // "64 x 32" splits into 64 and 32. A part that isn't a number becomes 256, and the setters raise
  // anything below 1 to 1.
  Image->SetWidth(StrToIntDef(Trim(std::string_view(Size).substr(0, X)), 256));
  Image->SetHeight(StrToIntDef(Trim(std::string_view(Size).substr(X + 1)), 256));
  const String Cut = InputText(Caption, "Minimum Cut", IntToStr(Image->MinCut()));
  Image->SetMinCut(Byte(std::clamp(StrToIntDef(Trim(Cut), 0), 0, 255)));
  const String Sharpness = InputText(Caption, "Noise Sharpness", FloatToStrF(Image->NoiseSharpness(), ffGeneral, 7, 0));
  Image->StoreNoiseSharpness(Single(StrToFloatDef(Trim(Sharpness), 0.9)));
  const String Seamless = InputText(Caption, "Generate Seamless Texture (0,1)", Image->Seamless() ? "1" : "0");
  // Any answer but exactly "0" turns it on, an empty one too.
  Image->SetSeamless(Seamless != "0");
  // StoreNoiseSharpness doesn't invalidate, so without this a change of sharpness alone would
  // leave the old picture.
  Image->Invalidate();
  return true;
}
