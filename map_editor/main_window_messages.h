#pragma once

// The main window's messages: the main loop, the palette dialog and the map
// view send them; the main window relays each, renumbered, to the view or
// dialog that acts on it.
namespace main_window_messages {
constexpr int kSetUpMapView = 1025;     // -> map view 1025
constexpr int kSetUpPaletteView = 1026; // -> palette dialog 1025 -> palette view
constexpr int kInkDrop = 1027;          // -> map view 1026
constexpr int kInkDropPicked = 1028;    // -> palette dialog 1026 (brush buttons released)
constexpr int kEraser = 1029;           // -> map view 1027
constexpr int kBrush1x1 = 1030;         // -> map view 1028
constexpr int kBrush3x3 = 1031;         // -> map view 1029
constexpr int kBrush5x5 = 1032;         // -> map view 1030
} // namespace main_window_messages
