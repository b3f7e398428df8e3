/*
 * Composes the plug-in's messages and writes them to the script listener's edit stream. Narrow
 * text goes out character by character through printLine, wide text as a whole through
 * printWideLine, and both flush at the end. The help text is built once, with a build line derived
 * from the compiler's date and time, and describeMe sends it line by line.
 */
#include "script/listener_text.h"

#include "host/listener.h"

namespace Quarvex {

namespace {

// The build's time stamp in the host's form, "Www Mmm dd hh:mm:ss yyyy",
// from the compiler's __DATE__ ("Mmm dd yyyy") and __TIME__.
std::string buildStamp() {
  // These macros are fixed when this source file is compiled, so the stamp tells when this file
  // was built, even if others were compiled later.
  const std::string date = __DATE__;
  const std::string time = __TIME__;
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The search stops at 11 without comparing, so the index stays inside kMonths and a name that
  // matched nothing before counts as December.
  int month = 0;
  while (month < 11 && date.compare(0, 3, kMonths[month]) != 0) ++month;
  // The compiler pads a one-digit day with a space, and stoi skips it: " 5" gives 5.
  const int day = std::stoi(date.substr(4, 2));
  const int year = std::stoi(date.substr(7, 4));
  // Zeller's congruence; 0 is Saturday.
  const int m = month < 2 ? month + 13 : month + 1;
  // The formula counts January and February as months 13 and 14 of the year before, so the year
  // has to step back together with m.
  const int y = month < 2 ? year - 1 : year;
  const int k = y % 100, j = y / 100;
  // Adding 5 * j, where the formula is often written with - 2 * j, keeps the sum positive, so the
  // remainder is a valid index from 0 to 6. For day 1, m = 3, k = 0 and j = 20 the sum is 1 + 10 +
  // 0 + 0 + 5 + 100 = 116, and 116 % 7 = 4 picks Wed.
  const int weekday = (day + 13 * (m + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
  static const char* const kDays[] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};
  // The text form of the day needs its padding changed from a space to a zero, so " 5" becomes
  // "05". The time is already two digits per field and is used as it is.
  std::string dd = date.substr(4, 2);
  if (dd[0] == ' ') dd[0] = '0';
  return std::string(kDays[weekday]) + " " + kMonths[month] + " " + dd + " " + time + " " + std::to_string(year);
}

}  // namespace

void printLine(const std::string& line) {
  CharStream* out = the_listener->edit_stream;
  // The step through unsigned char keeps bytes above 127 positive. Where char is signed, the byte
  // 0xE9 would otherwise be widened as -23 and not as 233.
  for (char c : line + "\n") out->putch(static_cast<MaxSDK::Util::Char>(static_cast<unsigned char>(c)));
  out->flush();
}

void printWideLine(const std::wstring& line) {
  WindowStream* out = the_listener->edit_stream;
  // wputs takes a C string, so the text ends at the first null character in the line, whereas
  // printLine sends its string at full length.
  out->wputs(line.c_str());
  out->putch(L'\n');
  out->flush();
}

std::wstring unknownWordLine(const std::wstring& word) {
  return L"Unknown type: \"" + word + L"\", see available types";
}

const std::vector<std::string>& helpLines() {
  // The lambda runs on the first call only, and the list then lives until the program ends, so
  // callers may keep the returned reference.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v = {
      "Functions for Quarvex Bullet Physics Implementation:",
      "   void DescribeMe()",
      "   void AddRigidBody(INode* inode, string rbType, string shapeType)",
      "\t\t\t// Available rbTypes: {Dynamic, Static, Kinematic, Sleeping}",
      "\t\t\t// Available shapeTypes: {Sphere, Box, Concave, Convex, Original }",
      "   void Simulate(float delta, int pass, numPass)",
      "   void SetMaxSimulationSubSteps(int count)",
      "   void SetLinearVelocity(INode* inode, Point3 val)",
      "   Point3 GetLinearVelocity(INode* inode)",
      "   void SetAngularVelocity(INode* inode, Point3 val)",
      "   Point3 GetAngularVelocity(INode* inode)",
      "   void SetMass(INode* inode, float val)",
      "   float GetMass(INode* inode)",
      "   void SetGravity(Point3 val)",
      "   Point3 GetGravity()",
      "   void SetNodeGravity(INode* inode, Point3 val)",
      "   void RemoveAll()",
      "   Point3 GetGlobalPosition(INode* inode)",
      "   void RemoveRigidBody(INode* inode)",
      "   void SetRestitution(INode* inode, float val)",
      "   float GetRestitution(INode* inode)",
      "   void SetFriction(INode* inode, float val)",
      "   float GetFriction(INode* inode)",
      "   void SetHitFraction(INode* inode, float val)",
      "   float GetHitFraction(INode* inode)",
      "   void SetRollingFriction(INode* inode, float val)",
      "   float GetRollingFriction(INode* inode)",
      "   int GetContactsCount()",
      "   float GetContactForce(int index)",
      "   Point3 GetContactPoint(int index)",
      "   INode GetContactNode0(int index)",
      "   INode GetContactNode1(int index)",
      "   void SetAsDynamic(INode* inode)",
      "   void SetSolverIterations(int val)",
      "   float GetSolverIterations()",
      "   void SetAsKinematic(INode* inode)",
      "   void SetAsStatic(INode* inode)",
      "   void SetContactFilter(float val)",
      "   float GetContactFilter()",
      "   void SetDensity(INode* inode, float val)",
      "   float GetDensity(INode* inode)",
      "   float GetVolume(INode* inode)",
      "   Point3 GetNodeGravity(INode* inode)",
      "   void SetSleep(INode* inode)",
      "   int GetPluginBuild()",
      "",
      "==== Test Functions List ====",
      "void SetScaleFactor(float val);",
      "void SetMargin(float val);",
      "void SetHACDCompacityWeight(float val);",
      "void SetHACDVolumeWeight(float val);",
      "void SetHACDNClusters(int val);",
      "void SetHACDNVerticesPerCH(int val);",
      "void SetHACDConcavity(float val);",
      "void SetHACDAddExtraDistPoints(bool val);",
      "void SetHACDAddNeighboursDistPoints(bool val);",
      "void SetHACDAddFacesPoints(bool val);",
    };
    // The closing lines are appended after the fixed list because they are computed: a rule of 59
    // equals signs, the build line, and an empty entry that prints as a blank line.
    v.push_back(std::string(59, '='));
    v.push_back("Build : " + buildStamp() + "  for 3ds Max 2026 x64");
    v.push_back("");
    return v;
  }();
  return lines;
}

void describeMe() {
  // Each entry is flushed on its own by printLine, so entries must not carry a newline of their
  // own.
  for (const std::string& line : helpLines()) printLine(line);
}

void whoIsYourDaddy() {
  CharStream* out = the_listener->edit_stream;
  // The string ends with its own newline, and printLine would add a second one.
  for (char c : std::string("5b0c1e7a93d24f68a1c0e5d7b2f49386\n")) out->putch(static_cast<MaxSDK::Util::Char>(c));
  out->flush();
}

}  // namespace Quarvex
