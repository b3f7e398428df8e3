/*
 * Models GDI bitmaps and image lists as records of sizes and counts, without pixels.
 * RegisterBitmap sets the size that LoadBitmap gives a resource id, and ImageList_Add works out
 * from a bitmap's width how many icons it adds. A handle is the address of its record, which the
 * maps in Gdi own until DeleteObject or ImageList_Destroy erases it. One mutex guards these maps.
 */
#include "host/imagelist.h"

#include <map>
#include <memory>
#include <mutex>

struct HBITMAP__ {
  int width;
  int height;
};

struct HIMAGELIST__ {
  int cx;
  int cy;
  int count = 0;
};

namespace {

struct Gdi {
  std::mutex lock;
  std::map<std::pair<HINSTANCE, int>, std::pair<int, int>> resources;
  std::map<HBITMAP, std::unique_ptr<HBITMAP__>> bitmaps;
  std::map<HIMAGELIST, std::unique_ptr<HIMAGELIST__>> lists;
};

// Never freed, so handles can still be released by static destructors at exit.
Gdi& gdi() {
  static Gdi* g = new Gdi;
  return *g;
}

// The caller must hold the lock, here and in the two find functions. The mutex is not recursive,
// so they must not take it themselves.
HBITMAP make_bitmap(int w, int h) {
  auto b = std::make_unique<HBITMAP__>(HBITMAP__{w, h});
  HBITMAP handle = b.get();
  gdi().bitmaps.emplace(handle, std::move(b));
  return handle;
}

// Searches by the handle's value without dereferencing it, so a null or unknown handle gives null.
HIMAGELIST__* find_list(HIMAGELIST h) {
  auto it = gdi().lists.find(h);
  return it == gdi().lists.end() ? nullptr : it->second.get();
}

HBITMAP__* find_bitmap(HBITMAP h) {
  auto it = gdi().bitmaps.find(h);
  return it == gdi().bitmaps.end() ? nullptr : it->second.get();
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE module, const wchar_t* name) {
  // Only integer ids can be looked up. Such a name is a small number in pointer form and must not
  // be read as text.
  if (!IS_INTRESOURCE(name)) return nullptr;
  std::lock_guard<std::mutex> g(gdi().lock);
  auto it = gdi().resources.find({module, static_cast<int>(reinterpret_cast<UINT_PTR>(name))});
  // Each load makes a separate bitmap, which the caller has to release with DeleteObject.
  return it == gdi().resources.end() ? nullptr : make_bitmap(it->second.first, it->second.second);
}

HBITMAP LoadBitmapW(HINSTANCE module, const wchar_t* name) { return LoadBitmap(module, name); }

HBITMAP CreateBitmap(int width, int height, UINT, UINT, const void*) {
  if (width <= 0 || height <= 0) return nullptr;
  std::lock_guard<std::mutex> g(gdi().lock);
  return make_bitmap(width, height);
}

BOOL DeleteObject(HGDIOBJ obj) {
  std::lock_guard<std::mutex> g(gdi().lock);
  return gdi().bitmaps.erase(static_cast<HBITMAP>(obj)) ? TRUE : FALSE;
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  std::lock_guard<std::mutex> g(gdi().lock);
  auto l = std::make_unique<HIMAGELIST__>(HIMAGELIST__{cx, cy});
  HIMAGELIST h = l.get();
  gdi().lists.emplace(h, std::move(l));
  return h;
}

BOOL ImageList_Destroy(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(gdi().lock);
  return gdi().lists.erase(himl) ? TRUE : FALSE;
}

int ImageList_Add(HIMAGELIST himl, HBITMAP image, HBITMAP) {
  std::lock_guard<std::mutex> g(gdi().lock);
  HIMAGELIST__* l = find_list(himl);
  HBITMAP__* b = find_bitmap(image);
  if (!l || !b) return -1;
  // Icons lie side by side: a bitmap 80 pixels wide adds 5 icons to a list of 16-pixel ones, and
  // leftover columns are dropped. ImageList_Create refuses a cx of 0, so the division is defined.
  const int n = b->width / l->cx;
  if (n <= 0) return -1;
  const int first = l->count;
  l->count += n;
  // The index of the first icon added; with 3 icons present, adding 5 returns 3 and leaves 8.
  return first;
}

int ImageList_AddMasked(HIMAGELIST himl, HBITMAP image, COLORREF) { return ImageList_Add(himl, image, nullptr); }

int ImageList_GetImageCount(HIMAGELIST himl) {
  std::lock_guard<std::mutex> g(gdi().lock);
  HIMAGELIST__* l = find_list(himl);
  return l ? l->count : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy) {
  std::lock_guard<std::mutex> g(gdi().lock);
  HIMAGELIST__* l = find_list(himl);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

namespace host {

void RegisterBitmap(HINSTANCE module, int id, int width, int height) {
  std::lock_guard<std::mutex> g(gdi().lock);
  gdi().resources[{module, id}] = {width, height};
}

}  // namespace host
