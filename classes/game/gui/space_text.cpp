// space_text.cpp - space text, its font manager and the display lists of its glyphs.
#include "game/gui/space_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>

#include "platform/system_fonts.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// Draws lines of text in the scene through OpenGL display lists, as bitmap glyphs when the entry's
// rounded height is positive and as tessellated outline meshes otherwise. A shared manager keeps
// reference-counted font entries, so text objects with equal font settings use the same lists and
// metrics. Rendering first lets the text object fetch its entry, then walks its character codes
// line by line and calls one list per glyph. Code ranges that end at 255 or below are compiled as
// one block when fetched, and higher ranges one character at a time when first drawn. Measuring
// and wrapping take glyph advances from the same entry, so they give no widths until a render has
// fetched one.
constexpr char16_t cSpaceTextCR = u'\r';
constexpr char16_t cSpaceTextLF = u'\n';
// The pixels of an empty bitmap. Why never nullptr: Mesa compiles a bitmap without pixels into a
// list that does not move the raster position.
constexpr Byte cSpaceTextNoPixels = 0;

// Moves the raster position by whole or fractional pixels.
void SpaceTextMoveRaster(GLfloat ADX, GLfloat ADY) { glBitmap(0, 0, 0, 0, ADX, ADY, &cSpaceTextNoPixels); }

// GLU's combine callback that also receives the polygon data.
constexpr GLenum cSpaceTextTessCombineData = 100111;

// The character a code of an entry stands for: a code-page byte or a UTF-16 unit; 0 for none.
char32_t SpaceTextCharOf(const TFontEntry& AEntry, Integer ACode)
{
  // A UTF-16 unit is passed on as it is, so each half of a surrogate pair is looked up separately.
  // Code 0 counts as no character.
  if (AEntry.Unicode)
    return char32_t(ACode);
  const WideChar C = AnsiCharToWide(AnsiChar(Byte(ACode)));
  // 0xFFFF counts as no character for the byte. The 0 returned for it makes BuildGlyph and
  // ReadMetrics leave that code without a glyph and with zero metrics.
  return C == 0xFFFF ? 0 : char32_t(C);
}

// Triangles of the GLU tessellator straight into the list being compiled.
struct TSpaceTextTessellation
{
  std::deque<std::array<GLdouble, 3>> Vertices;   // stable addresses for GLU

  static void Begin(GLenum AMode) { glBegin(AMode); }
  static void Vertex(void* AData) { glVertex3dv(static_cast<const GLdouble*>(AData)); }
  static void End() { glEnd(); }
  static void Error(GLenum) {}
  // GLU calls this where contours cross and a new vertex is needed. The vertex goes into the same
  // deque as the outline points, so its address holds until the polygon is finished. The
  // neighbours and weights are ignored because a vertex carries nothing but its position.
  static void Combine(GLdouble ACoords[3], void*[4], GLfloat[4], void** AOut, void* AUser)
  {
    auto& Self = *static_cast<TSpaceTextTessellation*>(AUser);
    Self.Vertices.push_back({ACoords[0], ACoords[1], ACoords[2]});
    *AOut = Self.Vertices.back().data();
  }

  // One face of the outline at depth AZ, facing +z (AFront) or -z.
  void Face(const TSystemGlyphOutline& AOutline, GLdouble AZ, bool AFront)
  {
    GLUtesselator* Tess = gluNewTess();
    if (!Tess)
      return;
    // GLU takes every callback as a plain function pointer without parameters, hence the casts.
    // The functions must be static, as GLU passes no object to them.
    gluTessCallback(Tess, GLU_TESS_BEGIN, reinterpret_cast<void (*)()>(&Begin));
    gluTessCallback(Tess, GLU_TESS_VERTEX, reinterpret_cast<void (*)()>(&Vertex));
    gluTessCallback(Tess, GLU_TESS_END, reinterpret_cast<void (*)()>(&End));
    gluTessCallback(Tess, GLU_TESS_ERROR, reinterpret_cast<void (*)()>(&Error));
    // This variant also receives the pointer given to gluTessBeginPolygon, which is how the static
    // Combine reaches the Vertices of this object.
    gluTessCallback(Tess, cSpaceTextTessCombineData, reinterpret_cast<void (*)()>(&Combine));
    // With the nonzero rule, overlapping contours of the same direction stay filled, where the odd
    // rule would cut a hole into the overlap. A hole needs a contour running the other way.
    gluTessProperty(Tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    // GLU orients its triangles counter-clockwise around this normal, so the back face gets the
    // opposite winding from the same contours. Giving the normal also spares GLU from estimating a
    // plane.
    gluTessNormal(Tess, 0, 0, AFront ? 1 : -1);
    glNormal3f(0, 0, AFront ? 1.0f : -1.0f);
    gluTessBeginPolygon(Tess, this);
    for (const auto& Contour : AOutline.Contours) {
      gluTessBeginContour(Tess);
      for (const TSystemOutlinePoint& P : Contour) {
        Vertices.push_back({P.X, P.Y, AZ});
        // The same address serves as the coordinates and as the data handed back to Vertex. GLU
        // may keep it until gluTessEndPolygon, so the point must not move or die before then.
        gluTessVertex(Tess, Vertices.back().data(), Vertices.back().data());
      }
      gluTessEndContour(Tess);
    }
    gluTessEndPolygon(Tess);
    gluDeleteTess(Tess);
  }
};

// The walls between the front face at z 0 and the back face at z -AExtrusion.
void SpaceTextSides(const TSystemGlyphOutline& AOutline, Single AExtrusion)
{
  glBegin(GL_QUADS);
  for (const auto& Contour : AOutline.Contours)
    for (size_t I = 0; I < Contour.size(); ++I) {
      const TSystemOutlinePoint& A = Contour[I];
      // The modulo closes the contour: with 4 points, point 3 is joined to point 0.
      const TSystemOutlinePoint& B = Contour[(I + 1) % Contour.size()];
      const Double DX = B.X - A.X, DY = B.Y - A.Y, L = std::hypot(DX, DY);
      // The normal is the edge turned to the right of its direction: from (0, 0) to (2, 0) L is 2
      // and the normal is (0, -1). Repeated points give L 0, where the division is skipped and the
      // previous normal stays current.
      if (L > 0)
        glNormal3f(Single(DY / L), Single(-DX / L), 0);
      glVertex3f(Single(A.X), Single(A.Y), 0);
      glVertex3f(Single(A.X), Single(A.Y), -AExtrusion);
      glVertex3f(Single(B.X), Single(B.Y), -AExtrusion);
      glVertex3f(Single(B.X), Single(B.Y), 0);
    }
  glEnd();
}

// The holder is created on first use, so it does not depend on the order in which static objects
// of different source files are initialised. It stays empty until GetFontManager fills it.
std::unique_ptr<TFontManager>& FontManagerHolder()
{
  static std::unique_ptr<TFontManager> Manager;
  return Manager;
}

// Tells WrapCodes where a word ends. Separators belong to no word, so a line can be broken before
// one of them or before the word that follows.
bool IsSpaceTextSeparator(char16_t C)
{
  static constexpr std::u16string_view Separators = u"\t .,:;<>?/\\|+-*~`'\"{}[]()!@#$%^&";
  return Separators.find(C) != std::u16string_view::npos;
}

}  // namespace

