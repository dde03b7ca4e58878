#include "editor/shell/window_values.h"

#include "forms/dialogs.h"
#include "platform/paths.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

String SingleToStr(Single AValue)
{
  for (Integer Precision = 1; Precision < 15; ++Precision) {
    const String Text = FloatToStrF(AValue, ffGeneral, Precision, 0);
    Single Back = 0;
    if (TryStrToFloat(Text, Back) && Back == AValue)
      return Text;
  }
  return FloatToStr(AValue);
}

bool ProgramRelativeFileName(const String& AChosen, String& ARelative, String& AError)
{
  const String Relative = MakePathRelativeTo(ProgramFolder(), AChosen);
  // What stays absolute, or climbs out through "..", lies elsewhere.
  bool Climbs = IsAbsoluteName(Relative) || Relative.find(":\\") != String::npos;
  for (size_t At = 0; !Climbs && At < Relative.size();) {
    const size_t End = Relative.find_first_of("\\/", At);
    Climbs = Relative.compare(At, End == String::npos ? String::npos : End - At, "..") == 0;
    At = End == String::npos ? Relative.size() : End + 1;
  }
  if (Climbs) {
    AError = AChosen + " lies outside the program folder " + ProgramFolder();
    return false;
  }
  ARelative = Relative;
  return true;
}

bool ProgramRelativeFileNameOrSay(const String& AChosen, String& ARelative)
{
  String Error;
  if (ProgramRelativeFileName(AChosen, ARelative, Error))
    return true;
  MessageDlg(AnsiToWide(Error), mtError, {mbOK});
  return false;
}
