// font-tool - draws text with the engine's fonts into PNG files, off screen, and makes bitmap fonts
// of the font library from system fonts.
//   font-tool render [options] FONT TEXT OUT.png
//   font-tool render [options] --face NAME:PX TEXT OUT.png
//     FONT is a font of the font library or, when it has none of that name, an ID of the Unicode
//     font library; --face draws space text straight from a system font of PX pixels.
//     --fonts FILE, --wide-fonts FILE   the libraries (default .\data\fonts\fonts.collection and
//                                       .\data\fonts\widefonts.cfg)
//     --range FIRST-LAST                the Unicode library's default code range (default 0-255)
//     --style bold,italic               the style of --face
//     --exact                           refuse to draw when the system has no face NAME (without
//                                       it the face used in its place is named on standard error)
//     --size WxH                        the picture (default: the text's size and a margin of 4)
//     --root DIR                        the program folder library names start from (default: here)
//   font-tool atlas --face NAME:PX [--style S] [--chars FIRST-LAST] [--fixed WxH] [--hspace N]
//                   [--vspace N] [--name NAME] [--root DIR] ATLAS.bmp LIBRARY.collection
//     renders the code-page characters FIRST..LAST (default 32-255) into ATLAS.bmp and adds the font
//     NAME (default the face and size) to LIBRARY, replacing a font of that name, creating LIBRARY
//     when missing. The library names the atlas relative to the folder the tool runs in.
// TEXT is UTF-8; a line feed starts a new line. Names inside libraries are relative to the program
// folder (--root, else the folder the tool runs in), as for the game. Exit status 0 on success, 1 with the message on standard error
// for refused input, 2 for bad usage.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "game/gui/bitmap_font.h"
#include "game/gui/font_collection.h"
#include "game/gui/space_text.h"
#include "game/gui/wide_font_collection.h"
#include "game/gui/windows_font.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/system_fonts.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

class EFontToolUsage : public Exception { public: using Exception::Exception; };
class EFontToolRefused : public Exception { public: using Exception::Exception; };

constexpr Integer cFontToolMargin = 4;

struct TFontToolOptions
{
  std::vector<String> Positional;
  String Face;
  Integer FacePixels = 0;
  Byte Style = 0;
  String Fonts = ".\\data\\fonts\\fonts.collection";
  String WideFonts = ".\\data\\fonts\\widefonts.cfg";
  String FontsNamed, WideFontsNamed;           // as the command line names them; empty: the defaults
  Integer RangeFirst = 0, RangeLast = 255;
  Integer CharsFirst = 32, CharsLast = 255;
  Integer Width = 0, Height = 0;
  Integer FixedWidth = 0, FixedHeight = 0;
  std::optional<Integer> HSpace, VSpace;
  String Name;
  bool Exact = false;
};

Integer FontToolNumber(const String& AText, Integer AMin, Integer AMax, const String& AWhat)
{
  Integer Value = 0;
  const char* End = AText.data() + AText.size();
  const auto [Ptr, Error] = std::from_chars(AText.data(), End, Value);
  if (Error != std::errc() || Ptr != End || AText.empty() || Value < AMin || Value > AMax)
    throw EFontToolUsage(Format("%s needs a whole number from %d to %d, not \"%s\"", AWhat, AMin, AMax, AText));
  return Value;
}

// "A<sep>B" as two numbers.
void FontToolPair(const String& AText, char ASeparator, Integer AMin, Integer AMax, const String& AWhat, Integer& AFirst,
                  Integer& ASecond)
{
  const size_t At = AText.find(ASeparator);
  if (At == String::npos)
    throw EFontToolUsage(Format("%s needs the form A%cB, not \"%s\"", AWhat, ASeparator, AText));
  AFirst = FontToolNumber(AText.substr(0, At), AMin, AMax, AWhat);
  ASecond = FontToolNumber(AText.substr(At + 1), AMin, AMax, AWhat);
}

String FontToolEngineName(const String& ANative)
{
  return NativeToEngineName(std::filesystem::absolute(ANative).lexically_normal().string());
}