Byte SystemFontStyleBits(const TFontStyles& AStyle)
{
  Byte Result = 0;
  if (AStyle.Contains(fsBold)) Result |= sfsBold;
  if (AStyle.Contains(fsItalic)) Result |= sfsItalic;
  if (AStyle.Contains(fsUnderline)) Result |= sfsUnderline;
  if (AStyle.Contains(fsStrikeOut)) Result |= sfsStrikeOut;
  return Result;
}

// TQVRTextAdjust ---------------------------------------------------------------------------------

const TMetaClass& TQVRTextAdjust::StaticClass()
{
  using T = TQVRTextAdjust;
  static const TMetaClass M("TQVRTextAdjust", &TPersistent::StaticClass(), FactoryOf<T>(),
                            {EnumProperty<T>("Horz", {"haLeft", "haCenter", "haRight"}, &T::Horz, &T::SetHorz, haLeft),
                             EnumProperty<T>("Vert", {"vaTop", "vaCenter", "vaBottom"}, &T::Vert, &T::SetVert, vaTop)});
  return M;
}

// Both fields are taken over before OnChange runs, so the listener is called once and sees the
// final pair. It is called even when nothing differs, unlike in the setters.
void TQVRTextAdjust::Assign(const TPersistent* ASource)
{
  if (auto* Source = dynamic_cast<const TQVRTextAdjust*>(ASource)) {
    FHorz = Source->FHorz;
    FVert = Source->FVert;
    if (OnChange)
      OnChange(this);
    return;
  }
  TPersistent::Assign(ASource);
}

void TQVRTextAdjust::SetHorz(TQVRTextHorzAdjust AValue)
{
  if (AValue == FHorz)
    return;
  FHorz = AValue;
  if (OnChange)
    OnChange(this);
}

void TQVRTextAdjust::SetVert(TQVRTextVertAdjust AValue)
{
  if (AValue == FVert)
    return;
  FVert = AValue;
  if (OnChange)
    OnChange(this);
}

// TFontEntry -------------------------------------------------------------------------------------

TFontEntry::TFontEntry() = default;
TFontEntry::~TFontEntry() = default;

// A block entry can outlive its lists. Name 0 means they are gone, upon which FetchEntry asks for
// the entry again and GetFont recompiles it.
bool TFontEntry::HasBlockLists() const { return BlockHandle && BlockHandle->Name() != 0; }

// TFontManager -----------------------------------------------------------------------------------

TFontManager::~TFontManager()
{
  // Each entry leaves the list before its users are told, so the list holds no dying entry during
  // the calls. The users clear their pointers and will not try to release the entry later.
  while (!FEntries.empty()) {
    std::unique_ptr<TFontEntry> Entry = std::move(FEntries.back());
    FEntries.pop_back();
    for (TQVRSpaceText* User : Entry->Users)
      User->FontEntryReleased();
  }
}

// Returns a matching entry or makes a new one, and adds one reference per successful call, which
// the caller gives back with ReleaseFont. A range that is reversed after clamping gives null. An
// exception leaves no reference behind.
TFontEntry* TFontManager::GetFont(const TFontName& AFace, Integer AHeight, TQVRSpaceText* AText, Integer ALast,
                                  Integer AFirst, Single ADeviation, Single AExtrusion, const TFontStyles& AStyle,
                                  bool AUnicode)
{
  const Integer First = std::clamp(AFirst, 0, cMaxSpaceTextCode);
  const Integer Last = std::clamp(ALast, 0, cMaxSpaceTextCode);
  if (Last < First)
    return nullptr;
  // A range within 0 to 255 is small enough to compile at once: 32 to 127 takes 96 consecutive
  // lists. Anything higher gets separate handles, filled on demand.
  const bool Block = Last <= 255;
  // An entry is shared only when everything that shapes its glyphs is equal, floats included. The
  // Unicode flag decides how codes up to 255 are read, so it is compared for blocks. In this file
  // only the Unicode range can reach beyond 255.
  for (const auto& E : FEntries)
    if (SameText(E->FaceName, AFace) && E->Style == AStyle && E->Extrusion == AExtrusion && E->Deviation == ADeviation &&
        E->First == First && E->Last == Last && E->Height == AHeight && (!Block || E->Unicode == AUnicode)) {
      ++E->RefCount;
      // A text object is listed once however many references it takes, so it is told once when the
      // entry goes.
      if (AText && std::find(E->Users.begin(), E->Users.end(), AText) == E->Users.end())
        E->Users.push_back(AText);
      if (!E->IsBlock() || E->HasBlockLists())
        return E.get();
      try {
        // The entry exists but its lists are gone, so they are compiled again in place. On failure
        // the reference taken above is given back, which may also remove the entry.
        BuildBlock(E.get());
      } catch (...) {
        ReleaseFont(E.get(), AText);
        throw;
      }
      return E.get();
    }
  auto Entry = std::make_unique<TFontEntry>();
  Entry->FaceName = AFace;
  Entry->Style = AStyle;
  Entry->Extrusion = AExtrusion;
  Entry->Deviation = ADeviation;
  Entry->Height = AHeight;
  Entry->First = First;
  Entry->Last = Last;
  Entry->Unicode = AUnicode;
  Entry->RefCount = 1;
  if (AText)
    Entry->Users.push_back(AText);
  const Integer N = Last - First + 1;
  // One record per code, indexed by code minus First, in step with the lists or character handles.
  Entry->Metrics.resize(size_t(N));
  if (Block) {
    Entry->BlockHandle = std::make_unique<TQVRVirtualHandle>();
    // The count is captured by value because the callbacks run later, and glDeleteLists must free
    // exactly as many lists as glGenLists reserved in a row.
    Entry->BlockHandle->OnAllocate = [N](TQVRVirtualHandle&, Cardinal& AName) { AName = glGenLists(N); };
    Entry->BlockHandle->OnFree = [N](TQVRVirtualHandle&, Cardinal& AName) { glDeleteLists(AName, N); };
  } else
    Entry->CharHandles.resize(size_t(N));
  // The raw pointer stays valid when FEntries grows, since the vector moves only the owning
  // pointers and not the entries.
  TFontEntry* Result = Entry.get();
  FEntries.push_back(std::move(Entry));
  if (Block)
    try {
      BuildBlock(Result);
    } catch (...) {
      // The new entry is still the last one. Its user needs no notice, because the pointer has not
      // been returned yet.
      FEntries.pop_back();
      throw;
    }
  return Result;
}

