// The Rigid mesh controller's hot paths outside the Bullet world: preparing
// an object's pieces and bodies, rebuilding its mesh at a frame from the
// recorded keys, and writing and reading its scene blob. Each beside, in the
// same run, its peer or bound:
// - preparing: raw Bullet as a user would build the same bodies, the pieces
//   found by a union-find over the faces' corners, each a btConvexHullShape
//   of its vertices (optimised) in a btCompoundShape on a btRigidBody;
// - the mesh at a frame: a plain loop moving the same vertices by the same
//   matrices (each body's key sampled at the frame, about its centre) into
//   a positions array;
// - blob write and read: a memcpy of the blob's bytes into memory newly taken.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "side_by_side.h"
#include "simulation/mesh_controller.h"
#include "simulation/shapes.h"

namespace {

using namespace Quarvex;

// n separate unit cubes on a grid, with a map channel and specified normals.
QV_BT_Mesh CubeGrid(int n) {
  // Corners 0 to 3 go round the bottom square and 4 to 7 lie above them in the same order. All
  // twelve triangles are wound counterclockwise seen from outside, so the cube is closed and faces
  // outwards.
  static const float corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  static const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  QV_BT_Mesh mesh;
  QV_BT_MapChannel& uv = mesh.channels[1];
  QV_BT_MapChannel& normals = mesh.channels[QV_BT_Mesh::kNormalsChannel];
  for (int k = 0; k < n; ++k) {
    // Taken before the corners are appended, so it is the index of this cube's first vertex: 8 *
    // k.
    const int base = mesh.geometry.vertexCount();
    for (const auto& c : corners) {
      // Steps of 2 between unit cubes leave a gap of 1, and no vertex is shared, so each cube
      // stays a connected piece of its own. Cube 33, for example, sits in column 1 of row 1 and is
      // shifted by 2 in x and in y.
      const float p[3] = {c[0] + 2.0f * (k % 32), c[1] + 2.0f * (k / 32), c[2]};
      mesh.geometry.verts.insert(mesh.geometry.verts.end(), p, p + 3);
      uv.verts.insert(uv.verts.end(), p, p + 3);
    }
    for (const auto& f : faces) {
      for (int corner : f) {
        mesh.geometry.faces.push_back(base + corner);
        // The channel gets one vertex for each mesh vertex, in the same order, so the mesh's own
        // indices serve here too.
        uv.faces.push_back(base + corner);
        // The normal is appended only after this loop, so all three corners read the same count,
        // which becomes that normal's index. Face 2 of cube 1 uses normal 14.
        normals.faces.push_back(normals.vertexCount());
      }
      normals.verts.insert(normals.verts.end(), {0.0f, 0.0f, 1.0f});
      mesh.faceInfo.push_back(QV_BT_FaceInfo{});
    }
  }
  return mesh;
}

// A prepared controller whose every body has a key per frame over 100 frames.
struct Recorded {
  explicit Recorded(int cubes) : controller(nullptr) {
    controller.inputMesh = CubeGrid(cubes);
    controller.prepare(0.0f, 1.0f);
    for (std::size_t i = 0; i < controller.bodies.size(); ++i)
      for (int frame = 0; frame <= 100; ++frame) {
        QV_BT_TrackKey key;
        // glm multiplies on the right, so the rotation acts before the translation. At frame 50,
        // body 3 has dropped by 5 and turned 1.5 radians about y; bodies whose index is a multiple
        // of 7 only drop.
        key.transform = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -0.1f * frame)),
                                    0.01f * frame * float(i % 7), glm::vec3(0, 1, 0));
        controller.bodies[i]->track.setKey(static_cast<float>(frame), key);
      }
  }
  QV_BT_MeshController controller;
};

// What raw Bullet holds of one piece.
struct RawBody {
  // Bullet keeps plain pointers from the body to its motion state and compound, and from the
  // compound to the hull, and owns none of them. Members are destroyed in reverse order, so the
  // body goes first and the hull last; keep this order.
  std::unique_ptr<btConvexHullShape> hull;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btDefaultMotionState> motion;
  std::unique_ptr<btRigidBody> body;
};

