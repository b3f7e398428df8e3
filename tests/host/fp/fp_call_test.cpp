// Calling published functions with script values: positional and keyword
// arguments, defaults, null keywords, conversion and count errors, results.
#include <gtest/gtest.h>

#include <optional>

#include "host/fp_call.h"
#include "host/mxs_error.h"

namespace {

// A static interface that records what each call received.
class Recorder : public FPStaticInterface {
 public:
  // The ids appended here are the cases that _dispatch_fn switches on, and the order of Param and
  // Keyword calls fixes the index each argument has there, so change both together. A keyword
  // given a default arrives with it when the caller leaves it out, while the keywords of bake have
  // none and arrive null.
  Recorder() : FPStaticInterface(Interface_ID(0x1d014c63, 0x560f2199), L"RecorderTest", 0, nullptr, FP_CORE) {
    FPValue no;
    no.Load(TYPE_BOOL, 0);
    FPValue empty;
    empty.Load(TYPE_STRING, L"");
    AppendFunction(0, L"explodeToElements", TYPE_VALUE)
        .Param(L"node", TYPE_INODE)
        .Keyword(L"deleteOriginal", TYPE_BOOL, no)
        .Keyword(L"suffix", TYPE_STRING, empty);
    AppendFunction(1, L"bake", TYPE_VOID)
        .Param(L"count", TYPE_INT)
        .Keyword(L"rangeStart", TYPE_TIMEVALUE_BP)
        .Keyword(L"pattern", TYPE_STRING);
    AppendFunction(2, L"cloud", TYPE_POINT3_TAB).Param(L"points", TYPE_POINT3_TAB_BR);
    AppendFunction(3, L"missing", TYPE_INT);  // declared, never dispatched
    AppendFunction(4, L"shift", TYPE_TIMEVALUE).Param(L"t", TYPE_TIMEVALUE).Param(L"index", TYPE_INDEX);
    AppendFunction(5, L"noResult", TYPE_bool);
    AppendFunction(6, L"angle", TYPE_ANGLE).Param(L"a", TYPE_ANGLE);
    // With FP_NO_FUNCTION in place of a setter id the property is read-only.
    AppendProperty(36, FP_NO_FUNCTION, L"version", TYPE_FLOAT);
    // Reading goes through id 37 and writing through id 38, both dispatched like functions.
    AppendProperty(37, 38, L"scale", TYPE_FLOAT);
  }

  // Arguments sit at their descriptor index, positional ones first and keywords after, whatever
  // order the call named them in. For explodeToElements that is node 0, deleteOriginal 1 and
  // suffix 2.
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    call_time = t;
    switch (fid) {
      case 0: {
        node = p->GetNode(0);
        delete_original = p->GetBool(1);
        // The optional keeps a null string apart from an empty one, and the text is copied so that
        // it can be read after the call.
        suffix = p->GetString(2) ? std::optional<std::wstring>(p->GetString(2)) : std::nullopt;
        // The array and its items are not deleted here: they belong to the value heap, and the
        // ValueScope in the fixture collects them.
        auto* a = new Array;
        a->append(new Integer(1));
        a->append(new String(L"x"));
        result.Load(TYPE_VALUE, static_cast<Value*>(a));
        return FPS_OK;
      }
      case 1:
        count = p->GetInt(0);
        // A time passed by pointer can be null, which a plain TimeValue could not express. The
        // null check must come before the dereference.
        range_start = p->GetTimePtr(1) ? std::optional<TimeValue>(*p->GetTimePtr(1)) : std::nullopt;
        pattern_null = p->GetString(2) == nullptr;
        return FPS_OK;
      case 2: {
        // Appending to a copy leaves the tab held in the params as it was passed.
        Tab<Point3> out = *p->GetPoint3Tab(0);
        Point3 extra(0.5f, 0.0f, -1.0f);
        out.Append(1, &extra);
        result.Load(TYPE_POINT3_TAB, out);
        return FPS_OK;
      }
      case 4:
        index = p->GetInt(1);
        result.Load(TYPE_TIMEVALUE, p->GetTime(0) + 80);
        return FPS_OK;
      // Reports success without loading a result, which the caller must turn into undefined.
      case 5:
        return FPS_OK;
      case 6:
        result.Load(TYPE_ANGLE, p->GetFloat(0) * 2.0f);
        return FPS_OK;
      case 36:
        result.Load(TYPE_FLOAT, 1.02f);
        return FPS_OK;
      case 37:
        result.Load(TYPE_FLOAT, scale);
        return FPS_OK;
      // A setter gets the new value as parameter 0.
      case 38:
        scale = p->GetFloat(0);
        return FPS_OK;
      // The declared function with id 3 ends up here, and CallFunction turns this status into the
      // "is not implemented" error.
      default:
        return FPS_NO_SUCH_FUNCTION;
    }
  }

