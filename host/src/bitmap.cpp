/*
 * Holds images in memory as rows of BMM_Color_64 pixels, fills them from image files through the
 * decoder, and tells receivers when a watched file changes on disk. The watch list, the log of
 * displayed bitmaps and the last load error are function-local statics shared by all bitmaps.
 * SetNotify puts a bitmap on the watch list and the destructor takes it off, so the raw pointers
 * there stay valid. CheckWatchedBitmaps has to be called for changes to be noticed.
 */
#include "host/bitmap.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/image_decode.h"

namespace {

// mtime and size are the file state last seen, the baseline for the next check.
struct Watch {
  Bitmap* bm;
  std::wstring file;
  struct timespec mtime;
  off_t size;
};

std::vector<Watch>& Watches() {
  static std::vector<Watch> w;
  return w;
}

std::vector<host::BitmapDisplay>& Displays() {
  static std::vector<host::BitmapDisplay> d;
  return d;
}

std::wstring& LastError() {
  static std::wstring e;
  return e;
}

// A file that can't be read gives a zero time and size -1, so its disappearance and its return
// both compare as changes.
bool Stat(const std::wstring& file, struct timespec& mtime, off_t& size) {
  struct stat st {};
  if (::stat(host::wide_to_utf8(file).c_str(), &st) != 0) {
    mtime = {};
    size = -1;
    return false;
  }
  mtime = st.st_mtim;
  size = st.st_size;
  return true;
}

void Unwatch(Bitmap* bm) {
  auto& w = Watches();
  w.erase(std::remove_if(w.begin(), w.end(), [bm](const Watch& x) { return x.bm == bm; }), w.end());
}

BitmapManager g_manager;

}  // namespace

BitmapManager* TheManager = &g_manager;

BitmapNotify::~BitmapNotify() = default;

// Pixels are stored row by row, so (x, y) is at y * width + x. Both factors are widened before the
// multiplication to keep the product out of int.
Bitmap::Bitmap(int width, int height, std::wstring file)
    : width_(width), height_(height), file_(std::move(file)),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

Bitmap::~Bitmap() { Unwatch(this); }

int Bitmap::GetPixels(int x, int y, int count, BMM_Color_64* out) const {
  // The test subtracts count from the width because x + count could overflow. With width 10 and
  // count 4, x may be at most 6. A count of 0 succeeds and copies nothing.
  if (!out || count < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - count) return 0;
  std::copy_n(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x, count, out);
  return 1;
}

int Bitmap::PutPixels(int x, int y, int count, const BMM_Color_64* in) {
  if (!in || count < 0 || x < 0 || y < 0 || y >= height_ || x > width_ - count) return 0;
  std::copy_n(in, count, pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x);
  return 1;
}

void Bitmap::SetNotify(BitmapNotify* bmnot) {
  // Dropping the old entry first keeps at most one watch per bitmap. A bitmap without a file keeps
  // its receiver but is not watched.
  Unwatch(this);
  notify_ = bmnot;
  if (!bmnot || file_.empty()) return;
  Watch w{this, file_, {}, -1};
  Stat(file_, w.mtime, w.size);
  Watches().push_back(w);
}

int Bitmap::Display(const MCHAR* title, int position, BOOL autonomous, BOOL savebutton) {
  // Nothing is drawn here: the request is recorded for BitmapDisplays to return.
  Displays().push_back({title ? title : L"", file_, width_, height_, position, autonomous != FALSE,
                        savebutton != FALSE});
  return 1;
}

void Bitmap::DeleteThis() { delete this; }

Bitmap* BitmapManager::Create(BitmapInfo* bi) {
  if (!bi || bi->Width() < 1 || bi->Height() < 1 || bi->Width() > host::kMaxImageSide ||
      bi->Height() > host::kMaxImageSide)
    return nullptr;
  if (bi->Type() == BMM_NO_TYPE) bi->SetType(BMM_TRUE_64);
  return new Bitmap(bi->Width(), bi->Height(), std::wstring());
}

Bitmap* BitmapManager::Load(BitmapInfo* bi, BMMRES* status) {
  if (status) *status = BMMRES_FILENOTFOUND;
  if (!bi || !*bi->Name()) {
    LastError() = L"no image file is named";
    return nullptr;
  }
  host::DecodedImage img;
  if (!host::ReadImageFile(bi->Name(), img, LastError())) {
    // The status depends on the wording of the decoder's message, so the "cannot open" prefix must
    // stay the same in both places.
    if (status) *status = LastError().rfind(L"cannot open", 0) == 0 ? BMMRES_FILENOTFOUND : BMMRES_INVALIDFORMAT;
    return nullptr;
  }
  LastError().clear();
  auto* bm = new Bitmap(img.width, img.height, bi->Name());
  bm->pixels_ = std::move(img.pixels);
  bi->SetWidth(img.width);
  bi->SetHeight(img.height);
  bi->SetType(BMM_TRUE_64);
  if (status) *status = BMMRES_SUCCESS;
  return bm;
}

BOOL BitmapManager::DelBitmap(Bitmap* bm) {
  if (!bm) return FALSE;
  bm->DeleteThis();
  return TRUE;
}

PBBitmap::~PBBitmap() {
  if (bm) bm->DeleteThis();
}

void PBBitmap::Load() {
  // The old bitmap goes first, so a failed load leaves bm null.
  if (bm) {
    bm->DeleteThis();
    bm = nullptr;
  }
  bm = TheManager->Load(&bi);
}

namespace host {

const std::vector<BitmapDisplay>& BitmapDisplays() { return Displays(); }
void ClearBitmapDisplays() { Displays().clear(); }
const std::wstring& LastBitmapError() { return LastError(); }

int CheckWatchedBitmaps() {
  // Receivers are collected before any is called, because a callback may add or remove watches and
  // so invalidate the loop over the list.
  std::vector<BitmapNotify*> changed;
  for (Watch& w : Watches()) {
    struct timespec mtime {};
    off_t size = -1;
    Stat(w.file, mtime, size);
    if (mtime.tv_sec == w.mtime.tv_sec && mtime.tv_nsec == w.mtime.tv_nsec && size == w.size) continue;
    // The new state is stored before the callbacks run, so one change is reported once.
    w.mtime = mtime;
    w.size = size;
    if (w.bm->GetNotify()) changed.push_back(w.bm->GetNotify());
  }
  // A receiver typically reloads, which deletes the bitmap it was told about.
  for (BitmapNotify* n : changed) n->Changed(BMNOTIFY_FLAG_STORAGE_CHANGE);
  return static_cast<int>(changed.size());
}

}  // namespace host