// Gives back one reference. The given text object is detached at once, even if others keep the
// entry alive: it leaves the user list and loses its pointer through FontEntryReleased.
void TFontManager::ReleaseFont(TFontEntry* AEntry, TQVRSpaceText* AText)
{
  if (!AEntry)
    return;
  --AEntry->RefCount;
  if (AText) {
    std::erase(AEntry->Users, AText);
    AText->FontEntryReleased();
  }
  if (AEntry->RefCount > 0)
    return;
  const auto It = std::find_if(FEntries.begin(), FEntries.end(), [&](const auto& E) { return E.get() == AEntry; });
  if (It == FEntries.end())
    return;
  // The entry leaves the list first but lives to the end of the method, so its lists are freed and
  // the remaining users are told while the object still exists.
  std::unique_ptr<TFontEntry> Entry = std::move(*It);
  FEntries.erase(It);
  Entry->BlockHandle.reset();
  Entry->CharHandles.clear();
  Entry->Metrics.clear();
  for (TQVRSpaceText* User : Entry->Users)
    User->FontEntryReleased();
}

// The system font is opened on first need and kept with the entry. A Height of 24 asks for size
// -24, while 0 or a negative Height asks for -64. A font that cannot be opened surfaces as a
// general Exception.
TSystemFont& TFontManager::FontOf(TFontEntry* AEntry)
{
  if (!AEntry->Font) {
    try {
      // Outlines are read unscaled; the pixel size then only picks the hinting, which they skip.
      AEntry->Font = TSystemFont::Create(AEntry->FaceName, SystemFontStyleBits(AEntry->Style),
                                         AEntry->Height > 0 ? -AEntry->Height : -64);
    } catch (const ESystemFont&) {
      throw Exception("FontManager: font creation failed");
    }
  }
  return *AEntry->Font;
}

void TFontManager::BuildBlock(TFontEntry* AEntry)
{
  // Opening the font first means that a missing font throws before any list names are reserved.
  FontOf(AEntry);
  AEntry->BlockHandle->AllocateName();
  const Cardinal Base = AEntry->BlockHandle->Name();
  if (Base == 0)
    throw Exception("FontManager: no more display lists available");
  // A code's list is the base plus its distance from First: with First 32, code 65 gets Base + 33.
  // DrawGeometry relies on the same sum.
  for (Integer Code = AEntry->First; Code <= AEntry->Last; ++Code)
    BuildGlyph(AEntry, Base + Cardinal(Code - AEntry->First), Code);
}

// Compiles one list and records the glyph's metrics. A code without a glyph still gets a valid,
// empty list and returns false: a block keeps that list so its numbering has no gaps, while
// BuildChars gives the name back.
bool TFontManager::BuildGlyph(TFontEntry* AEntry, Cardinal AList, Integer ACode)
{
  TSystemFont& Font = FontOf(AEntry);
  const char32_t Char = SpaceTextCharOf(*AEntry, ACode);
  TFontGlyphMetrics& M = AEntry->MetricsOf(ACode);
  M = TFontGlyphMetrics();
  // Set before the lookup, so a code without a glyph is remembered as read and EnsureMetrics does
  // not render it again.
  M.Read = true;
  bool Built = false;
  if (AEntry->Height > 0) {
    TSystemGlyphBitmap G;
    GLint Alignment = 4;
    // glBitmap reads the pixels while the list is compiled, so the alignment matters only here and
    // is put back afterwards. With alignment 1 a row of 10 pixels takes 2 bytes, where the usual 4
    // would make GL skip to the next multiple of four.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &Alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glNewList(AList, GL_COMPILE);
    if (Char != 0 && Font.RenderGlyph(Char, true, G)) {
      // glBitmap takes the bottom row first.
      std::vector<Byte> Rows(G.Pixels.size());
      // With 3 rows, row 0 is copied to row 2 and row 2 to row 0.
      for (Integer Y = 0; Y < G.Rows; ++Y)
        std::copy_n(G.Pixels.begin() + ptrdiff_t(Y) * G.Pitch, G.Pitch,
                    Rows.begin() + ptrdiff_t(G.Rows - 1 - Y) * G.Pitch);
      // The origin is measured from the bitmap's lower left corner. With 10 rows and Top 8, two
      // rows lie below the baseline. The advance moves the raster position on, also for a glyph
      // without pixels such as a space.
      glBitmap(G.Width, G.Rows, GLfloat(-G.Left), GLfloat(G.Rows - G.Top), GLfloat(G.AdvanceX), 0,
               Rows.empty() ? &cSpaceTextNoPixels : Rows.data());
      M.BlackBoxX = Single(G.Width);
      M.BlackBoxY = Single(G.Rows);
      M.OriginX = Single(G.Left);
      M.OriginY = Single(G.Top);
      M.CellIncX = Single(G.AdvanceX);
      Built = true;
    }
    glEndList();
    glPixelStorei(GL_UNPACK_ALIGNMENT, Alignment);
  } else {
    TSystemGlyphOutline O;
    glNewList(AList, GL_COMPILE);
    if (Char != 0 && Font.OutlineGlyph(Char, AEntry->Deviation, O)) {
      TSpaceTextTessellation Tess;
      Tess.Face(O, 0, true);
      // Without extrusion the front face alone is enough. Otherwise the same outline is filled
      // again at the back and walls join the two.
      if (AEntry->Extrusion != 0) {
        Tess.Face(O, -GLdouble(AEntry->Extrusion), false);
        SpaceTextSides(O, AEntry->Extrusion);
      }
      // Compiled into the list, so calling it leaves the matrix at the start of the next glyph.
      // DrawGeometry therefore saves the matrix for each line.
      glTranslatef(Single(O.AdvanceX), 0, 0);
      M.BlackBoxX = Single(O.Right - O.Left);
      M.BlackBoxY = Single(O.Top - O.Bottom);
      M.OriginX = Single(O.Left);
      M.OriginY = Single(O.Top);
      M.CellIncX = Single(O.AdvanceX);
      Built = true;
    }
    glEndList();
  }
  return Built;
}

