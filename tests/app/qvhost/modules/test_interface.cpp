// A module that declares no classes and publishes one core interface, the
// way a script extension does. The functions echo what reached them.
#include <string>

#include "QVExceptions.h"
#include "host/fp_interface.h"
#include "host/interface.h"
#include "host/listener.h"
#include "host/mxs_error.h"
#include "host/mxs_value.h"
#include "host/plugin.h"


namespace {

// The ids are seen outside the module: the listing prints them and the error for declaredOnly
// quotes its id 3. Inserting a name in the middle shifts those after it, so new ones go after
// kDescribe.
enum : FunctionID { kEcho, kSum, kFail, kDeclaredOnly, kNextFrame, kNodes, kSay, kCoreFail, kWithFirst, kDescribe, kVersion = 20 };

class TestInterface : public FPInterfaceDesc {
 public:
  // The constructor describes each function to the host, and _dispatch_fn answers the calls by the
  // same ids. The order of Param and Keyword is the index used to read the arguments: for echo,
  // count is 0 and note is 3.
  TestInterface() : FPInterfaceDesc(Interface_ID(0x51a7e001, 0x0e5e0002), L"QVHostTest", 0, nullptr, FP_CORE) {
    FPValue one;
    one.Load(TYPE_FLOAT, 1.0f);
    AppendFunction(kEcho, L"echo", TYPE_STRING)
        .Param(L"count", TYPE_INT)
        .Param(L"label", TYPE_STRING)
        .Keyword(L"scale", TYPE_FLOAT, one)
        .Keyword(L"note", TYPE_STRING);
    AppendFunction(kSum, L"sum", TYPE_POINT3).Param(L"points", TYPE_POINT3_TAB_BR);
    AppendFunction(kFail, L"fail", TYPE_VOID).Param(L"message", TYPE_STRING);
    AppendFunction(kDeclaredOnly, L"declaredOnly", TYPE_VOID);
    AppendFunction(kNextFrame, L"nextFrame", TYPE_TIMEVALUE).Param(L"t", TYPE_TIMEVALUE);
    AppendFunction(kNodes, L"countNodes", TYPE_INT).Param(L"nodes", TYPE_INODE_TAB);
    AppendFunction(kSay, L"say", TYPE_VOID).Param(L"listener", TYPE_STRING).Param(L"prompt", TYPE_STRING).Param(L"temporary", TYPE_STRING);
    AppendFunction(kCoreFail, L"coreFail", TYPE_VOID);
    AppendFunction(kDescribe, L"describe", TYPE_VALUE).Param(L"value", TYPE_VALUE);
    AppendFunction(kWithFirst, L"withFirst", TYPE_BITARRAY).Param(L"indices", TYPE_BITARRAY);
    // With no setter function given, the property is listed as read-only.
    AppendProperty(kVersion, FP_NO_FUNCTION, L"version", TYPE_FLOAT);
  }

  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    switch (fid) {
      case kEcho: {
        // to_wstring writes six decimals, so 2.5 becomes "2.500000" and its first four characters
        // "2.50". An omitted note arrives as null and is printed as that word, since appending a
        // null pointer to a wide string is undefined.
        std::wstring s = L"count=" + std::to_wstring(p->GetInt(0)) + L" label=" + p->GetString(1) +
                         L" scale=" + std::to_wstring(p->GetFloat(2)).substr(0, 4) + L" note=" +
                         (p->GetString(3) ? p->GetString(3) : L"null") + L" t=" + std::to_wstring(t);
        result.Load(TYPE_STRING, s.c_str());
        return FPS_OK;
      }
      case kSum: {
        Point3 sum(0.0f, 0.0f, 0.0f);
        // A null array leaves the sum at the origin.
        if (Tab<Point3>* pts = p->GetPoint3Tab(0))
          for (const Point3& q : *pts) sum += q;
        result.Load(TYPE_POINT3, sum);
        return FPS_OK;
      }
      case kFail:
        throw MAXException(p->GetString(0));
      case kNextFrame:
        // One frame is added in ticks, so 10f comes back as 11f.
        result.Load(TYPE_TIMEVALUE, p->GetTime(0) + host::ScriptTicksPerFrame());
        return FPS_OK;
      case kNodes:
        // -1 tells a missing list from an empty one, which gives 0.
        result.Load(TYPE_INT, p->GetNodeTab(0) ? p->GetNodeTab(0)->Count() : -1);
        return FPS_OK;
      case kSay:
        the_listener->edit_stream->puts(p->GetString(0));
        // Flushed before the prompts, so that the listener's text comes out ahead of them.
        the_listener->edit_stream->flush();
        GetCOREInterface()->ReplacePrompt(p->GetString(1));
        GetCOREInterface()->DisplayTempPrompt(p->GetString(2), 2000);
        return FPS_OK;
      case kCoreFail:
        throw Quarvex::Shatter::InputMeshException("The input mesh has no faces.");
      case kWithFirst: {
        // Works on a copy, leaving the caller's bits unchanged. An empty array is first given one
        // place, because bit 0 needs a slot to be set in.
        BitArray bits = *p->GetBitArray(0);
        if (bits.GetSize() == 0) bits.SetSize(1);
        bits.Set(0);
        result.Load(TYPE_BITARRAY, bits);
        return FPS_OK;
      }
      case kDescribe: {
        // What a TYPE_VALUE argument arrives as: its type and print, handed back in an array.
        Value* v = p->GetValue(0);
        auto* out = new Array;
        out->append(new String(v ? v->TypeName() : L"null"));
        out->append(new String(v ? v->Print() : L""));
        out->append(v);
        result.Load(TYPE_VALUE, static_cast<Value*>(out));
        return FPS_OK;
      }
      case kVersion:
        result.Load(TYPE_FLOAT, 1.5f);
        return FPS_OK;
      // Reached by declaredOnly, which is described but has no case; the host turns this status
      // into its "not implemented" error.
      default:
        return FPS_NO_SUCH_FUNCTION;
    }
  }
};

// Constructed when the module is loaded, so the interface exists without a class to create it.
TestInterface g_interface;

}  // namespace

QV_PLUGIN_EXPORT BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
QV_PLUGIN_EXPORT const wchar_t* LibDescription() { return L"qvhost test interface"; }
QV_PLUGIN_EXPORT int LibNumberClasses() { return 0; }
QV_PLUGIN_EXPORT void* LibClassDesc(int) { return nullptr; }
QV_PLUGIN_EXPORT unsigned int LibVersion() { return 0x6D604400; }
QV_PLUGIN_EXPORT void LibInit() {}
