#pragma once
// Where panels may lie: the display less a margin, never less than one
// pixel wide or high, so that panels stay inside a window of any size.
// This header includes no GL header.

struct PanelRect {
    float left, top, right, bottom;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
};

inline PanelRect panelArea(float displayWidth, float displayHeight) {
    const float margin = 8;
    PanelRect area{margin, margin, displayWidth - margin, displayHeight - margin};
    // Too small for the margin: the whole display, at least one pixel.
    if (area.right < area.left + 1) area.left = 0, area.right = displayWidth < 1 ? 1 : displayWidth;
    if (area.bottom < area.top + 1) area.top = 0, area.bottom = displayHeight < 1 ? 1 : displayHeight;
    return area;
}

// How much larger than ImGui's 13-pixel default the panels are drawn, so
// that they stay readable in a large window: 1 up to 1024 x 768, then in
// quarter steps with the window's smaller side ratio, at most 4.
inline float panelScale(float displayWidth, float displayHeight) {
    const float byWidth = displayWidth / 1024;
    const float byHeight = displayHeight / 768;
    if (!(byWidth > 1) || !(byHeight > 1)) return 1;  // also a NaN size
    float ratio = byWidth < byHeight ? byWidth : byHeight;
    if (ratio > 4) ratio = 4;
    return float(int(ratio * 4)) / 4;
}