TFontToolOptions FontToolParse(const std::vector<String>& AArgs)
{
  TFontToolOptions O;
  for (size_t I = 1; I < AArgs.size(); ++I) {
    const String& A = AArgs[I];
    auto Value = [&]() -> const String& {
      if (I + 1 >= AArgs.size())
        throw EFontToolUsage(A + " needs a value");
      return AArgs[++I];
    };
    if (A == "--exact") {
      O.Exact = true;
    } else if (A == "--face") {
      const String V = Value();
      const size_t At = V.rfind(':');
      if (At == String::npos || At == 0)
        throw EFontToolUsage("--face needs NAME:PX, not \"" + V + "\"");
      O.Face = Utf8ToAnsi(V.substr(0, At));
      O.FacePixels = FontToolNumber(V.substr(At + 1), 1, 512, "the pixel size of --face");
    } else if (A == "--style") {
      const String Words = Value();
      for (size_t Start = 0; Start <= Words.size();) {
        const size_t End = std::min(Words.find(',', Start), Words.size());
        const String Word = Words.substr(Start, End - Start);
        if (SameText(Word, "bold"))
          O.Style |= sfsBold;
        else if (SameText(Word, "italic"))
          O.Style |= sfsItalic;
        else
          throw EFontToolUsage("--style takes bold and italic, not \"" + Word + "\"");
        Start = End + 1;
      }
    } else if (A == "--fonts")
      O.Fonts = FontToolEngineName(O.FontsNamed = Value());
    else if (A == "--wide-fonts")
      O.WideFonts = FontToolEngineName(O.WideFontsNamed = Value());
    else if (A == "--range") {
      FontToolPair(Value(), '-', 0, cMaxSpaceTextCode, "--range", O.RangeFirst, O.RangeLast);
      if (O.RangeFirst > O.RangeLast)
        throw EFontToolUsage("--range needs FIRST at most LAST, not \"" + Value() + "\"");
    }
    else if (A == "--chars")
      FontToolPair(Value(), '-', 0, 255, "--chars", O.CharsFirst, O.CharsLast);
    else if (A == "--size")
      FontToolPair(Value(), 'x', 4, 4096, "--size", O.Width, O.Height);
    else if (A == "--fixed")
      FontToolPair(Value(), 'x', 0, 512, "--fixed", O.FixedWidth, O.FixedHeight);
    else if (A == "--hspace")
      O.HSpace = FontToolNumber(Value(), 0, 255, "--hspace");
    else if (A == "--vspace")
      O.VSpace = FontToolNumber(Value(), 0, 255, "--vspace");
    else if (A == "--root")
      SetNativeProgramFolder(std::filesystem::absolute(Value()).lexically_normal().string());
    else if (A == "--name")
      O.Name = Utf8ToAnsi(Value());
    else if (A.size() > 1 && A[0] == '-' && A != "-")
      throw EFontToolUsage("unknown option " + A);
    else
      O.Positional.push_back(A);
  }
  return O;
}

// TEXT as UTF-16 with line feeds as CR; refused when it is no UTF-8.
WideString FontToolText(const String& AUtf8)
{
  WideString Text = Utf8ToWide(AUtf8);
  if (WideToUtf8(Text) != AUtf8)
    throw EFontToolRefused("the text is not UTF-8");
  for (char16_t& C : Text)
    if (C == u'\n')
      C = u'\r';
  return Text;
}

// The text in the code page; refused when it holds a character the code page lacks.
String FontToolCodePageText(const WideString& AText)
{
  for (const char16_t C : AText)
    if (AnsiCharToWide(WideCharToAnsi(C)) != C)
      throw EFontToolRefused(Format("U+%.4X is not in code page %d", Integer(C), Integer(AnsiCodePage())));
  return WideToAnsi(AText);
}

// A scene seen one unit a pixel, x right and y up from the bottom-left corner.
struct TFontToolScene
{
  TFontToolScene()
  {
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrtho2D);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x000000);
  }
  void SetSize(Integer AWidth, Integer AHeight)
  {
    Viewer.SetWidth((AWidth + 3) / 4 * 4);
    Viewer.SetHeight(AHeight);
  }
  void Write(const String& AOut)
  {
    Viewer.Render();
    const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
    if (!Frame || Frame->IsEmpty())
      throw Exception("the text did not render");
    WriteBitmapPng(AOut, *Frame);
    std::printf("font-tool: %s, %dx%d\n", AOut.c_str(), Frame->Width(), Frame->Height());
  }
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
};

int FontToolRenderBitmap(const TFontToolOptions& AOptions, TXFontItem* AItem, const WideString& AText, const String& AOut)
{
  TQVRBitmapFont* Font = AItem->Font();
  AItem->LoadFont();
  const String Text = FontToolCodePageText(AText);
  const TQVRTextSize Size = Font->MeasureText(Text);
  TFontToolScene S;
  S.SetSize(AOptions.Width ? AOptions.Width : Size.Width + 2 * cFontToolMargin,
            AOptions.Height ? AOptions.Height : Size.Height + 2 * cFontToolMargin);
  const TVector4f Start{Single(cFontToolMargin), Single(S.Viewer.Height() - cFontToolMargin), 0, 1};
  auto* Draw = S.Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  Draw->OnRender = [&](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) {
    Font->RenderString(ARci, Text, nullptr, &Start, TVector4f{1, 1, 1, 1}, 0, 0);
  };
  S.Write(AOut);
  return 0;
}

