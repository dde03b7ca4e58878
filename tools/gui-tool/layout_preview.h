// layout_preview.h - gui-tool's stand-in for the menu script of a layout: lists, scrolling and
// pages are set up by scripts in the game, so a layout may carry, in its first section, a
// "Preview" struct of what its script would do, applied by the tool after building:
//   Preview : struct.begin
//      * : struct.begin
//         element = options.list        (dotted path from the layer; empty: the layer itself)
//         RowHeight = 20                (lists and combo boxes: RowHeight, VisibleRows,
//         Items : struct.begin           SelectedMaterial, ItemIndex, Items of "* = text" rows,
//            * = Video<TAB>High          Tabs of "*" structs with Width, Style and Color, and
//         struct.end                     ScrollButtons)
//      struct.end
//   struct.end
// Layers take ScrollEnabled, HScroll and VScroll (each with Decrease, Thumb and Increase button
// templates and Position); scroll bars Buttons and Position; page controls Pages ("*" nodes with
// "name" and a "setup" built as a layout element's) and ActivePage; edit boxes Focused.
#pragma once

#include <functional>

#include "rtl/types.h"

class TQVRParserStruct;
class TXGuiLayer;

// Applies every entry; an entry whose element is missing is reported through AWarn and skipped.
void ApplyLayoutPreview(TXGuiLayer& ALayer, const TQVRParserStruct* APreview,
                        const std::function<void(const String& AWhy)>& AWarn);
