#pragma once
// The core interface "qvbp": 54 functions through which scripts build, step
// and query the script world. Node arguments reach the world as handles; the
// only text it prints of its own is the line for a word addrigidbody does
// not know. No function raises a script error.
#include <optional>
#include <string>

#include "host/fp_interface.h"
#include "world/script_world.h"

namespace Quarvex {

inline const Interface_ID QVBP_INTERFACE_ID(0x02cd7640, 0x72161f35);

enum QVBulletFunction : FunctionID {
  qvbp_test, qvbp_describeme, qvbp_addrigidbody, qvbp_simulate, qvbp_setmaxsimulationsubSteps,
  qvbp_setlinearvelocity, qvbp_setangularvelocity, qvbp_getlinearvelocity, qvbp_getangularvelocity, qvbp_setmass,
  qvbp_getmass, qvbp_setgravity, qvbp_getgravity, qvbp_setnodegravity, qvbp_removeall, qvbp_getglobalposition,
  qvbp_removerigidbody, qvbp_whoisyourdaddy, qvbp_setHACDvolumeweight, qvbp_setHACDnclusters,
  qvbp_setHACDnverticesPerCH, qvbp_setHACDconcavity, qvbp_setHACDaddextradistPoints,
  qvbp_setHACDaddneighboursdistPoints, qvbp_setHACDaddFacespoints, qvbp_setHACDcompacityweight, qvbp_setscalefactor,
  qvbp_setmargin, qvbp_setrestitution, qvbp_setfriction, qvbp_sethitfraction, qvbp_setrollingfriction,
  qvbp_getrestitution, qvbp_getfriction, qvbp_gethitfraction, qvbp_getrollingfriction, qvbp_getcontactscount,
  qvbp_getcontactforce, qvbp_getcontactpoint, qvbp_getcontactnode0, qvbp_getcontactnode1, qvbp_setasdynamic,
  qvbp_setsolveriterations, qvbp_getsolveriterations, qvbp_setaskinematic, qvbp_setasstatic, qvbp_setcontactfilter,
  qvbp_getcontactfilter, qvbp_setdensity, qvbp_getdensity, qvbp_getvolume, qvbp_getnodegravity, qvbp_setsleep,
  qvbp_getpluginbuild,
  qvbp_function_count
};

class QVBulletStaticInterface : public FPInterfaceDesc {
 public:
  QVBulletStaticInterface();
  ~QVBulletStaticInterface() override;
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

struct BodyWords {
  BodyType type;
  ShapeKind kind;
};
// The words of addrigidbody, each in its lower-case or capitalised form. An
// unknown word prints its line (the body word's alone when both are unknown)
// and gives nothing.
std::optional<BodyWords> parseBodyWords(const std::wstring& rbType, const std::wstring& shType);

}  // namespace Quarvex
