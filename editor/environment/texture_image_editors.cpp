#include "editor/environment/texture_image_editors.h"

#include <memory>

#include "editor/shell/window_values.h"
#include "forms/dialogs.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/graphic_formats.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

Integer TieSide(const String& AText)
{
  Integer Value = 0;
  return TryStrToInt(Trim(AText), Value) ? Value : 256;
}

struct TTextureImageEditors
{
  TTextureImageEditors()
  {
    RegisterTextureImageEditor(&TQVRBlankImage::StaticClass(), &Blank);
    RegisterTextureImageEditor(&TQVRPersistentImage::StaticClass(), &Persistent);
    RegisterTextureImageEditor(&TQVRPicFileImage::StaticClass(), &PicFile);
  }
  ~TTextureImageEditors()
  {
    UnregisterTextureImageEditor(&Blank);
    UnregisterTextureImageEditor(&Persistent);
    UnregisterTextureImageEditor(&PicFile);
  }
  TQVRBlankTIE Blank;
  TQVRPersistentTIE Persistent;
  TQVRPicFileTIE PicFile;
};

std::unique_ptr<TTextureImageEditors>& TieSlot()
{
  // The registry is made first, so that it outlives the editors, which leave it at the program's end.
  static const bool RegistryFirst = (UnregisterTextureImageEditor(nullptr), true);
  static std::unique_ptr<TTextureImageEditors> Slot;
  (void)RegistryFirst;
  return Slot;
}

}  // namespace

bool TQVRBlankTIE::Edit(TQVRTextureImage* AImage)
{
  auto* Image = dynamic_cast<TQVRBlankImage*>(AImage);
  if (!Image)
    return false;
  WideString Answer = AnsiToWide(Format("%d x %d", Image->Width(), Image->Height()));
  // A cancelled box keeps its default text, which sets the same size again.
  Dialogs().InputQuery(u"Blank Image", u"Enter size", Answer);
  const String Text = WideToAnsi(Answer);
  const size_t X = Text.find('x');
  const Integer Width = X == String::npos ? 0 : TieSide(Text.substr(0, X));
  const Integer Height = X == String::npos ? 0 : TieSide(Text.substr(X + 1));
  // Why: no texture with a side above MaxSide can be made.
  if (X == String::npos || Width > MaxSide || Height > MaxSide) {
    ShowMessage(u"Invalid size");
    return false;
  }
  Image->SetWidth(Width);
  Image->SetHeight(Height);
  return true;
}

bool TQVRPersistentTIE::Edit(TQVRTextureImage* AImage)
{
  auto* Image = dynamic_cast<TQVRPersistentImage*>(AImage);
  String Name;
  if (!Image || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpenPicture, u"Open", Name, TextureImagePictureFilter()))
    return false;
  // Why: read into an image of its own first, so a picture that does not read leaves this one as it was.
  TQVRPersistentImage Fresh(nullptr);
  Fresh.OnTextureNeeded = Image->OnTextureNeeded;
  {
    const TPersonsFileScope Persons;
    String Relative, Outside;
    try {
      // A picture of the program folder is read as the image reads it; one the person chose
      // elsewhere is read as it is named (the image keeps the pixels, not the name).
      if (ProgramRelativeFileName(Name, Relative, Outside))
        Fresh.LoadFromFile(Relative);
      else if (!FileStreamExists(Name))
        throw ETexture(Format("Could not open file: %s", Name));
      else
        TQVRGraphicFormats::LoadPicture(Name, Fresh.Picture());
    } catch (const ETexture&) {
      throw;
    } catch (const Exception& E) {
      throw ETexture(E.Message());
    }
  }
  if (!Fresh.Picture()->Graphic())
    throw ETexture(Name + ": not a picture of a known format");
  Image->SetPicture(Fresh.Picture());
  Image->ReportChange(nullptr);
  return true;
}

bool TQVRPicFileTIE::Edit(TQVRTextureImage* AImage)
{
  auto* Image = dynamic_cast<TQVRPicFileImage*>(AImage);
  if (!Image)
    return false;
  WideString Answer = AnsiToWide(Image->PictureFileName());
  if (!Dialogs().InputQuery(u"PicFile Image", u"Enter filename", Answer))
    return false;
  const String Name = WideToAnsi(Answer);
  if (Name == Image->PictureFileName())
    return false;
  Image->SetPictureFileName(Name);
  return true;
}

String TextureImagePictureFilter()
{
  const TQVRGraphicFormats& Formats = GraphicFormats();
  String All, Each;
  for (Integer I = 0; I < Formats.Count(); ++I) {
    const TQVRGraphicFormatItem* F = Formats.Items(I);
    const String Pattern = "*." + AnsiLowerCase(F->Extension);
    All += (All.empty() ? "" : ";") + Pattern;
    const String Description = F->Description.empty() ? AnsiUpperCase(F->Extension) : F->Description;
    Each += "|" + Description + " (" + Pattern + ")|" + Pattern;
  }
  return "All (" + All + ")|" + All + Each;
}

void RegisterTextureImageEditors()
{
  if (!TieSlot())
    TieSlot() = std::make_unique<TTextureImageEditors>();
}

void UnregisterTextureImageEditors()
{
  TieSlot().reset();
}
