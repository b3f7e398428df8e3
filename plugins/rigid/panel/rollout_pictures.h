#pragma once
// The pictures of the Rigid plug-in's rollout buttons: check buttons drawn
// as ON/OFF switches (54 x 16) and the node-list buttons' small pictures
// (25 x 25). Each image list is made at first use and kept for the process.
#include "host/win.h"

// Switch pictures.
inline constexpr int kSwitchOff = 0;
inline constexpr int kSwitchOn = 1;
inline constexpr int kSwitchDisabled = 2;

// List button pictures.
inline constexpr int kListPicturePick = 0;
inline constexpr int kListPictureAll = 1;
inline constexpr int kListPictureInvert = 2;
inline constexpr int kListPictureAdd = 3;
inline constexpr int kListPictureRemove = 4;

// The colour of a pressed check button, on switches and list buttons alike.
inline constexpr COLORREF kRigidButtonHighlight = RGB(255, 100, 0);

// Gives check button id of window its switch picture: disabled, else on
// when checked, else off. A control that is no custom button is left alone.
void UpdateSwitchButton(HWND window, int id);
// Gives list button id of window the list picture given.
void SetListButtonImage(HWND window, int id, int picture);

// The pictures' bitmaps, registered with the module's resources.
void RegisterRigidPictures(HINSTANCE module);