  // Several starting values differ from what the tests expect, such as true for delete_original
  // and -1 for index, so a call that never reached the dispatch shows up.
  TimeValue call_time = -1;
  INode* node = nullptr;
  bool delete_original = true;
  std::optional<std::wstring> suffix;
  int count = 0;
  std::optional<TimeValue> range_start;
  bool pattern_null = false;
  int index = -1;
  float scale = 1.0f;
};

// There is no node behind this address, so tests may compare it but must not follow it. An n of 1
// gives 0x100 and 2 gives 0x200, while 0 would give null and look like an undefined node.
INode* fake_node(int n) { return reinterpret_cast<INode*>(static_cast<std::uintptr_t>(0x100 * n)); }

// Runs fn and returns the text of the E it throws. An exception of another type is not caught here
// and fails the test in gtest itself.
template <class E>
std::wstring error_text(auto&& fn) {
  try {
    fn();
  } catch (const E& e) {
    return e.Text();
  }
  // FAIL() returns without a value and so would not compile in a function with a result.
  // ADD_FAILURE records the failure and lets the empty text go back.
  ADD_FAILURE() << "no error thrown";
  return {};
}

class FPCall : public ::testing::Test {
 protected:
  // Lives as long as the test, so values returned by CallFunction can still be read after the
  // call.
  host::ValueScope scope;
  Recorder iface;
};

TEST_F(FPCall, PositionalArgumentsTakeKeywordDefaults) {
  MAXNode node(fake_node(1));
  Value* r = host::CallFunction(iface, L"EXPLODETOELEMENTS", 800, {&node});
  EXPECT_EQ(iface.node, fake_node(1));
  EXPECT_FALSE(iface.delete_original);
  ASSERT_TRUE(iface.suffix.has_value());
  EXPECT_EQ(*iface.suffix, L"");
  EXPECT_EQ(iface.call_time, 800);
  EXPECT_EQ(r->Print(), L"#(1, \"x\")");
}

TEST_F(FPCall, KeywordArgumentsByNameWithoutRegardToCase) {
  MAXNode node(fake_node(2));
  String suffix(L"_part");
  // The keywords come in the reverse of their declared order, so they must be placed by name and
  // not by position.
  host::CallFunction(iface, L"explodeToElements", 0, {&node}, {{L"SUFFIX", &suffix}, {L"deleteoriginal", &true_value}});
  EXPECT_TRUE(iface.delete_original);
  EXPECT_EQ(iface.suffix.value_or(L"?"), L"_part");
}

