// script_parser.cpp - the Parser unit's host functions: property trees.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> ParserFunctions{
#include "parser_table.inc"
};

} // namespace

std::span<const TXBindingEntry> ParserScriptFunctionTable() { return ParserFunctions; }

void RegisterParserScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, ParserFunctions);
}