// Gets the advance by rendering the glyph without compiling a list, so text can be measured or
// aligned before its characters are drawn.
void TFontManager::ReadMetrics(TFontEntry* AEntry, Integer ACode)
{
  TFontGlyphMetrics& M = AEntry->MetricsOf(ACode);
  M = TFontGlyphMetrics();
  M.Read = true;
  TSystemGlyphBitmap G;
  const char32_t Char = SpaceTextCharOf(*AEntry, ACode);
  if (Char != 0 && FontOf(AEntry).RenderGlyph(Char, true, G)) {
    M.BlackBoxX = Single(G.Width);
    M.BlackBoxY = Single(G.Rows);
    M.OriginX = Single(G.Left);
    M.OriginY = Single(G.Top);
    M.CellIncX = Single(G.AdvanceX);
  }
}

// Reads the metrics of those characters in the text that have neither a list nor an earlier
// reading. Blocks need nothing here, since BuildBlock records all their metrics.
void TFontManager::EnsureMetrics(TFontEntry* AEntry, std::u16string_view AText)
{
  if (!AEntry || AEntry->IsBlock() || AEntry->Height == 0)
    return;
  for (const char16_t C : AText) {
    if (!AEntry->InRange(C))
      continue;
    auto& Handle = AEntry->CharHandles[size_t(C - AEntry->First)];
    if (!Handle)
      Handle = std::make_unique<TQVRListHandle>();
    TFontGlyphMetrics& M = AEntry->MetricsOf(C);
    if (Handle->Name() == 0 && M.CellIncX == 0 && !M.Read)
      ReadMetrics(AEntry, C);
  }
}

// Compiles the lists still missing for the characters of the text. A repeated character is
// compiled once, as its second occurrence finds a name.
void TFontManager::BuildChars(TFontEntry* AEntry, std::u16string_view AText)
{
  if (!AEntry || AEntry->IsBlock())
    return;
  FontOf(AEntry);
  for (const char16_t C : AText) {
    if (!AEntry->InRange(C))
      continue;
    auto& Handle = AEntry->CharHandles[size_t(C - AEntry->First)];
    if (!Handle)
      Handle = std::make_unique<TQVRListHandle>();
    if (Handle->Name() != 0)
      continue;
    Handle->AllocateName();
    // A name is kept only for a real glyph. After the release it is 0 again, which DrawGeometry
    // takes as nothing to call.
    if (Handle->Name() != 0 && !BuildGlyph(AEntry, Handle->Name(), C))
      Handle->ReleaseName();
  }
}

TFontManager* GetFontManager()
{
  auto& Manager = FontManagerHolder();
  if (!Manager)
    Manager = std::make_unique<TFontManager>();
  return Manager.get();
}

// Destroying the manager makes its users drop their entries. A later GetFontManager call starts a
// new, empty manager, and the text objects fetch again at their next render.
void FreeFontManager() { FontManagerHolder().reset(); }

// TQVRSpaceText ----------------------------------------------------------------------------------

const TMetaClass& TQVRSpaceText::StaticClass()
{
  using T = TQVRSpaceText;
  static const TMetaClass M(
      "TQVRSpaceText", &TQVRSceneObject::StaticClass(), FactoryOf<T>(),
      {StringProperty<T>("Text", &T::Text, &T::SetText), WideStringProperty<T>("WideText", &T::WideText, &T::SetWideText),
       FloatProperty<T>("Extrusion", &T::Extrusion, &T::SetExtrusion, 0),
       FloatProperty<T>("AllowedDeviation", &T::AllowedDeviation, &T::SetAllowedDeviation, 0),
       EnumProperty<T>("CharacterRange", {"stcrAlphaNum", "stcrNumbers", "stcrAll", "stcrUnicode"}, &T::CharacterRange,
                       &T::SetCharacterRange, stcrAll),
       IntegerProperty<T>("CharacterRangeFirst", &T::CharacterRangeFirst, &T::SetCharacterRangeFirst, 0),
       IntegerProperty<T>("CharacterRangeLast", &T::CharacterRangeLast, &T::SetCharacterRangeLast, 0),
       FloatProperty<T>("AspectRatio", &T::AspectRatio, &T::SetAspectRatio, 0),
       FloatProperty<T>("Oblique", &T::Oblique, &T::SetOblique, 0),
       FloatProperty<T>("FontHeight", &T::FontHeight, &T::SetFontHeight, 0),
       FloatProperty<T>("HSpace", &T::HSpace, &T::SetHSpace, 0), FloatProperty<T>("VSpace", &T::VSpace, &T::SetVSpace, 1),
       FloatProperty<T>("XOffset", &T::XOffset, &T::SetXOffset, 0),
       FloatProperty<T>("YOffset", &T::YOffset, &T::SetYOffset, 0)});
  return M;
}