TEST_F(FPCall, KeywordWithoutDefaultArrivesNull) {
  Integer three(3);
  host::CallFunction(iface, L"bake", 0, {&three});
  EXPECT_EQ(iface.count, 3);
  EXPECT_FALSE(iface.range_start.has_value());
  EXPECT_TRUE(iface.pattern_null);

  Integer ten(10);  // frames
  host::CallFunction(iface, L"bake", 0, {&three}, {{L"rangeStart", &ten}});
  // An Integer given for a time counts frames and is scaled to ticks, whereas the MSTime below
  // already holds ticks and passes unchanged as 7.
  EXPECT_EQ(iface.range_start.value_or(-1), 10 * host::ScriptTicksPerFrame());
  MSTime ticks(7);
  host::CallFunction(iface, L"bake", 0, {&three}, {{L"rangeStart", &ticks}});
  EXPECT_EQ(iface.range_start.value_or(-1), 7);
}

TEST_F(FPCall, UndefinedNodeArrivesNull) {
  // For a node, undefined is a valid argument meaning null and not a conversion error.
  host::CallFunction(iface, L"explodeToElements", 0, {&undefined});
  EXPECT_EQ(iface.node, nullptr);
}

TEST_F(FPCall, WrongTypeNamesTheArgument) {
  String text(L"abc");
  Integer one(1);
  // Each text must name the value, the wanted type, the argument and the function. In the third
  // case the undefined node converts, so the error comes from the keyword.
  struct Case {
    const wchar_t* fn;
    std::vector<Value*> args;
    std::vector<host::FPKeywordArg> keywords;
    std::wstring text;
  };
  const Case cases[] = {
      {L"bake", {&text}, {}, L"Unable to convert: \"abc\" to type: Integer (argument 'count' of RecorderTest.bake)"},
      {L"explodeToElements", {&one}, {}, L"Unable to convert: 1 to type: node (argument 'node' of RecorderTest.explodeToElements)"},
      {L"explodeToElements", {&undefined}, {{L"suffix", &one}},
       L"Unable to convert: 1 to type: String (argument 'suffix' of RecorderTest.explodeToElements)"},
      {L"cloud", {&one}, {}, L"Unable to convert: 1 to type: Array of Point3 (argument 'points' of RecorderTest.cloud)"},
  };
  for (const Case& c : cases) {
    // The name is narrowed character by character for the message, which is enough for the plain
    // ASCII names used here.
    EXPECT_EQ(error_text<ConversionError>([&] { host::CallFunction(iface, c.fn, 0, c.args, c.keywords); }), c.text)
        << "function " << std::string(c.fn, c.fn + wcslen(c.fn));
  }
  // An item of an array names its position as well.
  Point3Value p(Point3(1.0f, 2.0f, 3.0f));
  // The first item converts and the second does not, and the text counts items from 1 as scripts
  // do.
  Array points;
  points.append(&p);
  points.append(&text);
  EXPECT_EQ(error_text<ConversionError>([&] { host::CallFunction(iface, L"cloud", 0, {&points}); }),
            L"Unable to convert: \"abc\" to type: Point3 (item 2 of argument 'points' of RecorderTest.cloud)");
}

TEST_F(FPCall, CountsKeywordsAndNamesAreChecked) {
  Integer one(1);
  // Only positional parameters count, so bake wants 1 although it declares three.
  EXPECT_EQ(error_text<ArgCountError>([&] { host::CallFunction(iface, L"bake", 0, {}); }),
            L"Argument count error: RecorderTest.bake wanted 1, got 0");
  EXPECT_EQ(error_text<ArgCountError>([&] { host::CallFunction(iface, L"bake", 0, {&one, &one}); }),
            L"Argument count error: RecorderTest.bake wanted 1, got 2");
  // A positional parameter cannot be passed by its name.
  EXPECT_EQ(error_text<RuntimeError>([&] { host::CallFunction(iface, L"bake", 0, {&one}, {{L"count", &one}}); }),
            L"Runtime error: Unknown keyword argument 'count' of RecorderTest.bake");
  EXPECT_EQ(error_text<UnknownPropertyError>([&] { host::CallFunction(iface, L"nosuch", 0, {}); }),
            L"Unknown property: \"nosuch\" in <Interface:RecorderTest>");
  // The name is found in the descriptor, so this is not an unknown property. The error arises only
  // when the dispatch refuses the id.
  EXPECT_EQ(error_text<RuntimeError>([&] { host::CallFunction(iface, L"missing", 0, {}); }),
            L"Runtime error: RecorderTest.missing is not implemented (function id 3)");
}

