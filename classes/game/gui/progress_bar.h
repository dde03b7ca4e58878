// progress_bar.h - the loading screen's progress bar and the collection of its layouts, found by
// name for loads and saves. Until the bar is drawn the collection keeps its file as read. The bar
// owns nothing. Main thread only.
#pragma once

#include "game/gui/gui_collections.h"
#include "qvrbase/core/tree_file.h"

class TXProgressBarCollection : public TQVRTreeFile
{
public:
  // The layout whose name (a child of the file's first section) equals AName without regard to case;
  // -1 when none.
  Integer IndexOfName(const String& AName) const;
  const String& GetFileName() const { return FileName(); }
};

// The collections it draws with come from TXGuiCollections.
class TXProgressBar : public TXGuiCollections
{
};