TQVRSpaceText::TQVRSpaceText(TComponent* AOwner)
    : TQVRSceneObject(AOwner), FAdjust(std::make_unique<TQVRTextAdjust>())
{
  FObjectStyle.Include(osDirectDraw);
  // The callback may hold this object's address because the object owns the adjuster. Alignment
  // affects only the layout, so no glyphs are rebuilt.
  FAdjust->OnChange = [this](TQVRTextAdjust*) { MarkStructureChanged(); };
  TQVRMaterial* M = Material();
  M->SetBlendingMode(bmOpaque);
  M->SetFaceCulling(fcNoCull);
  M->SetMaterialOptions(MaterialOptionBit(moIgnoreFog) | MaterialOptionBit(moNoLighting));
  M->GetTexture()->SetDisabled(true);
  const TQVRColor White(nullptr, TVector4f{1, 1, 1, 1});
  M->FrontProperties()->SetDiffuse(&White);
  M->GetBackProperties()->SetDiffuse(&White);
}

TQVRSpaceText::~TQVRSpaceText()
{
  // Releasing also takes this object off the entry's user list, so the manager never notifies a
  // destroyed object. Without an entry the manager is not touched, as asking for it could create
  // one.
  if (FEntry)
    GetFontManager()->ReleaseFont(FEntry, this);
}

void TQVRSpaceText::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TQVRSpaceText*>(ASource)) {
    // The setters compare before storing, so a copy with equal font settings keeps its glyphs.
    SetFontName(S->FFontName);
    SetFontCharset(S->FFontCharset);
    SetFontStyle(S->FFontStyle);
    SetText(S->FText);
    SetWideText(S->FWideText);
    SetExtrusion(S->FExtrusion);
    SetAllowedDeviation(S->FAllowedDeviation);
    SetCharacterRange(S->FCharacterRange);
    SetCharacterRangeFirst(S->FCharacterRangeFirst);
    SetCharacterRangeLast(S->FCharacterRangeLast);
    SetAdjust(S->FAdjust.get());
    SetAspectRatio(S->FAspectRatio);
    SetOblique(S->FOblique);
    SetFontHeight(S->FFontHeight);
    FColor = S->FColor;
    FHSpace = S->FHSpace;
    FVSpace = S->FVSpace;
    FXOffset = S->FXOffset;
    FYOffset = S->FYOffset;
  }
  TQVRSceneObject::Assign(ASource);
}

// Only marks the work. The old entry stays in use, also for measuring, until FetchEntry exchanges
// it at the next render.
void TQVRSpaceText::FlagRebuild()
{
  FRebuild = true;
  MarkStructureChanged();
}

// Called by the manager while it lets go of the entry, so this must not call back into the
// manager. The flag makes the next render fetch an entry again.
void TQVRSpaceText::FontEntryReleased()
{
  FEntry = nullptr;
  FRebuild = true;
}

void TQVRSpaceText::FreeGLHandles()
{
  FRebuild = true;
  TQVRSceneObject::FreeGLHandles();
}

namespace {

// Stores AValue in AField; answers whether the field changed.
template <class T>
bool StoreChanged(T& AField, const T& AValue)
{
  if (AField == AValue)
    return false;
  AField = AValue;
  return true;
}

}  // namespace

// Fields the glyph meshes are built from rebuild them; layout fields only mark the structure.
void TQVRSpaceText::SetFontName(const TFontName& AValue)
{
  if (StoreChanged(FFontName, AValue))
    FlagRebuild();
}

void TQVRSpaceText::SetFontCharset(TFontCharset AValue)
{
  if (StoreChanged(FFontCharset, AValue))
    FlagRebuild();
}

void TQVRSpaceText::SetFontStyle(const TFontStyles& AValue)
{
  if (StoreChanged(FFontStyle, AValue))
    FlagRebuild();
}

void TQVRSpaceText::SetText(const String& AValue)
{
  if (StoreChanged(FText, AValue))
    MarkStructureChanged();
}

void TQVRSpaceText::SetWideText(const WideString& AValue)
{
  if (StoreChanged(FWideText, AValue))
    MarkStructureChanged();
}

void TQVRSpaceText::SetExtrusion(Single AValue)
{
  // NaN is refused because it never equals itself: StoreChanged would report a change on each
  // call, and GetFont would never find the entry again.
  if (std::isfinite(AValue) && StoreChanged(FExtrusion, AValue))
    FlagRebuild();
}

void TQVRSpaceText::SetAllowedDeviation(Single AValue)
{
  if (std::isfinite(AValue) && StoreChanged(FAllowedDeviation, std::max<Single>(AValue, 0)))
    FlagRebuild();
}

void TQVRSpaceText::SetCharacterRange(TSpaceTextCharRange AValue)
{
  if (StoreChanged(FCharacterRange, AValue))
    FlagRebuild();
}

void TQVRSpaceText::SetCharacterRangeFirst(Integer AValue)
{
  if (StoreChanged(FCharacterRangeFirst, std::clamp(AValue, 0, cMaxSpaceTextCode)))
    FlagRebuild();
}

void TQVRSpaceText::SetCharacterRangeLast(Integer AValue)
{
  if (StoreChanged(FCharacterRangeLast, std::clamp(AValue, 0, cMaxSpaceTextCode)))
    FlagRebuild();
}

void TQVRSpaceText::SetAspectRatio(Single AValue)
{
  if (std::isfinite(AValue) && StoreChanged(FAspectRatio, AValue))
    MarkStructureChanged();
}

void TQVRSpaceText::SetOblique(Single AValue)
{
  if (std::isfinite(AValue) && StoreChanged(FOblique, AValue))
    MarkStructureChanged();
}

