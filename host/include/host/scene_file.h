#pragma once
// Scene files: every node with its transform controller, object, modifiers
// and their mod contexts, parameter blocks and every other reference target,
// each stored by its class id with its own chunks and reloaded through the
// class descriptors. A file is written whole (to a temporary, then renamed)
// and read whole: a damaged or cut file is refused with a message and leaves
// the current scene as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "host/strings.h"

namespace host {

struct SceneIOResult {
  bool ok = false;
  MSTR error;
};

// The current scene as file bytes.
std::vector<std::uint8_t> SaveSceneToBytes(MSTR* error = nullptr);
SceneIOResult SaveScene(const std::wstring& path);
// Replaces the current scene by the one in the bytes, or leaves it alone.
SceneIOResult LoadSceneFromBytes(const std::uint8_t* data, std::size_t size);
inline SceneIOResult LoadSceneFromBytes(const std::vector<std::uint8_t>& bytes) {
  return LoadSceneFromBytes(bytes.data(), bytes.size());
}
SceneIOResult LoadScene(const std::wstring& path);

}  // namespace host
