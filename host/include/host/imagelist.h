#pragma once
// Bitmaps and image lists as in-memory records. A module's bitmaps are
// registered by size (the pictures are the project's own and are never
// drawn); an image list cuts an added bitmap into images of its width, as
// the platform does. A destroyed or unknown list answers -1 or FALSE.
#include "host/custcont.h"
#include "host/win.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
using HGDIOBJ = void*;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;

HBITMAP LoadBitmap(HINSTANCE module, const wchar_t* name);
HBITMAP LoadBitmapW(HINSTANCE module, const wchar_t* name);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPel, const void* bits);
BOOL DeleteObject(HGDIOBJ obj);

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST himl);
// The index of the first image added, or -1.
int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF mask);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);

namespace host {
// A bitmap resource of module (id), width by height pixels.
void RegisterBitmap(HINSTANCE module, int id, int width, int height);
}  // namespace host