// Follows parents up to the vertex that is its own parent, shortening the chain on the way. With 3
// -> 2 -> 1 -> 0, a search from 3 links 3 straight to 1, moves to 1, then reaches 0.
int findRoot(std::vector<int>& parent, int v) {
  while (parent[static_cast<std::size_t>(v)] != v) {
    int& up = parent[static_cast<std::size_t>(v)];
    up = parent[static_cast<std::size_t>(up)];  // halves the path
    v = up;
  }
  return v;
}

// The peer of preparing: one body per connected piece, built with Bullet alone.
std::vector<RawBody> rawBulletBodies(const QV_BT_MeshData& mesh) {
  const int nv = mesh.vertexCount();
  std::vector<int> parent(static_cast<std::size_t>(nv));
  std::iota(parent.begin(), parent.end(), 0);
  // Hangs the roots of the second and third corners under the first corner's root, so vertices
  // joined by a chain of faces end with one root. If the roots are already the same, the root is
  // just set to itself.
  for (std::size_t f = 0; f + 2 < mesh.faces.size(); f += 3)
    for (int k = 1; k < 3; ++k)
      parent[static_cast<std::size_t>(findRoot(parent, mesh.faces[f + k]))] = findRoot(parent, mesh.faces[f]);
  std::vector<int> pieceOf(static_cast<std::size_t>(nv), -1);
  std::vector<std::vector<btVector3>> points;
  for (int v = 0; v < nv; ++v) {
    // Only entries at root vertices are filled in. Pieces are numbered in the order their first
    // vertex appears, and a vertex used by no face forms a piece by itself.
    int& piece = pieceOf[static_cast<std::size_t>(findRoot(parent, v))];
    if (piece < 0) {
      piece = static_cast<int>(points.size());
      points.emplace_back();
    }
    const float* p = &mesh.verts[3 * static_cast<std::size_t>(v)];
    points[static_cast<std::size_t>(piece)].emplace_back(p[0], p[1], p[2]);
  }
  std::vector<RawBody> bodies(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The hull is stored about the mean of its vertices, and the motion state below puts that
    // centre back in the world. Each list holds at least one vertex, so the divisor is never zero.
    btVector3 centre(0, 0, 0);
    for (const btVector3& p : points[i]) centre += p;
    centre /= static_cast<btScalar>(points[i].size());
    for (btVector3& p : points[i]) p -= centre;
    RawBody& b = bodies[i];
    // The stride is that of a whole btVector3, which carries a fourth, unused scalar after x, y
    // and z.
    b.hull = std::make_unique<btConvexHullShape>(&points[i][0][0], static_cast<int>(points[i].size()),
                                                 static_cast<int>(sizeof(btVector3)));
    b.hull->optimizeConvexHull();
    // Without this, Bullet would pad the hull with its default collision margin.
    b.hull->setMargin(0);
    b.compound = std::make_unique<btCompoundShape>();
    b.compound->addChildShape(btTransform::getIdentity(), b.hull.get());
    btVector3 inertia;
    b.compound->calculateLocalInertia(1, inertia);
    b.motion = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), centre));
    b.body = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(1, b.motion.get(), b.compound.get(), inertia));
  }
  return bodies;
}

// Times the controller's preparation and the raw Bullet build in turn on the same mesh. Only the
// first is reported as the iteration's time; the peer shows up in the counters. The controller's
// time includes copying the input mesh.
void Prepare(benchmark::State& state) {
  const QV_BT_Mesh mesh = CubeGrid(static_cast<int>(state.range(0)));
  qvbench::Fastest ours, peer;
  std::size_t peerBodies = 0;
  for (auto _ : state) {
    {
      // The inner scope destroys the controller outside its timed span and before the peer starts.
      QV_BT_MeshController controller(nullptr);
      state.SetIterationTime(ours.time([&] {
        controller.inputMesh = mesh;
        controller.prepare(0.0f, 1.0f);
      }));
      benchmark::DoNotOptimize(controller.bodies.begin());
    }
    std::vector<RawBody> raw;
    peer.time([&] { raw = rawBulletBodies(mesh.geometry); });
    peerBodies = raw.size();
    benchmark::DoNotOptimize(raw.data());
  }
  const double pieces = static_cast<double>(state.range(0));
  state.counters["pieces"] = pieces;
  state.counters["ms"] = ours.ms();
  state.counters["us_per_piece"] = ours.us() / pieces;
  state.counters["raw_bullet_ms"] = peer.ms();
  state.counters["raw_bullet_us_per_piece"] = peer.us() / pieces;
  // The cubes are disjoint, so this should equal the piece count; a difference would mean the two
  // sides built different work.
  state.counters["raw_bullet_bodies"] = static_cast<double>(peerBodies);
  state.counters["ratio_to_raw_bullet"] = qvbench::ratio(ours.seconds(), peer.seconds());
}

