// buttons.h - the button templates of the in-game GUI. Until buttons are drawn the collection keeps
// its file as read; it owns its material library interface. Main thread only.
#pragma once

#include <memory>

#include "qvrbase/core/tree_file.h"

class TXMaterialLibraryInterface;

class TXButtonCollection : public TQVRTreeFile
{
public:
  TXButtonCollection();
  ~TXButtonCollection() override;

  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FMaterials.get(); }
  // The templates and their materials.
  void Clear() override;

private:
  std::unique_ptr<TXMaterialLibraryInterface> FMaterials;
};