void TQVRSpaceText::SetFontHeight(Single AValue)
{
  if (std::isfinite(AValue) &&
      StoreChanged(FFontHeight, std::clamp(AValue, -cMaxSpaceTextFontHeight, cMaxSpaceTextFontHeight)))
    MarkStructureChanged();
}

// Both ends are inclusive, so the digits 48 to 57 are ten codes. The two range properties count
// only for stcrUnicode and may be in reverse order, for which GetFont returns null.
void TQVRSpaceText::GetCodeRange(Integer& AFirst, Integer& ALast) const
{
  switch (FCharacterRange) {
  case stcrAlphaNum: AFirst = 32; ALast = 127; break;
  case stcrNumbers: AFirst = 48; ALast = 57; break;
  case stcrUnicode: AFirst = FCharacterRangeFirst; ALast = FCharacterRangeLast; break;
  default: AFirst = 0; ALast = 255; break;
  }
}

std::u16string TQVRSpaceText::DrawnCodes() const
{
  if (FCharacterRange == stcrUnicode)
    return FWideText;
  std::u16string Codes(FText.size(), 0);
  // The cast to Byte prevents sign extension: a signed char of -28 must become code 228, not
  // 0xFFE4, which would lie outside the range.
  std::transform(FText.begin(), FText.end(), Codes.begin(), [](char C) { return char16_t(Byte(C)); });
  return Codes;
}

void TQVRSpaceText::FetchEntry()
{
  // Empty text needs no font. FRebuild stays set, so the fetch happens once there is something to
  // draw.
  if (DrawnCodes().empty())
    return;
  // Besides a requested rebuild, a block whose lists have vanished must be fetched again, though
  // its settings are unchanged.
  if (!FRebuild && !(FEntry && FEntry->IsBlock() && !FEntry->HasBlockLists()))
    return;
  TFontManager* Manager = GetFontManager();
  if (FEntry)
    Manager->ReleaseFont(FEntry, this);
  Integer First = 0, Last = 0;
  GetCodeRange(First, Last);
  // The height is rounded and its sign selects the kind of glyph: 12.4 gives 12 and bitmaps, 0.3
  // gives 0 and outlines.
  FEntry = Manager->GetFont(FFontName, Integer(Round(FFontHeight)), this, Last, First, FAllowedDeviation, FExtrusion,
                            FFontStyle, FCharacterRange == stcrUnicode);
  // Cleared last, because ReleaseFont sets it through FontEntryReleased. If GetFont throws, the
  // flag stays set and the next render tries again.
  FRebuild = false;
}

void TQVRSpaceText::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // The entry must be in place before the inherited method runs, since DrawGeometry draws nothing
  // without one.
  if (ADrawSelf)
    FetchEntry();
  TQVRSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
}

// The width is that of the widest line, and the height grows by one line step per line break. With
// height 10 and VSpace 1, A CR B measures 21 high. Without an entry the result is width 0 and one
// line's height.
TQVRSpaceTextSize TQVRSpaceText::MeasureCodes(std::u16string_view ACodes)
{
  TQVRSpaceTextSize Result{0, FFontHeight};
  if (!FEntry)
    return Result;
  bool Ensured = false;
  bool PendingLine = false;
  Double Line = 0, Widest = 0, Height = FFontHeight;
  for (const char16_t C : ACodes) {
    // Any character after a CR starts a line, the LF of a CR LF too (so a final CR LF adds one).
    if (PendingLine) {
      Height += FFontHeight + FVSpace;
      PendingLine = false;
    }
    if (C == cSpaceTextLF)
      continue;
    if (C == cSpaceTextCR) {
      Widest = std::max(Widest, Line);
      Line = 0;
      PendingLine = true;
      continue;
    }
    if (!FEntry->InRange(C))
      continue;
    // One call covers the whole text. The flag matters because a code may keep advance 0 after
    // reading, and each such character would otherwise scan the text again.
    if (!Ensured && FEntry->MetricsOf(C).CellIncX == 0) {
      GetFontManager()->EnsureMetrics(FEntry, ACodes);
      Ensured = true;
    }
    Line += FEntry->MetricsOf(C).CellIncX + FHSpace;
  }
  Widest = std::max(Widest, Line);
  return {Single(Widest), Single(Height)};
}

TQVRSpaceTextSize TQVRSpaceText::MeasureText(const String* AText)
{
  const String& Text = AText ? *AText : FText;
  // In Unicode mode null stands for the wide text and a given string is converted first; otherwise
  // null stands for the byte text.
  if (FCharacterRange == stcrUnicode)
    return MeasureCodes(AText ? AnsiToWide(Text) : FWideText);
  std::u16string Codes(Text.size(), 0);
  std::transform(Text.begin(), Text.end(), Codes.begin(), [](char C) { return char16_t(Byte(C)); });
  return MeasureCodes(Codes);
}

TQVRSpaceTextSize TQVRSpaceText::MeasureWideText(const WideString* AText)
{
  if (FCharacterRange == stcrUnicode)
    return MeasureCodes(AText ? *AText : FWideText);
  const String Text = AText ? WideToAnsi(*AText) : FText;
  return MeasureText(&Text);
}

Single TQVRSpaceText::MeasureCode(char16_t ACode)
{
  const char16_t One[1] = {ACode};
  return MeasureCodes(std::u16string_view(One, 1)).Width;
}

