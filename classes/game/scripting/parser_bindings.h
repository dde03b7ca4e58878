// parser_bindings.h - the property-tree routines scripts (and the settings dialog) call: scratch
// nodes made by name and addressed by handle, one active node that reads go to, and the display
// modes listed into the active node. The routines own the scratch nodes; a freed or unknown handle
// is ignored and reads from no active node give 0 or empty text. Main thread only.
#pragma once

#include "rtl/types.h"

class TQVRParserStruct;

// A new scratch node named AName; it becomes the active node. The handle is never 0.
Integer ParserCreate(const String& AName);
// Frees the scratch node of AHandle; the active node is cleared when it lay inside it.
void ParserFreeByHandle(Integer AHandle);
// Clears the active node's children, then adds one child per listed display mode of 32 bits and
// at least AMinWidth x AMinHeight whose aspect ratio is within 0.01 of 16:9 or 16:10 (AWide) or is
// not (not AWide). Each child holds Index (in the display-mode table), Width, Height, MaxFrequency.
void GetAvailableResolutionsToActiveParser(bool AWide, Integer AMinWidth, Integer AMinHeight);
// The number of children of the scratch node; 0 for an unknown handle.
Integer ParserGetCountByHandle(Integer AHandle);
// Makes child AIndex of the scratch node active; an index out of range clears the active node.
void ParserSelectByHandleByIndex(Integer AHandle, Integer AIndex);
// Makes the scratch node active again.
void ParserSelectByHandle(Integer AHandle);
// The value of AKey under the active node; empty without one or when the key is missing.
String ParserGetValueByKey(const String& AKey);
// Its integer value; 0 without an active node or when the key is missing or not a number.
Integer ParserGetIntValueByKey(const String& AKey);

// The active node, nullptr when none (for the binding's callers and tests).
TQVRParserStruct* ParserActiveNode();
