#pragma once
// A world object on its node in a Rigid scene, with helpers for its lists,
// its parameters and its timer.
#include <vector>

#include "panel/rigid_param_ids.h"
#include "rigid_fixture.h"
#include "world_object/qv_bullet_obj.h"

class WorldScene : public RigidScene {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new world object on a node at the origin.
  static QV_BULLET_OBJ* AddWorld(INode** node = nullptr);
  static void List(QV_BULLET_OBJ* world, ParamID list, const std::vector<INode*>& nodes);
  // Pumps the host's message loop one millisecond at a time until the run
  // stops or maxTicks ticks were pumped; returns the pumps made.
  static int PumpUntilStopped(int maxTicks);
  // A mesh of bricks of 2 x 1 x 1 sizes side by side, two layers high,
  // resting on z = 0.
  static Mesh MakeWall(int bricksPerLayer, float size);
  // Loads the Bomb plug-in once per process; whether it is there.
  static bool LoadBombModule();
  // Enclosed volume of a closed mesh.
  static double MeshVolume(const Mesh& mesh);
  // The command panel's rollout of that title, or null.
  static HWND Rollout(const wchar_t* title);
  // The picture a custom button shows, or -1 when id is no custom button.
  static int ImageOf(HWND rollout, int id);
};