// Copies the text and inserts a break where a line reaches AWidth. WordOut and WordIn mark the
// current word's start in the output and the input, and LineFirstWordOut the line's first word.
// With advances of 1, no HSpace and AWidth 6, "ab cdef" overflows at e, is cut back to "ab ", gets
// a break and goes on with "cdef".
template <class TChar>
std::basic_string<TChar> TQVRSpaceText::WrapCodes(std::basic_string_view<TChar> AText, TChar ABreak, Single AWidth)
{
  constexpr size_t None = std::basic_string<TChar>::npos;
  std::basic_string<TChar> Out;
  Out.reserve(AText.size() * 2);
  Double Line = 0;
  size_t WordOut = None, LineFirstWordOut = None, WordIn = None;
  size_t I = 0;
  while (I < AText.size()) {
    const TChar C = AText[I];
    // Bytes above 127 are widened without a sign, to match the codes the entry is indexed by.
    const char16_t Code = sizeof(TChar) == 1 ? char16_t(Byte(C)) : char16_t(C);
    if (C == ABreak) {
      Out.push_back(C);
      Line = 0;
      WordOut = LineFirstWordOut = None;
      ++I;
      continue;
    }
    const bool Separator = IsSpaceTextSeparator(Code);
    if (Separator)
      WordOut = None;
    const Single W = MeasureCode(Code);
    // Characters without a positive width, such as those outside the entry's range, are left out
    // of the result.
    if (!(W > 0)) {
      ++I;
      continue;
    }
    Line += W + FHSpace;
    if (Line >= AWidth) {
      Line = 0;
      // A separator, or a word that already starts the line, cannot move down as a whole, so the
      // break goes right before the current character. This also ends the walk: a word moved once
      // is the first on its new line and is split there instead of being taken back again.
      if (WordOut == None || WordOut == LineFirstWordOut) {
        Out.push_back(ABreak);
        WordOut = None;
      } else {
        // The word goes to the next line whole; the walk takes it again from its first character.
        Out.resize(WordOut);
        Out.push_back(ABreak);
        I = WordIn;
        WordOut = LineFirstWordOut = None;
        continue;
      }
      // WordOut is None here, so the next word to start becomes the first of the new line.
      LineFirstWordOut = WordOut;
    }
    if (!Separator && WordOut == None) {
      WordOut = Out.size();
      WordIn = I;
      if (LineFirstWordOut == None)
        LineFirstWordOut = WordOut;
    }
    Out.push_back(C);
    ++I;
  }
  return Out;
}

String TQVRSpaceText::WrapText(std::string_view AText, char ABreak, Single AWidth)
{
  // Wrapping must count the codes that are drawn, so in Unicode mode the bytes are widened for the
  // walk and narrowed again afterwards.
  if (FCharacterRange == stcrUnicode)
    return WideToAnsi(WrapCodes<char16_t>(AnsiToWide(AText), char16_t(Byte(ABreak)), AWidth));
  return WrapCodes<char>(AText, ABreak, AWidth);
}

WideString TQVRSpaceText::WrapWideText(std::u16string_view AText, char16_t ABreak, Single AWidth)
{
  if (FCharacterRange == stcrUnicode)
    return WrapCodes<char16_t>(AText, ABreak, AWidth);
  return AnsiToWide(WrapCodes<char>(WideToAnsi(AText), WideToAnsi(std::u16string(1, ABreak))[0], AWidth));
}

// Adds up the advances from AFrom to the next CR or the end of the text. It needs an entry, which
// DrawGeometry has checked before StartLine leads here.
Single TQVRSpaceText::LineAdvance(std::u16string_view ACodes, size_t AFrom)
{
  Double W = 0;
  bool Ensured = false;
  for (size_t I = AFrom; I < ACodes.size() && ACodes[I] != cSpaceTextCR; ++I) {
    const char16_t C = ACodes[I];
    if (C == cSpaceTextLF || !FEntry->InRange(C))
      continue;
    if (!Ensured && FEntry->MetricsOf(C).CellIncX == 0) {
      GetFontManager()->EnsureMetrics(FEntry, ACodes);
      Ensured = true;
    }
    W += FEntry->MetricsOf(C).CellIncX;
  }
  return Single(W);
}

namespace {

// Sets the raster position at the origin of the current matrices. Why the detour: a raster
// position left of the viewport is invalid and would hide the whole line, so the position is set
// at the viewport's edge and moved to the origin with an empty bitmap.
void SpaceTextRasterAtOrigin()
{
  GLfloat MV[16], P[16];
  GLint VP[4];
  glGetFloatv(GL_MODELVIEW_MATRIX, MV);
  glGetFloatv(GL_PROJECTION_MATRIX, P);
  glGetIntegerv(GL_VIEWPORT, VP);
  // Clip coordinates of the object points (0, 0, 0, 1) and (1, 0, 0, 0).
  Double A[4], B[4];
  for (int Row = 0; Row < 4; ++Row) {
    A[Row] = B[Row] = 0;
    for (int K = 0; K < 4; ++K) {
      // GL stores matrices by column, so element K * 4 + Row is row Row of column K. Column 3 of
      // the model-view matrix gives the origin and column 0 the x direction.
      A[Row] += Double(P[K * 4 + Row]) * MV[12 + K];
      B[Row] += Double(P[K * 4 + Row]) * MV[K];
    }
  }
  // The origin lies at or behind the eye, where dividing by w gives no usable window position, so
  // GL decides by itself.
  if (A[3] <= 0) {
    glRasterPos3f(0, 0, 0);
    return;
  }
  // Maps -1 to 1 onto the viewport: with x 0 and width 800, -1.25 lands at -100, left of the edge.
  const Double WindowX = VP[0] + (A[0] / A[3] + 1) / 2 * VP[2];
  const Double WindowY = VP[1] + (A[1] / A[3] + 1) / 2 * VP[3];
  if (WindowX >= VP[0] || VP[2] <= 0) {
    glRasterPos3f(0, 0, 0);
    return;
  }
  // For a width of 800 this is -0.99875. The half pixel keeps rounding from putting the point
  // outside again.
  const Double Target = (0.5 / VP[2]) * 2 - 1;   // half a pixel inside the left edge, in NDC
  const Double Denominator = B[0] - Target * B[3];
  if (std::fabs(Denominator) < 1e-12) {
    glRasterPos3f(0, 0, 0);
    return;
  }
  // Solves (A0 + t * B0) / (A3 + t * B3) = Target for t, the object x that projects onto the
  // target column. A denominator near 0 means that no such x can be found.
  glRasterPos3f(Single((Target * A[3] - A[0]) / Denominator), 0, 0);
  GLfloat Raster[4] = {0, 0, 0, 0};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, Raster);
  // A raster position moved by glBitmap stays valid outside the viewport. With the origin at -100
  // and the raster at 0.5 the move is -100.5.
  SpaceTextMoveRaster(GLfloat(WindowX - Raster[0]), GLfloat(WindowY - Raster[1]));
}

}  // namespace