int FontToolRenderSpace(const TFontToolOptions& AOptions, TQVRSpaceText* AText, const WideString& AWide, const String& AOut)
{
  if (AText->CharacterRange() == stcrUnicode)
    AText->SetWideText(AWide);
  else
    AText->SetText(FontToolCodePageText(AWide));
  TFontToolScene S;
  S.SetSize(64, 64);
  S.Scene.ObjectRoot()->AppendChild(AText);
  // The text belongs to its caller: it leaves the scene before the scene goes, also on errors.
  struct TDetach
  {
    TQVRSpaceText* Text;
    ~TDetach() { Text->Reparent(nullptr); }
  } Detach{AText};
  S.Viewer.Render();                                    // fetches the font, so that it can measure
  const TQVRSpaceTextSize Size = AText->MeasureWideText();
  S.SetSize(AOptions.Width ? AOptions.Width : Integer(std::ceil(Size.Width)) + 2 * cFontToolMargin,
            AOptions.Height ? AOptions.Height : Integer(std::ceil(Size.Height)) + 2 * cFontToolMargin);
  // The text's box from the top-left margin, whatever its alignment.
  const TQVRTextAdjust* Adjust = AText->Adjust();
  const Single X = Single(cFontToolMargin) + (Adjust->Horz() == haCenter ? Size.Width / 2 : Adjust->Horz() == haRight ? Size.Width : 0);
  const Single Top = Single(S.Viewer.Height() - cFontToolMargin);
  const Single Y = Top - (Adjust->Vert() == vaCenter ? Size.Height / 2 : Adjust->Vert() == vaBottom ? Size.Height : 0);
  AText->Position()->SetPoint(X - AText->XOffset(), Y - AText->YOffset(), 0);
  S.Write(AOut);
  return 0;
}

// The system picks another face when it has none of the name: say so, and refuse with --exact.
void FontToolCheckFace(const TFontToolOptions& AOptions)
{
  const auto System = TSystemFont::Create(AOptions.Face, AOptions.Style, -AOptions.FacePixels);
  const String Asked = AnsiToUtf8(AOptions.Face);
  if (SameText(System->FamilyName(), Asked))
    return;
  if (AOptions.Exact)
    throw EFontToolRefused(Format("no face \"%s\" on this system (it would draw with \"%s\")", Asked, System->FamilyName()));
  std::fprintf(stderr, "font-tool: no face \"%s\" on this system: drawn with \"%s\"\n", Asked.c_str(),
               System->FamilyName().c_str());
}

int FontToolRender(const TFontToolOptions& AOptions)
{
  const bool Face = !AOptions.Face.empty();
  if (AOptions.Positional.size() != (Face ? 2u : 3u))
    throw EFontToolUsage("render needs FONT (or --face NAME:PX), TEXT and OUT.png");
  const WideString Text = FontToolText(AOptions.Positional[Face ? 0 : 1]);
  const String Out = AOptions.Positional.back();
  if (Face) {
    FontToolCheckFace(AOptions);
    TQVRSpaceText Space(nullptr);
    Space.SetFontName(AOptions.Face);
    TFontStyles Style;
    if (AOptions.Style & sfsBold) Style.Include(fsBold);
    if (AOptions.Style & sfsItalic) Style.Include(fsItalic);
    Space.SetFontStyle(Style);
    Space.SetFontHeight(Single(AOptions.FacePixels));
    Space.SetCharacterRange(stcrUnicode);
    Space.SetCharacterRangeFirst(0x20);
    Space.SetCharacterRangeLast(cMaxSpaceTextCode);
    return FontToolRenderSpace(AOptions, &Space, Text, Out);
  }
  const String Name = Utf8ToAnsi(AOptions.Positional[0]);
  // A library the command line names must be there; the defaults may be missing.
  for (const auto& [Named, Engine] : {std::pair{AOptions.FontsNamed, AOptions.Fonts}, std::pair{AOptions.WideFontsNamed, AOptions.WideFonts}})
    if (!Named.empty() && !FileStreamExists(Engine))
      throw EFontToolRefused(Named + ": no such font library");
  TXFontCollection Fonts;
  Fonts.LoadFromFile(AOptions.Fonts);
  if (TXFontItem* Item = Fonts.FindByName(Name))
    return FontToolRenderBitmap(AOptions, Item, Text, Out);
  TXWideFontCollection Wide;
  Wide.SetCharacterRange(AOptions.RangeFirst, AOptions.RangeLast);
  Wide.LoadFromFile(AOptions.WideFonts);
  if (TXWideFontItem* Item = Wide.FindByID(Name))
    return FontToolRenderSpace(AOptions, Item->GetFont(), Text, Out);
  throw EFontToolRefused(Format("no font \"%s\" in %s or %s", AOptions.Positional[0], AOptions.Fonts, AOptions.WideFonts));
}

