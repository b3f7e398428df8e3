#pragma once
// Bitmaps of the host: BitmapInfo describes an image (size, type, file
// name), Bitmap holds its pixels as 64-bit colour (16 bits a channel), the
// bitmap manager TheManager creates and loads bitmaps, and PBBitmap is the
// value of a TYPE_BITMAP parameter: a BitmapInfo naming a file plus the
// bitmap loaded from it, if any. A bitmap with a notify receiver watches its
// file: when the file changes, the receiver's Changed runs at the host's next
// message pump. Bitmap::Display opens the host's image window, which the
// stand-in records (host::BitmapDisplays).
#include <memory>
#include <string>
#include <vector>

#include "host/bmm_color.h"
#include "host/strings.h"
#include "host/win.h"

// Bitmap type codes (BitmapInfo::Type).
inline constexpr int BMM_NO_TYPE = 0;
inline constexpr int BMM_TRUE_32 = 5;
inline constexpr int BMM_TRUE_64 = 6;

// Results of the manager's Load.
using BMMRES = int;
inline constexpr BMMRES BMMRES_SUCCESS = 0;
inline constexpr BMMRES BMMRES_ERRORTAKENCARE = 1;
inline constexpr BMMRES BMMRES_FILENOTFOUND = 2;
inline constexpr BMMRES BMMRES_INVALIDFORMAT = 3;

// Positions of the image window.
inline constexpr int BMM_CN = 5;

// What Changed is told.
inline constexpr ULONG BMNOTIFY_FLAG_STORAGE_CHANGE = 0x1;

class BitmapInfo {
 public:
  BitmapInfo() = default;
  explicit BitmapInfo(const MCHAR* name) { SetName(name); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Type() const { return type_; }
  void SetWidth(int w) { width_ = w; }
  void SetHeight(int h) { height_ = h; }
  void SetType(int t) { type_ = t; }
  const MCHAR* Name() const { return name_.c_str(); }
  void SetName(const MCHAR* name) { name_ = name ? name : L""; }

 private:
  int width_ = 0;
  int height_ = 0;
  int type_ = BMM_NO_TYPE;
  std::wstring name_;
};

class BitmapNotify {
 public:
  virtual ~BitmapNotify();
  // The watched file changed; flags say how.
  virtual int Changed(ULONG flags) = 0;
};

class Bitmap {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Copies count pixels of row y from x on into out; 0 when the span is not
  // inside the bitmap (nothing copied).
  int GetPixels(int x, int y, int count, BMM_Color_64* out) const;
  int GetLinearPixels(int x, int y, int count, BMM_Color_64* out) const { return GetPixels(x, y, count, out); }
  int PutPixels(int x, int y, int count, const BMM_Color_64* in);
  // Watches the file this bitmap came from (null stops watching).
  void SetNotify(BitmapNotify* bmnot);
  BitmapNotify* GetNotify() const { return notify_; }
  // Opens the host's image window on the bitmap (recorded).
  int Display(const MCHAR* title = nullptr, int position = BMM_CN, BOOL autonomous = FALSE, BOOL savebutton = TRUE);
  // Frees the bitmap (the manager's DelBitmap does the same).
  void DeleteThis();

 private:
  friend class BitmapManager;
  Bitmap(int width, int height, std::wstring file);
  ~Bitmap();
  int width_;
  int height_;
  std::wstring file_;
  std::vector<BMM_Color_64> pixels_;
  BitmapNotify* notify_ = nullptr;
};

class BitmapManager {
 public:
  // A new bitmap of bi's size, every pixel 0; null for a size that is not
  // between 1 and host::kMaxImageSide a side.
  Bitmap* Create(BitmapInfo* bi);
  // Loads bi's file and sets bi's size and type; null (with status) when the
  // file is missing, damaged, unsupported or too large.
  Bitmap* Load(BitmapInfo* bi, BMMRES* status = nullptr);
  BOOL DelBitmap(Bitmap* bm);
};
extern BitmapManager* TheManager;

// The value of a bitmap parameter.
class PBBitmap {
 public:
  PBBitmap() = default;
  explicit PBBitmap(const BitmapInfo& info) : bi(info) {}
  ~PBBitmap();
  PBBitmap(const PBBitmap&) = delete;
  PBBitmap& operator=(const PBBitmap&) = delete;
  // (Re)loads bm from bi's file; bm stays null when that fails.
  void Load();

  BitmapInfo bi;
  Bitmap* bm = nullptr;
};

namespace host {

struct BitmapDisplay {
  std::wstring title;
  std::wstring file;
  int width = 0;
  int height = 0;
  int position = 0;
  bool autonomous = false;
  bool saveButton = false;
};
const std::vector<BitmapDisplay>& BitmapDisplays();
void ClearBitmapDisplays();
// The last load error of the manager (empty after a success).
const std::wstring& LastBitmapError();
// Tells the receivers of bitmaps whose files changed since they were read
// (the message pump calls it); returns how many were told.
int CheckWatchedBitmaps();

}  // namespace host