// Expects the matrix at the line's unaligned start. A centred line with advance 40 is shifted by
// -20, a right-aligned one by -40.
void TQVRSpaceText::StartLine(std::u16string_view ACodes, size_t AFrom)
{
  // Why only when adjusted: the advances of glyphs not drawn yet cost a rendering each.
  if (FAdjust->Horz() == haCenter)
    glTranslatef(-LineAdvance(ACodes, AFrom) / 2, 0, 0);
  else if (FAdjust->Horz() == haRight)
    glTranslatef(-LineAdvance(ACodes, AFrom), 0, 0);
  // The raster position is taken from the current matrix, so it must be set after the shift.
  if (FEntry->Height > 0)
    SpaceTextRasterAtOrigin();
}

void TQVRSpaceText::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  const std::u16string Codes = DrawnCodes();
  if (Codes.empty() || !FEntry)
    return;
  TFontEntry* E = FEntry;
  const bool Bitmap = E->Height > 0;
  const Single LineStep = FFontHeight + FVSpace;
  TQVRStateCache* Cache = ARci.GLStates;
  glPushMatrix();
  if (FAspectRatio != 0)
    glScalef(FAspectRatio, 1, 1);
  if (FOblique != 0)
    glRotatef(FOblique, 0, 0, 1);
  Material()->Apply(ARci);
  // Read after the material is applied, so the states restored at the end are the ones it set, and
  // Revert finds them as expected.
  const bool WasBlend = Cache->StateEnabled(glsBlend);
  const bool WasAlphaTest = Cache->StateEnabled(glsAlphaTest);
  const bool WasColorMaterial = Cache->StateEnabled(glsColorMaterial);
  Cache->EnableState(glsBlend);
  Cache->EnableState(glsAlphaTest);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The tracked parameters are chosen before tracking is enabled; otherwise the current colour
  // could overwrite others.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  Cache->EnableState(glsColorMaterial);
  // GL fixes a bitmap's colour when the raster position is set, so this must come before
  // StartLine.
  glColor4f(FColor.X, FColor.Y, FColor.Z, FColor.W);
  glTranslatef(FXOffset, FYOffset, 0);
  if (FAdjust->Vert() == vaTop)
    glTranslatef(0, -FFontHeight, 0);
  else {
    // The first baseline is placed so that the whole text fits the alignment. Two lines with
    // height 10 and VSpace 1 measure 21: at the bottom the first baseline lies at 11 and the
    // second at 0, centred the first lies at 0.5.
    const Single H = MeasureCodes(Codes).Height;
    glTranslatef(0, (FAdjust->Vert() == vaCenter ? H / 2 : H) - FFontHeight, 0);
  }
  // Saves the line's start. Glyph lists and alignment move the matrix, so each CR goes back here
  // before stepping down.
  glPushMatrix();
  StartLine(Codes, 0);
  bool Built = false;
  for (size_t I = 0; I < Codes.size(); ++I) {
    const char16_t C = Codes[I];
    if (C == cSpaceTextCR) {
      glPopMatrix();
      glTranslatef(0, -LineStep, 0);
      glPushMatrix();
      StartLine(Codes, I + 1);
      continue;
    }
    // LF draws nothing and breaks no line, so CR LF moves down once.
    if (C == cSpaceTextLF || !E->InRange(C))
      continue;
    Cardinal List = 0;
    if (E->IsBlock())
      List = E->BlockHandle->Name() + Cardinal(C - E->First);
    else {
      const auto& Handle = E->CharHandles[size_t(C - E->First)];
      // BuildChars handles the whole text, so one call per draw is enough. Codes without a glyph
      // keep name 0 and would otherwise trigger it again at each occurrence.
      if ((!Handle || Handle->Name() == 0) && !Built) {
        GetFontManager()->BuildChars(E, Codes);
        Built = true;
      }
      List = Handle ? Handle->Name() : 0;
    }
    // Why outlines translate: their lists move the matrix, not the raster position.
    if (FHSpace != 0) {
      if (Bitmap)
        SpaceTextMoveRaster(FHSpace, 0);
      else
        glTranslatef(FHSpace, 0, 0);
    }
    if (List != 0)
      glCallList(List);
  }
  glPopMatrix();
  WasColorMaterial ? Cache->EnableState(glsColorMaterial) : Cache->DisableState(glsColorMaterial);
  WasAlphaTest ? Cache->EnableState(glsAlphaTest) : Cache->DisableState(glsAlphaTest);
  WasBlend ? Cache->EnableState(glsBlend) : Cache->DisableState(glsBlend);
  Material()->Revert(ARci);
  glPopMatrix();
}

// The text replaces the object's own and stays set after the call. Only X and Y of the point are
// used.
void TQVRSpaceText::RenderTextAt(TQVRRenderContextInfo& ARci, const String& AText, const TVector4f& APoint)
{
  if (FCharacterRange == stcrUnicode) {
    RenderWideTextAt(ARci, AnsiToWide(AText), APoint);
    return;
  }
  SetText(AText);
  glPushMatrix();
  glTranslatef(APoint.X, APoint.Y, 0);
  Render(ARci);
  glPopMatrix();
}

void TQVRSpaceText::RenderWideTextAt(TQVRRenderContextInfo& ARci, const WideString& AText, const TVector4f& APoint)
{
  // The two methods hand over on opposite conditions, so a call is passed on at most once.
  if (FCharacterRange != stcrUnicode) {
    RenderTextAt(ARci, WideToAnsi(AText), APoint);
    return;
  }
  SetWideText(AText);
  glPushMatrix();
  glTranslatef(APoint.X, APoint.Y, 0);
  Render(ARci);
  glPopMatrix();
}

// TQVRSpaceText2D --------------------------------------------------------------------------------

const TMetaClass& TQVRSpaceText2D::StaticClass()
{
  static const TMetaClass M("TQVRSpaceText2D", &TQVRSpaceText::StaticClass(), FactoryOf<TQVRSpaceText2D>());
  return M;
}
