#pragma once

// The main window's messages: the palette dialog and the map view send
// them; the main window relays each, renumbered, to the view or dialog that
// acts on it.
enum class MainWindowMessage : int {
    none = 0,
    setUpMapView = 1025,     // -> MapViewMessage::setUp
    setUpPaletteView = 1026, // -> PaletteMessage::setUpView -> the palette view
    inkDrop = 1027,          // -> MapViewMessage::inkDrop
    inkDropPicked = 1028,    // -> PaletteMessage::releaseButtons
    eraser = 1029,           // -> MapViewMessage::eraser
    brush1x1 = 1030,         // -> MapViewMessage::brush1x1
    brush3x3 = 1031,         // -> MapViewMessage::brush3x3
    brush5x5 = 1032,         // -> MapViewMessage::brush5x5
};
