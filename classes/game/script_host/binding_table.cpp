/*
 * Filters a binding table by program kind and hands the rest to the host; the kind is tested
 * first, so an entry built for another kind causes no refusal.
 */
#include "game/script_host/binding_table.h"

bool XBindingBuilt(const TXBindingEntry& AEntry, TProgramKind AKind)
{
  switch (AEntry.Builds) {
    case bbAll: return AKind == pkEngine || AKind == pkEditor;
    case bbEngine: return AKind == pkEngine;
    case bbEditor: return AKind == pkEditor;
  }
  return false;
}

Integer XRegisterBindingTable(TXDMScript& AHost, std::span<const TXBindingEntry> ATable)
{
  const TProgramKind Kind = ProgramKind();
  Integer Registered = 0;
  for (const TXBindingEntry& E : ATable)
    if (XBindingBuilt(E, Kind) && E.Register(AHost, E.Text))
      ++Registered;
  return Registered;
}