// The bound's input: each body's vertices, its track and its centre.
struct MovedPiece {
  // Points into the controller's body, so the controller must outlive the piece and keep its
  // bodies.
  const QV_BT_TransformTrack* track;
  glm::vec3 centre;
  std::vector<int> vertices;
};

// Gathers the bound's input once, outside the timing. A body's vertices are those listed by its
// compound's child shapes; children without the extension add none.
std::vector<MovedPiece> movedPieces(QV_BT_MeshController& controller) {
  std::vector<MovedPiece> out;
  for (QV_BT_Body* body : controller.bodies) {
    QV_BT_CompoundShape* compound = body->compound();
    MovedPiece piece{&body->track, compound->centre, {}};
    for (int c = 0; c < compound->getNumChildShapes(); ++c)
      if (const QV_BT_Shape_Extension_Interface* child = ShapeExtension(compound->getChildShape(c)))
        piece.vertices.insert(piece.vertices.end(), child->vertexIds.begin(), child->vertexIds.end());
    out.push_back(std::move(piece));
  }
  return out;
}

// Writes each listed vertex at time t. Vertices that belong to no piece are not written, and stay
// zero when the output starts out empty.
void plainMove(const std::vector<MovedPiece>& pieces, const std::vector<float>& in, std::vector<float>& out, float t) {
  out.resize(in.size());
  for (const MovedPiece& piece : pieces) {
    const glm::mat4 P = glm::translate(glm::mat4(1.0f), piece.centre);
    // Moves the centre to the origin, applies the key, and moves it back, so the key turns the
    // piece about its own centre. A centre at (0.5, 0.5, 0.5) under a key that drops by 5 lands at
    // (0.5, 0.5, -4.5), whatever the rotation. The matrix is built once per piece, not per vertex.
    const glm::mat4 M = P * piece.track->sample(t).transform * glm::inverse(P);
    for (int v : piece.vertices) {
      const float* p = &in[3 * static_cast<std::size_t>(v)];
      const glm::vec4 q = M * glm::vec4(p[0], p[1], p[2], 1.0f);
      float* o = &out[3 * static_cast<std::size_t>(v)];
      o[0] = q.x;
      o[1] = q.y;
      o[2] = q.z;
    }
  }
}

// Rebuilds the mesh at a different frame each iteration, then runs the plain loop at that same
// frame, so both sample the tracks at equal times.
void MeshAtFrame(benchmark::State& state) {
  Recorded recorded(static_cast<int>(state.range(0)));
  const std::vector<MovedPiece> pieces = movedPieces(recorded.controller);
  const std::vector<float>& in = recorded.controller.currentMesh.geometry.verts;
  std::vector<float> out;
  qvbench::Fastest ours, bound;
  // Half frames fall between the recorded keys, so sampling cannot simply return a stored key.
  float frame = 0.5f;
  for (auto _ : state) {
    state.SetIterationTime(ours.time([&] { recorded.controller.buildMeshAtFrame(frame); }));
    benchmark::DoNotOptimize(recorded.controller.outputMesh.geometry.verts.data());
    // Clearing alone would keep the capacity; with it released, the resize inside the timed loop
    // has to allocate again.
    out.clear();
    out.shrink_to_fit();  // fresh memory, as the output mesh's
    bound.time([&] { plainMove(pieces, in, out, frame); });
    benchmark::DoNotOptimize(out.data());
    // Runs 0.5, 1.5 up to 99.5 and then starts over: 100 different frames, all inside the keyed
    // range of 0 to 100.
    frame = frame > 99.0f ? 0.5f : frame + 1.0f;
  }
  const double vertices = static_cast<double>(recorded.controller.currentMesh.geometry.vertexCount());
  state.counters["vertices"] = vertices;
  state.counters["us"] = ours.us();
  state.counters["ns_per_vertex"] = 1e3 * ours.us() / vertices;
  state.counters["plain_loop_us"] = bound.us();
  state.counters["plain_loop_ns_per_vertex"] = 1e3 * bound.us() / vertices;
  state.counters["ratio_to_plain_loop"] = qvbench::ratio(ours.seconds(), bound.seconds());
}