TEST_F(FPCall, TabsTimesIndicesAnglesAndEmptyResults) {
  Array points;
  points.append(new Point3Value(Point3(1.0f, 2.0f, 3.0f)));
  points.append(new Point3Value(Point3(-1.5f, 0.0f, 4.0f)));
  EXPECT_EQ(host::CallFunction(iface, L"cloud", 0, {&points})->Print(), L"#([1,2,3], [-1.5,0,4], [0.5,0,-1])");
  Array none;
  // An empty array converts to an empty tab and not to null, so the result holds just the appended
  // point.
  EXPECT_EQ(host::CallFunction(iface, L"cloud", 0, {&none})->Print(), L"#([0.5,0,-1])");

  Integer frame(2), index(1);
  Value* t = host::CallFunction(iface, L"shift", 0, {&frame, &index});
  EXPECT_EQ(iface.index, 0);  // scripts count from 1
  // The 80 ticks added by the dispatch are half a frame: frame 2 comes back as 2.5.
  EXPECT_EQ(t->Print(), L"2.5f");
  EXPECT_EQ(t->to_timevalue(), 2 * host::ScriptTicksPerFrame() + 80);

  // A function that declares a result but loads none gives undefined, while one declared TYPE_VOID
  // gives ok.
  EXPECT_EQ(host::CallFunction(iface, L"noResult", 0, {}), &undefined);
  Integer three(3);
  EXPECT_EQ(host::CallFunction(iface, L"bake", 0, {&three}), &ok);
  Float deg(45.0f);
  // The dispatch doubles its input, so 45 gives 90 only if any unit conversion on the way in is
  // undone on the way out.
  EXPECT_FLOAT_EQ(host::CallFunction(iface, L"angle", 0, {&deg})->to_float(), 90.0f);
}

TEST_F(FPCall, PropertiesReadAndWrite) {
  EXPECT_EQ(host::GetProperty(iface, *iface.FindProperty(L"VERSION"), 0)->Print(), L"1.02");
  Float two(2.0f);
  host::SetProperty(iface, *iface.FindProperty(L"scale"), 0, &two);
  EXPECT_FLOAT_EQ(iface.scale, 2.0f);
  EXPECT_EQ(error_text<RuntimeError>([&] { host::SetProperty(iface, *iface.FindProperty(L"version"), 0, &two); }),
            L"Runtime error: Cannot set read-only property RecorderTest.version");
  String s(L"big");
  EXPECT_EQ(error_text<ConversionError>([&] { host::SetProperty(iface, *iface.FindProperty(L"scale"), 0, &s); }),
            L"Unable to convert: \"big\" to type: Float (property RecorderTest.scale)");
}

TEST_F(FPCall, ErrorsFromThePlugInPropagateWithTheirTexts) {
  // CallFunction must let this exception through with its message unchanged, without wrapping it
  // in a script error.
  class Thrower : public FPStaticInterface {
   public:
    Thrower() : FPStaticInterface(Interface_ID(5, 6), L"ThrowerTest", 0, nullptr, 0) {
      AppendFunction(0, L"fail", TYPE_VOID);
    }
    FPStatus _dispatch_fn(FunctionID, TimeValue, FPValue&, FPParams*) override {
      throw MAXException(L"The specified node value cannot be null or undefined.");
    }
  } thrower;
  try {
    host::CallFunction(thrower, L"fail", 0, {});
    FAIL();
  } catch (const MAXException& e) {
    EXPECT_EQ(e.message, L"The specified node value cannot be null or undefined.");
    EXPECT_STREQ(e.what(), "The specified node value cannot be null or undefined.");
  }
}

}  // namespace
