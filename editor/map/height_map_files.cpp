/*
 * Carries a grid's heights out to a grey picture and back in, through the picture dialogs. Export
 * puts the range it used into the two boxes, because an import needs the same pair to scale the
 * greys back into heights.
 */
#include "editor/map/height_map_files.h"

#include <QLineEdit>

#include <charconv>

#include "editor/shell/frm_tools.h"
#include "forms/dialogs.h"
#include "rtl/format.h"

String HeightText(Single AValue)
{
  char Text[32];
  // to_chars writes no terminating zero, so the string ends at the pointer it returns.
  const auto Result = std::to_chars(Text, Text + sizeof(Text), AValue);
  return String(Text, Result.ptr);
}

bool ExportHeightMapFile(const TXHeightGrid& AGrid, QLineEdit* AMin, QLineEdit* AMax)
{
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSavePicture, u"Export to 24 bits bmp", Name, String(), "bmp"))
    return false;
  const TXHeightRange Range = HeightMapRange(AGrid);
  TXFrmTools::SetControlText(AMin, HeightText(Range.Lo));
  TXFrmTools::SetControlText(AMax, HeightText(Range.Hi));
  TPersonsFileScope Persons;
  SaveGreyBitmap(Name, [&](TStream* AStream) { WriteHeightMapBitmap(AStream, AGrid, Range); });
  return true;
}

bool ImportHeightMapFile(const TXHeightGrid& AGrid, Single AMin, Single AMax, Integer AMaxSide, Integer ADivisor)
{
  String Name;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpenPicture, u"Import from 24 bits bmp", Name))
    return false;
  TGreyPicture Picture;
  {
    // The grid is touched only after the whole picture is read.
    TPersonsFileScope Persons;
    Picture = LoadGreyPicture(Name, AMaxSide);
  }
  HeightMapFromGrey(AGrid, Picture, AMin, AMax, ADivisor);
  return true;
}
