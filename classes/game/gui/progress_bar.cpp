#include "game/gui/progress_bar.h"

#include "qvrbase/core/parser.h"
#include "rtl/strings.h"

Integer TXProgressBarCollection::IndexOfName(const String& AName) const
{
  const TQVRParserStruct* R = Root();
  for (Integer I = 0; R && I < R->Count(); ++I)
    if (SameText(R->Items(I)->Name(), AName))
      return I;
  return -1;
}
