// binding_table.h - the registration tables of the binding units, and how a unit is written.
//
// A unit's host functions are data: one line per function in scripting/units/<unit>.decl,
//
//   <position> TAB <builds> TAB <declaration text> TAB <routine> [TAB <failure note>]
//
//   position     the order key inside the unit (unique; leave gaps, registration walks them upwards)
//   builds       all, engine or editor: the program kinds that register the function
//   declaration  the script header byte for byte, leading blank and trailing "; stdcall;" included
//   routine      the C++ routine behind it: a function of scripting/script_<unit>.cpp (or of a header
//                the unit shares), or a family line of scripting/families.h such as
//                XMy<ScrGetFooByHandle>
//   failure note what the function gives when it cannot act, for the reference pages (optional)
//
// Lines starting with "#" are comments; the text after " - " on the first one is the unit's summary
// on its reference page. Positions go in blocks of 10,000 per family of the unit's functions, 10 a row
// (10010, 10020, ...; the next family from 20010). At build time script-bindgen parses every declaration with
// the compiler's own header parser and writes <unit>_table.inc: one TXBindingEntry per line whose
// XBind<kinds> static_asserts that the routine's C++ signature is exactly the declared kinds:
//
//   script kind   parameter       var parameter     result
//   Integer       Integer         TDSVar<Integer>   Integer
//   Float         Single          TDSVar<Single>    Single
//   Boolean       bool            TDSVar<bool>      bool
//   String        const String&   TDSVar<String>    String
//   Char          AnsiChar        TDSVar<AnsiChar>
//   Byte          Byte            TDSVar<Byte>
//   (procedure)                                     void
//
// so a transcription slip fails the build at the .decl line, naming the routine. A var output is
// written only when the routine calls Set on it. Handles travel as Integer and are decoded through
// GetDMScript()->Cast...() or GroupFromHandle; a function that cannot act returns its failure value
// (0, 0.0, False, empty) and raises nothing, except the few that throw EDSScriptError, which ends
// the script run and reaches whoever ran the state.
//
// The unit's registration routine (script_<unit>.cpp) registers its table, then declares the unit's
// constants and host variables with CreateConstant / CreateHostVariable in their order. After a
// change, `script-bindgen docs classes/game/scripting/units --out docs/script-api` regenerates the
// reference pages (a test compares them).
#pragma once

#include <span>
#include <type_traits>
#include <utility>

#include "game/script_host/dm_script.h"
#include "platform/program.h"
#include "script/sandbox/host_routine.h"

enum TXBindingBuilds : Byte { bbAll, bbEngine, bbEditor };

struct TXBindingEntry
{
  Integer Position;
  TXBindingBuilds Builds;
  const char* Text;                            // the declaration as scripts see it
  TDSFunction* (*Register)(TXDMScript& AHost, const String& AText);
};

// Registers the entries the running program kind builds, in table order (script-bindgen writes the
// tables sorted by position); refused ones are logged by the host and skipped. Answers how many
// registered.
Integer XRegisterBindingTable(TXDMScript& AHost, std::span<const TXBindingEntry> ATable);
// Whether a program of this kind registers the entry (the updater registers nothing).
bool XBindingBuilt(const TXBindingEntry& AEntry, TProgramKind AKind);

// XBind<R(A...)>: the declared kinds as a C++ function type (table above).
template <typename TSignature> struct XBind;

template <typename R, typename... A>
struct XBind<R(A...)>
{
  using TRoutine = R (*)(A...);

  template <auto ARoutine>
  static TDSFunction* Entry(TXDMScript& AHost, const String& AText)
  {
    static_assert(std::is_same_v<decltype(ARoutine), TRoutine>,
                  "the routine's C++ parameters or result differ from the kinds its declaration names");
    return AHost.RegisterFixedRoutine<ARoutine>(AText);
  }

  // What the routine's trap stub runs: reads the arguments from the guest stack, calls the routine
  // and writes its result.
  template <auto ARoutine>
  static void Adapter(TDSTrapFrame& AFrame)
  {
    DSInvokeHost<R, TRoutine, A...>(AFrame, ARoutine, std::index_sequence_for<A...>());
  }
};
