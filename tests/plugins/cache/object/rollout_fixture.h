/*
 * Drives the rollouts of one cache object through their windows, as a user would. Open has to come
 * first: it creates the object and its node and puts it in the panel, and the other helpers reach
 * controls, list box and parameters through that object. Press clicks a button, while Status,
 * Lines and SelectedLines read back what is shown, so tests compare the panel's state with the
 * parameters. TearDown closes the panel and lets go of SHIFT before the scene is taken down.
 */
#pragma once
// A cache object open in the command panel, with the user's clicks on its
// rollouts' controls and what the controls show.
#include <string>
#include <vector>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/interface.h"
#include "object/cache_params.h"
#include "object/cache_rollouts.h"
#include "support/host_fixtures.h"

namespace cachetest {

class CacheRollouts : public CacheObjectScene {
 protected:
  void TearDown() override {
    host::SetEditedObject(nullptr);
    host::SetKeyDown(VK_SHIFT, false);
    CacheObjectScene::TearDown();
  }
  // A cache object in a node, open in the panel.
  void Open(const std::wstring& file = L"") {
    node = AddCacheNode(&obj, file);
    host::SetEditedObject(obj);
  }
  HWND Ctrl(MapID map, int id) const { return GetDlgItem(obj->rolloutWindows[map], id); }
  // SHIFT is set for the click alone and released at once, so it cannot leak into the next one.
  // The result is about the click, not about whether the operation behind it succeeded.
  bool Press(MapID map, int id, bool shift = false) {
    host::SetKeyDown(VK_SHIFT, shift);
    const bool pressed = host::ClickButton(Ctrl(map, id));
    host::SetKeyDown(VK_SHIFT, false);
    return pressed;
  }
  // Gives an empty string when the control is not there, the same as for an empty field.
  std::wstring Status(MapID map, int id) const {
    wchar_t text[256] = {};
    if (ICustStatus* s = GetICustStatus(Ctrl(map, id))) {
      s->GetText(text, 256);
      ReleaseICustStatus(s);
    }
    return text;
  }
  std::vector<std::wstring> Lines() const {
    HWND list = Ctrl(QuarvexTools::kMapRecord, QuarvexTools::IDC_NODE_LIST);
    std::vector<std::wstring> lines;
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t text[256] = {};
      SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      lines.emplace_back(text);
    }
    return lines;
  }
  std::vector<int> SelectedLines() const {
    HWND list = Ctrl(QuarvexTools::kMapRecord, QuarvexTools::IDC_NODE_LIST);
    std::vector<int> sel;
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
      if (SendMessage(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0) sel.push_back(static_cast<int>(i));
    return sel;
  }
  std::vector<INode*> AddBoxes(const std::vector<std::wstring>& names) {
    std::vector<INode*> nodes;
    float x = 0.0f;
    for (const std::wstring& n : names) {
      nodes.push_back(AddMeshNode(n.c_str(), qvtest::MakeHostBox(Point3(), Point3(1, 1, 1)), Point3(x, 0.0f, 0.0f)));
      x += 2.0f;
    }
    return nodes;
  }
  void List(const std::vector<INode*>& nodes) {
    for (INode* n : nodes) obj->pblock2->Append(QuarvexTools::kNodes, 1, &n);
  }
  bool Enabled(MapID map, int id) const { return IsWindowEnabled(Ctrl(map, id)) != FALSE; }

  QuarvexTools::qvCache_obj* obj = nullptr;
  INode* node = nullptr;
};

}  // namespace cachetest
