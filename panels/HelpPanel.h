#pragma once
// Key help: every key and mouse action of the key table, grouped as in the
// README, in a panel that F1 shows and hides. It scrolls when the window is
// too small for it.
// This header includes no GL header.

class HelpPanel {
public:
    // In the current ImGui frame; shown is cleared when the user closes it.
    void draw(bool& shown, float displayWidth, float displayHeight) const;
};
