// messages.cpp - the message catalogue.
#include "script/messages.h"

namespace {
// Keeps the compiler's message texts in a table indexed directly by message id, and tells from an
// id's place in the enum whether its text takes a position.
struct TMsgRow { TDSMessage Id; const char* Text; };
// The prefix joins the literal after it at compile time. Its two %d come first, so the variable
// name for the %s of dmCantCreateVariable is the third argument.
#define MSG_SYNTAX "Syntax error: Line: %d, Column: %d: "
#define MSG_INTERNAL "Internal error: Line: %d, Column: %d: "
// Rows must stand in enum order, because the lookup uses the id as the index and does not read the
// Id column.
const TMsgRow MsgRows[] = {
  {dmUnknownToken, MSG_SYNTAX "Unknown Token"},
  {dmNameExpected, MSG_SYNTAX "Name expected"},
  {dmInvalidArgument, MSG_SYNTAX "Invalid argument"},
  {dmCloseParenExpected, MSG_SYNTAX "')' expected"},
  {dmInvalidType, MSG_SYNTAX "Invalid type"},
  {dmCompilationError, MSG_SYNTAX "Compilation error"},
  {dmInvalidExpression, MSG_SYNTAX "Invalid expression"},
  {dmSemicolonExpected, MSG_SYNTAX "';' expected"},
  {dmExpressionExpected, MSG_SYNTAX "Expression expected"},
  {dmNameRedeclaration, MSG_SYNTAX "Name redeclaration"},
  {dmCloseBracketExpected, MSG_SYNTAX "']' expected"},
  {dmInvalidLoopDeclaration, MSG_SYNTAX "Invalid loop declaration"},
  {dmVariableExpected, MSG_SYNTAX "Variable expected"},
  {dmIntegerTypeExpected, MSG_SYNTAX "Integer type expected"},
  {dmInvalidTypeDeclaration, MSG_SYNTAX "Invalid type declaraion"},
  {dmAlignSizeExpected, MSG_SYNTAX "Align size expected"},
  {dmInvalidPackSize, MSG_SYNTAX "Invalid packe size"},
  {dmUnknownErrorCategory, MSG_SYNTAX "Unknown error category"},
  {dmBeginExpected, MSG_SYNTAX "'begin' expected"},
  {dmCantCreateVariable, MSG_SYNTAX "Can't create variable %s"},
  {dmUnknownLoopName, MSG_SYNTAX "Unknown loop name"},
  {dmEndExpected, MSG_SYNTAX "'end' expected"},
  {dmBooleanTypeExpected, MSG_SYNTAX "Boolean type expected"},
  {dmUnknownName, MSG_SYNTAX "Unknown Name"},
  {dmCantPassFunctionArgument, MSG_SYNTAX "Can't pass function argument"},
  {dmInvalidSelf, MSG_SYNTAX "Invalid self"},
  {dmNotEnoughArguments, MSG_SYNTAX "Not enough arguments"},
  {dmCantPassArgumentVariableExpected, MSG_SYNTAX "Can't pass argument, variable expected"},
  {dmReadOnly, MSG_SYNTAX "Read only"},
  {dmInvalidOperator, MSG_SYNTAX "Invalid operator"},
  {dmZeroDivision, MSG_SYNTAX "Zero devision"},
  {dmIntegerExpected, MSG_SYNTAX "Integer expected"},
  {dmLoopNameRedefinition, MSG_SYNTAX "Loop name redefinition"},
  {dmMemoryOut, MSG_INTERNAL "Memory out"},
  {dmCantCreateProgram, MSG_INTERNAL "Can't create program"},
  {dmParserFlowCorrupted, MSG_INTERNAL "Parser flow corrupted"},
  {dmInternalUnknownErrorCategory, MSG_INTERNAL "Unknown error category"},
  {dmInvalidFunctionCall, MSG_INTERNAL "Invalid function call"},
  {dmCantPassArgument, MSG_INTERNAL "Can't pass argument"},
  {dmInvalidRecordUsage, MSG_INTERNAL "Invalid record usage"},
  {dmCantExit, MSG_INTERNAL "Can't exit"},
  {dmPostCompilationError, "Linking error: Post compilation error"},
  {dmLinkingError, "Linking error: Linking error"},
};
#undef MSG_SYNTAX
#undef MSG_INTERNAL
// Catches a missing or surplus row, but not two rows that are swapped.
static_assert(sizeof(MsgRows) / sizeof(MsgRows[0]) == dmCount, "one row per message");
} // namespace

const char* DSMessage(TDSMessage AMessage)
{
  // An id of dmCount or above gives an empty text instead of a read beyond the table.
  return AMessage < dmCount ? MsgRows[AMessage].Text : "";
}

// True for ids before dmPostCompilationError, whose texts take line and column. A new positioned
// message therefore belongs ahead of that id in the enum, with its row at the same place.
bool DSMessageHasPosition(TDSMessage AMessage) { return AMessage < dmPostCompilationError; }