int FontToolAtlas(const TFontToolOptions& AOptions)
{
  if (AOptions.Face.empty() || AOptions.Positional.size() != 2)
    throw EFontToolUsage("atlas needs --face NAME:PX, ATLAS.bmp and LIBRARY.collection");
  if (AOptions.CharsFirst > AOptions.CharsLast)
    throw EFontToolUsage("--chars needs FIRST at most LAST");
  const String Atlas = AOptions.Positional[0];
  const String Library = FontToolEngineName(AOptions.Positional[1]);
  FontToolCheckFace(AOptions);
  const auto System = TSystemFont::Create(AOptions.Face, AOptions.Style, -AOptions.FacePixels);
  String Chars;
  for (Integer C = AOptions.CharsFirst; C <= AOptions.CharsLast; ++C)
    Chars.push_back(char(C));
  TQVRWindowsBitmapFont Generated(nullptr);
  Generated.SetCharCount(256);
  Generated.Reset();
  Generated.BuildGlyphs(System.get(), Chars, AOptions.FixedHeight, AOptions.FixedWidth);
  Generated.Finish();
  auto* Image = static_cast<TQVRPersistentImage*>(Generated.Material()->GetTexture()->Image());
  const TGraphic* Picture = Image->Picture()->Graphic();
  if (!Picture || Picture->Empty())
    throw EFontToolRefused("no glyph of " + AnsiToUtf8(AOptions.Face) + " was drawn");
  Picture->SaveToFile(Atlas);

  TXFontCollection Fonts;
  Fonts.LoadFromFile(Library);
  const String Name = !AOptions.Name.empty() ? AOptions.Name : Format("%s %d", AOptions.Face, AOptions.FacePixels);
  TXFontItem* Item = Fonts.FindByName(Name);
  if (!Item)
    Item = Fonts.AddFont();
  Item->SetName(Name);
  // The atlas by its name from the program folder: ".\data\fonts\x.bmp".
  const String Relative = std::filesystem::absolute(Atlas).lexically_normal().lexically_relative(
                              std::filesystem::absolute(NativeProgramFolder())).string();
  Item->SetFontFile(Relative.rfind("..", 0) == 0 ? FontToolEngineName(Atlas) : ".\\" + NativeToEngineName(Relative));
  Item->Font()->Assign(&Generated);
  if (AOptions.HSpace)
    Item->Font()->SetHSpace(*AOptions.HSpace);
  if (AOptions.VSpace)
    Item->Font()->SetVSpace(*AOptions.VSpace);
  Item->LoadFont();
  Fonts.SaveToFile(Library);
  Integer Glyphs = 0;
  for (Integer C = 0; C < Generated.CharCount(); ++C)
    Glyphs += Generated.GetCharWidth(C) > 0;
  std::printf("font-tool: %s: %d glyphs in a %dx%d atlas, %s, %s\n", AnsiToUtf8(Name).c_str(), Glyphs, Picture->Width(),
              Picture->Height(), Atlas.c_str(), AOptions.Positional[1].c_str());
  return 0;
}

const char* const FontToolUsageText = "usage: font-tool render [--fonts FILE] [--wide-fonts FILE] [--range FIRST-LAST] [--size WxH] FONT TEXT OUT.png\n"
                                      "       font-tool render [--style bold,italic] [--size WxH] [--exact] --face NAME:PX TEXT OUT.png\n"
                                      "       font-tool atlas [--exact] --face NAME:PX [--style S] [--chars FIRST-LAST] [--fixed WxH] [--hspace N]\n"
                                      "                       [--vspace N] [--name NAME] ATLAS.bmp LIBRARY.collection\n"
                                      "       (every command also takes --root DIR, the program folder)\n";

int FontToolUsage(const String& AWhy) { return UsageError(FontToolUsageText, AWhy); }

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(FontToolUsageText);
  SetProgramKind(pkEditor);
  SetDefaultPathAccess(paAny);
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    // A file that is missing or does not parse is refused with its name on its own line.
    if (AKind == dlkError && AMessage.rfind("FileStreamExists : ", 0) != 0 && AMessage.rfind("CreateFileStream : ", 0) != 0 &&
        AMessage.rfind("Parser load error : ", 0) != 0)
      std::fprintf(stderr, "%s\n", AMessage.c_str());
  });
  const std::vector<String> Args(argv + 1, argv + argc);
  try {
    if (Args.empty())
      return FontToolUsage("a command is missing");
    const TFontToolOptions Options = FontToolParse(Args);
    if (Args[0] == "render")
      return FontToolRender(Options);
    if (Args[0] == "atlas")
      return FontToolAtlas(Options);
    return FontToolUsage("unknown command " + Args[0]);
  } catch (const EFontToolUsage& E) {
    return FontToolUsage(E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "font-tool: %s\n", NativePathsIn(E.Message()).c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "font-tool: %s\n", E.what());
    return 1;
  }
}
