// texture_combiners.h - texture environment combiner set-up from a short text, one statement per
// line ("Tex1:=Tex0+Col;"), applied at once to the current OpenGL context; nothing is stored.
#pragma once

#include "rtl/exceptions.h"

// Bad combiner text or missing support; the offending text in the message is lower-cased and
// without blanks.
class ETextureCombinerError : public Exception { public: using Exception::Exception; };

// Applies every statement, first to last; an error stops at its line, earlier lines stay applied.
void SetupTextureCombiners(const String& AText);
void ParseTextureCombinerLine(const String& ALine);
// Writes the source and the operand mode of one operand of a statement for ADestination.
void ParseTextureCombinerOperand(const String& AOperand, Cardinal ASourceParam, Cardinal AOperandParam,
                                 const String& ADestination);
void CheckTextureCombinerSupport(bool ACondition, const String& AMessage);
// The text without its blanks (other white space stays).
String RemoveSpaces(const String& AText);
