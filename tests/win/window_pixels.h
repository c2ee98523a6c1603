// What a display window shows, pixel for pixel, and the drawing of a number
// as a display window draws it, to compare with.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "display/display_window.h"
#include "win/dib_image.h"

namespace win_test {

// What a display window shows: its client area as it is painted now,
// copied from its drawing context into `image` (made at the client area's
// size). A window keeps its painted pixels for such a copy (Wine in its
// window surface, Windows with desktop composition in its redirection
// surface), also where other windows cover it; under Wine a window has no
// surface beyond the screen's edges.
void CaptureWindow(HWND window, win::DibImage& image);
// Draws `text` into `image` as a display window draws its number in
// `style`: an image 5 pixels wider than the text's extent, the key colour
// around digits of the text colour.
void DrawNumber(const WindowStyle& style, const std::wstring& text,
                win::DibImage& image);
// The size of that drawing.
SIZE NumberSize(const WindowStyle& style, const std::wstring& text);
// Whether `window` shows exactly that drawing: it has its size and, pixel
// for pixel, its image.
bool Shows(HWND window, const WindowStyle& style, const std::wstring& text);

// The LOGFONTW of the default font (40 points of "黑体") at the vertical
// resolution of a memory drawing context, built by hand.
LOGFONTW DefaultLogFont();

// The rectangle a window gets when its settings cannot be read: the client
// area of the primary screen's width and half its height.
RECT DefaultRect();

// The bitmap an image holds, as its drawing context has it selected; null
// when it holds none.
HBITMAP BitmapOf(const win::DibImage& image);
// The colour of one pixel; 0xFFFFFFFF outside the image.
COLORREF PixelAt(const win::DibImage& image, int x, int y);
// Every pixel of the image, row by row from the top.
std::vector<COLORREF> PixelsOf(const win::DibImage& image);
// Counts the pixels of the image that have exactly this colour.
int CountPixels(const win::DibImage& image, COLORREF colour);
// Whether every pixel of columns [x0, x1) is `colour`.
bool ColumnsAre(const win::DibImage& image, int x0, int x1, COLORREF colour);

}  // namespace win_test
