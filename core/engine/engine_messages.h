#pragma once
// The exact texts the engine reports; plug-ins show them to the user as they are.
namespace Quarvex::Shatter::Messages {

inline constexpr const char* kNoValidValue =
    "There is no valid value for the requested time. Use setValue/setValidInterval to update the "
    "parameter value and/or its valid interval.";
inline constexpr const char* kNoSelectedItems = "Sub-object selection: No selected items";
inline constexpr const char* kInputMeshInvalid = "PreShatter: Input mesh invalid";
inline constexpr const char* kIncreaseLimit = "Fragment is canceled. Increase Limit";
inline constexpr const char* kFragmentAborted = "The Fragment process aborted";
inline constexpr const char* kNoMeshInverse = "Cannot calculate mesh position inverse";
inline constexpr const char* kNoMeshInversePrompt =
    "The Fragment process aborted. Cannot calculate mesh position";
inline constexpr const char* kBricksSimpleSliceOnly = "Fragment: bricks are cut only in the simple-slice mode";
inline constexpr const char* kClusteringAborted = "The Clustering process aborted";

// The standard library texts of the host's platform runtime, thrown explicitly
// because callers match them.
inline constexpr const char* kInvalidMapKey = "invalid map<K, T> key";
inline constexpr const char* kInvalidVectorSubscript = "invalid vector subscript";

}  // namespace Quarvex::Shatter::Messages
