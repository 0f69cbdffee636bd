#pragma once
// ASCII text in window pixels from the built-in 16 x 16-cell font texture.
// Glyphs are 15 x 15 pixels with a 10-pixel advance; codes below 32 and from
// 160 up are skipped without advancing. This header includes no GL header;
// every call needs the current GL context.

// Stores the window size that text is laid out in; the first call also
// creates the font texture. GLUT's first reshape makes that call.
void resizeFont(int width, int height);

// White, blended text; (x, y) is the bottom-left of the first glyph in window
// pixels with y counted down from the top edge. Null or empty draws nothing,
// and so does any text before the first resizeFont.
void drawString(int x, int y, const char* text);

// The same with a colour, and blending switched on or off.
void drawText(int x, int y, const char* text, float r, float g, float b, bool blend);

// Font state, for the application and for checks.
int fontScreenWidth();
int fontScreenHeight();
// GL name of the font texture; 0 before the first resizeFont.
unsigned int fontTextureName();
