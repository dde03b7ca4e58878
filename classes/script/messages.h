// messages.h - the catalogue of compiler messages: every text the compiler reports, in one table.
// Positioned texts take the line and the column of the token as their first two arguments.
#pragma once

#include "rtl/types.h"

enum TDSMessage : Byte {
  dmUnknownToken, dmNameExpected, dmInvalidArgument, dmCloseParenExpected, dmInvalidType, dmCompilationError,
  dmInvalidExpression, dmSemicolonExpected, dmExpressionExpected, dmNameRedeclaration, dmCloseBracketExpected,
  dmInvalidLoopDeclaration, dmVariableExpected, dmIntegerTypeExpected, dmInvalidTypeDeclaration,
  dmAlignSizeExpected, dmInvalidPackSize, dmUnknownErrorCategory, dmBeginExpected, dmCantCreateVariable,
  dmUnknownLoopName, dmEndExpected, dmBooleanTypeExpected, dmUnknownName, dmCantPassFunctionArgument,
  dmInvalidSelf, dmNotEnoughArguments, dmCantPassArgumentVariableExpected, dmReadOnly, dmInvalidOperator,
  dmZeroDivision, dmIntegerExpected, dmLoopNameRedefinition,
  dmMemoryOut, dmCantCreateProgram, dmParserFlowCorrupted, dmInternalUnknownErrorCategory, dmInvalidFunctionCall,
  dmCantPassArgument, dmInvalidRecordUsage, dmCantExit,
  dmPostCompilationError, dmLinkingError,
  dmCount,
};

// The format text of a message: "Syntax error: Line: %d, Column: %d: ..." and its kin.
const char* DSMessage(TDSMessage AMessage);
// True for the two "Linking error: " texts, which carry no position.
bool DSMessageHasPosition(TDSMessage AMessage);
