#pragma once
// The world object's scene chunks: 0 the version (float 2.3), 1 the world
// blob's byte length N (int32), 2 the N bytes of the blob. Reading never
// throws: a chunk 2 whose length is not N, or a blob the world refuses,
// leaves the world's settings as they were; a version below 2.3 or no blob
// keeps them too.
#include "host/scene_io.h"
#include "world/world.h"

inline constexpr USHORT kWorldVersionChunk = 0;
inline constexpr USHORT kWorldBlobSizeChunk = 1;
inline constexpr USHORT kWorldBlobChunk = 2;
inline constexpr float kWorldVersion = 2.3f;

// Writes the three chunks, the blob with every changed flag clear (as a
// load leaves them); the first failed write ends it with its error.
IOResult SaveWorldChunks(ISave* isave, const Quarvex::QV_BT_World& world);
// Reads the chunks of the current level into world. A failed read returns
// its error with world untouched; otherwise IO_OK.
IOResult LoadWorldChunks(ILoad* iload, Quarvex::QV_BT_World& world);
