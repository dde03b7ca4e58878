// locale_texts.h - the localised texts the query machine's routines look up: the text of a key in
// the table of that ID, empty when either is missing. The GUI's locale table list gives them (the
// resource's list in the game); whoever hands them to the query machine keeps them. Main thread only.
#pragma once

#include <string_view>

#include "rtl/types.h"

class TXLocaleTexts
{
public:
  virtual String GetLocaleText(std::string_view ATableID, std::string_view AKey) const = 0;

protected:
  ~TXLocaleTexts() = default;
};
