#pragma once
// The bitmap font's glyph image. The generated source (tools/fontgen) holds
// the glyph cells as text rows; fontBitmap is the 256 x 256 RGB texture made
// from them, rows bottom-up as OpenGL reads them. Needs no GL.

constexpr int fontBitmapSide = 256;
constexpr int fontBitmapSize = fontBitmapSide * fontBitmapSide * 3;
// Top eight cell rows of 16 texels, the only ones the font addresses.
constexpr int fontGlyphRowCount = 128;

// Grey levels 0..15 as characters (lightest first).
extern const char fontGlyphRamp[17];
// fontGlyphRowCount rows of fontBitmapSide characters, the top texel row first.
extern const char* const fontGlyphRows[fontGlyphRowCount];

// 196,608 bytes: R, G, B per texel. Filled before main runs.
extern unsigned char fontBitmap[fontBitmapSize];