// The bound of writing and reading the blob.
void copyBlob(const std::vector<char>& blob) {
  // The bytes are left uninitialised, as zeroing them first would add a second pass over the
  // memory to the bound.
  std::unique_ptr<char[]> copy = std::make_unique_for_overwrite<char[]>(blob.size());
  std::memcpy(copy.get(), blob.data(), blob.size());
  // These two calls keep the compiler from dropping a copy whose result is never read.
  benchmark::DoNotOptimize(copy.get());
  benchmark::ClobberMemory();
}

void blobCounters(benchmark::State& state, const qvbench::Fastest& ours, const qvbench::Fastest& copy,
                  std::size_t bytes) {
  // Megabytes here are 10^6 bytes, for both throughput figures.
  const double mb = static_cast<double>(bytes) / 1e6;
  state.counters["blob_MB"] = mb;
  state.counters["ms"] = ours.ms();
  state.counters["MB_per_s"] = qvbench::ratio(mb, ours.seconds());
  state.counters["memcpy_ms"] = copy.ms();
  state.counters["memcpy_MB_per_s"] = qvbench::ratio(mb, copy.seconds());
  state.counters["ratio_to_memcpy"] = qvbench::ratio(ours.seconds(), copy.seconds());
}

void BlobWrite(benchmark::State& state) {
  Recorded recorded(static_cast<int>(state.range(0)));
  std::vector<char> blob;
  qvbench::Fastest ours, copy;
  for (auto _ : state) {
    // Drops the previous blob and its capacity before the clock starts, so each write begins with
    // an empty vector and pays for its own memory.
    blob = std::vector<char>();
    state.SetIterationTime(ours.time([&] { recorded.controller.serialize(blob); }));
    benchmark::DoNotOptimize(blob.data());
    copy.time([&] { copyBlob(blob); });
  }
  blobCounters(state, ours, copy, blob.size());
}

void BlobRead(benchmark::State& state) {
  Recorded recorded(static_cast<int>(state.range(0)));
  std::vector<char> blob;
  // Written once, outside the timing; every iteration reads these same bytes into a new
  // controller.
  recorded.controller.serialize(blob);
  qvbench::Fastest ours, copy;
  for (auto _ : state) {
    {
      QV_BT_MeshController back(nullptr);
      BlobReadResult read = BlobReadResult::Ok;
      state.SetIterationTime(ours.time([&] { read = back.deserialize(blob.data(), blob.size()); }));
      // Marks the run as failed, so the time of a refused read is not reported as a result. It
      // does not leave the loop body, so the rest of this iteration still runs.
      if (read != BlobReadResult::Ok) state.SkipWithError("blob refused");
      benchmark::DoNotOptimize(back.pendingBodies.data());
    }
    copy.time([&] { copyBlob(blob); });
  }
  blobCounters(state, ours, copy, blob.size());
}

}  // namespace

// The arguments are cube counts; 1000 cubes make 8000 vertices and 12000 faces. Manual time makes
// the library use the value given to SetIterationTime, which keeps the peers and the setup inside
// the loops out of the reported time.
BENCHMARK(Prepare)->Arg(100)->Arg(1000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(MeshAtFrame)->Arg(100)->Arg(1000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BlobWrite)->Arg(100)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BlobRead)->Arg(100)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
