/*
 * Puts pictures on custom buttons from two image lists cut out of strip bitmaps. Both setters look
 * up a control's ICustButton, settle on a picture index and end in ShowPicture, which also gives
 * the interface back. The lists are function-local statics that keep what the first call loaded,
 * so the bitmaps have to be registered before the first button is drawn.
 */
#include "panel/rollout_pictures.h"

#include "host/custcont.h"
#include "host/imagelist.h"
#include "panel/rigid_strings.h"

namespace {

// Bitmap resources: the picture strip and its mask.
constexpr int kSwitchBitmap = 2078;
constexpr int kSwitchMask = 2079;
constexpr int kSwitchWidth = 54;
constexpr int kSwitchHeight = 16;
constexpr int kSwitchCount = 3;
constexpr int kListBitmap = 2034;
constexpr int kListMask = 2035;
constexpr int kListSize = 25;
constexpr int kListCount = 5;

// ImageList_Add copies the bitmaps and cuts the strip by the list's picture width, so a 162 pixel
// strip becomes three 54 pixel pictures, numbered from 0. Because of the copy the caller may have
// the loaded bitmaps deleted.
HIMAGELIST MakeImageList(int width, int height, int bitmap, int mask, bool deleteBitmaps) {
  HIMAGELIST list = ImageList_Create(width, height, ILC_MASK | ILC_COLOR32, 1, 0);
  HINSTANCE module = RigidModule();
  HBITMAP image = LoadBitmap(module, MAKEINTRESOURCE(bitmap));
  HBITMAP imageMask = LoadBitmap(module, MAKEINTRESOURCE(mask));
  ImageList_Add(list, image, imageMask);
  if (deleteBitmaps) {
    DeleteObject(image);
    DeleteObject(imageMask);
  }
  return list;
}

// The switch bitmaps stay loaded with their list, for the process.
HIMAGELIST SwitchImages() {
  static HIMAGELIST list = MakeImageList(kSwitchWidth, kSwitchHeight, kSwitchBitmap, kSwitchMask, false);
  return list;
}

HIMAGELIST ListImages() {
  static HIMAGELIST list = MakeImageList(kListSize, kListSize, kListBitmap, kListMask, true);
  return list;
}

// One index fills all four state slots, so the picture does not follow the button's state by
// itself: the caller has to come back after a change. The button is released here and must not be
// used afterwards.
void ShowPicture(ICustButton* button, HIMAGELIST list, int picture, int width, int height) {
  button->SetImage(list, picture, picture, picture, picture, width, height);
  button->SetHighlightColor(kRigidButtonHighlight);
  ReleaseICustButton(button);
}

}  // namespace

void UpdateSwitchButton(HWND window, int id) {
  ICustButton* button = GetICustButton(GetDlgItem(window, id));
  if (!button) return;
  HIMAGELIST list = SwitchImages();
  // Disabled is tested first, so a checked button that is disabled shows picture 2, not 1.
  const int picture = !button->IsEnabled() ? kSwitchDisabled : button->IsChecked() ? kSwitchOn : kSwitchOff;
  ShowPicture(button, list, picture, kSwitchWidth, kSwitchHeight);
}

void SetListButtonImage(HWND window, int id, int picture) {
  ICustButton* button = GetICustButton(GetDlgItem(window, id));
  if (!button) return;
  ShowPicture(button, ListImages(), picture, kListSize, kListSize);
}

void RegisterRigidPictures(HINSTANCE module) {
  // The registered width is that of the whole strip, 54 * 3 = 162 here and 25 * 5 = 125 for the
  // list pictures; a new picture needs its count raised as well.
  host::RegisterBitmap(module, kSwitchBitmap, kSwitchWidth * kSwitchCount, kSwitchHeight);
  host::RegisterBitmap(module, kSwitchMask, kSwitchWidth * kSwitchCount, kSwitchHeight);
  host::RegisterBitmap(module, kListBitmap, kListSize * kListCount, kListSize);
  host::RegisterBitmap(module, kListMask, kListSize * kListCount, kListSize);
}
