// parser_bindings.h - the property-tree host functions that C++ calls too (the settings dialog lists
// the display modes through them): they work on the script host's parser root and its selected
// node, as the Parser unit's functions do (script_parser.cpp). A handle that designates no live node
// is ignored; reads without a selected node give 0 or empty text. Main thread only.
#pragma once

#include "rtl/types.h"

class TQVRParserStruct;

// The node at the dotted key under the parser root, made when missing, emptied and selected; its
// handle. An empty key selects nil and gives 0.
Integer ParserCreate(const String& AName);
// Frees the node with its subtree; the selection and the handles inside it become nil. A node an
// owner holds as its whole tree (one without parent) is refused: nothing is freed, a line is logged.
void ParserFreeByHandle(Integer AHandle);
// False when no node is selected. Otherwise clears the selected node's children, then adds one child
// "*" per display mode after the desktop entry that has 32 bits and at least AMinWidth x AMinHeight,
// whose aspect ratio is within 0.01 of 16:9 or 16:10 (AWide) or off both by at least 0.01 (not
// AWide): Index (in the display-mode table), Width, Height, ColorDepth, MaxFrequency, Description,
// and Default (True) for the screen's current size. True.
bool GetAvailableResolutionsToActiveParser(bool AWide, Integer AMinWidth, Integer AMinHeight);
// The number of children of the node; 0 for an unknown handle.
Integer ParserGetCountByHandle(Integer AHandle);
// Selects child AIndex of the node (nil out of range); the handle of what it selected.
Integer ParserSelectByHandleByIndex(Integer AHandle, Integer AIndex);
// Selects the node (nil for a value that designates none); its handle.
Integer ParserSelectByHandle(Integer AHandle);
// The value of AKey under the selected node; empty without one or when the key is missing.
String ParserGetValueByKey(const String& AKey);
// Its integer value; 0 without a selected node or when the key is missing or not a number.
Integer ParserGetIntValueByKey(const String& AKey);

// The selected node, nullptr when none.
TQVRParserStruct* ParserActiveNode();
