// Runs qvhost on the scripts next to this file and checks what it prints,
// its exit status and the files it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program_run.h"

namespace {

using HostRun = qvtest::ProgramRun;

// Adds the plug-in folder to each command and leaves running it to RunProgram. The folder is
// quoted as one word, but `args` is not, so callers can pass a script followed by its own
// arguments.
HostRun qvhost(const std::string& args, const std::string& plugins = QVHOST_TEST_PLUGINS) {
  return qvtest::RunProgram(std::string(QVHOST_EXE) + " --plugins '" + plugins + "' " + args);
}

std::string script(const char* name) { return std::string(QVHOST_TEST_SCRIPTS) + "/" + name; }
std::string data(const char* name) { return std::string(QVHOST_TEST_DATA) + "/" + name; }

// A fresh folder for one test's files.
std::string output_dir(const char* test) {
  const std::filesystem::path dir = std::filesystem::path(QVHOST_TEST_OUTPUT) / test;
  // Files left by an earlier run are removed first; otherwise a stale export could satisfy a test
  // whose script wrote nothing. Each test must pass its own name, since the folder of that name is
  // emptied.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// A path as a Python string literal.
std::string python_literal(const std::string& path) { return "r'" + path + "'"; }

// Reads the bytes as they are, so line ends and UTF-8 names compare exactly. A file that cannot be
// opened gives an empty string, not an error, so a test comparing two files must first check that
// one has content.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The script's own part of the output: after the loader's line for the broken module.
std::string script_output(const std::string& output) {
  // The inner search finds the module's name and the outer one the end of that line. If the name
  // is absent, the outer search starts at npos, finds nothing, and the whole output is returned,
  // so a changed loader message shows up in the failing comparison.
  const size_t at = output.find('\n', output.find("QVBroken.dlu"));
  return at == std::string::npos ? output : output.substr(at + 1);
}

// The pieces are joined by the compiler, so QVHOST_TEST_PLUGINS must expand to a string literal.
// The system's own reason follows this text and is not part of it.
const char* const kBrokenLine = "qvhost: plug-in not loaded: " QVHOST_TEST_PLUGINS "/QVBroken.dlu: refused: it cannot be opened: ";

TEST(QvhostFunctionPublishing, CallsReachTheInterfaceAsScriptsWriteThem) {
  HostRun r = qvhost(script("fp_calls.py"));
  EXPECT_EQ(r.status, 0) << r.output;
  // Each line is the label of one call, then its result or the exception type and message. The bit
  // sets show the shift between script and module: withFirst sets bit 0, which scripts see as 1,
  // so 1 is in both results.
  const std::string expected =
      "positional -> 'count=3 label=box scale=1.00 note=null t=0'\n"
      "keywords -> 'count=3 label=box scale=2.50 note=hello t=0'\n"
      "any case -> 'count=1 label=x scale=1.00 note=y t=0'\n"
      "wrong type -> ScriptTypeError: Unable to convert: \"three\" to type: Integer (argument 'count' of QVHostTest.echo)\n"
      "wrong keyword type -> ScriptTypeError: Unable to convert: \"big\" to type: Float (argument 'scale' of QVHostTest.echo)\n"
      "no script form -> TypeError: Python type 'object' has no script value; use numbers, strings, lists, sets of "
      "indices, Point3, Matrix3, Interval, Name, Time or scene handles (argument 'label' of QVHostTest.echo)\n"
      "count -> ScriptTypeError: Argument count error: QVHostTest.echo wanted 2, got 1\n"
      "unknown keyword -> ScriptRuntimeError: Runtime error: Unknown keyword argument 'colour' of QVHostTest.echo\n"
      "unknown function -> AttributeError: Unknown property: \"explode\" in <Interface:QVHostTest>\n"
      "not answered -> ScriptRuntimeError: Runtime error: QVHostTest.declaredOnly is not implemented (function id 3)\n"
      "points -> Point3(2.0, 3.0, 4.0)\n"
      "bad item -> ScriptTypeError: Unable to convert: \"x\" to type: Point3 (item 2 of argument 'points' of QVHostTest.sum)\n"
      "frames -> 11f\n"
      "property -> 1.5\n"
      "host error -> MAXException: Number of points less than 1 or pointsArray is undefined.\n"
      "core error -> QuarvexException: The input mesh has no faces.\n"
      "bits -> {1, 3, 4, 5}\n"
      "bits from a list -> {1, 2, 7}\n"
      "['QVHostTest']\n";
  const size_t at = r.output.find("positional");
  // An assertion, since substr would throw on npos and hide the output that explains the failure.
  ASSERT_NE(at, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(at), expected);
}

TEST(QvhostScripts, AnErrorStopsTheScriptWithItsMessageAndAFailingStatus) {
  HostRun r = qvhost(script("script_error.py"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("before the error\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("qvhost.MAXException: The specified node value cannot be null or undefined.\n"),
            std::string::npos)
      << r.output;
  // Finding this text would mean that the script went on after its error.
  EXPECT_EQ(r.output.find("never printed"), std::string::npos);
}

// Every module function with each typed argument of the wrong kind, and the
// arguments that take several kinds: ScriptTypeError names the argument and
// the kind wanted (the script prints any call that says otherwise).
TEST(QvhostScripts, ArgumentsOfTheWrongKindAreNamedWithTheKindWanted) {
  HostRun r = qvhost(script("argument_kinds.py") + " " + data("two_parts.obj"));
  EXPECT_EQ(r.status, 0) << r.output;
  // Only the closing count: functions added later join the sweep by themselves.
  const std::string out = script_output(r.output);
  int arguments = 0, functions = 0;
  // Both numbers must be read from the very start of the output. A complaint printed before the
  // count makes sscanf convert nothing, and the message then shows the complaint.
  EXPECT_EQ(std::sscanf(out.c_str(), "checked %d arguments of %d functions\n", &arguments, &functions), 2) << out;
  // sscanf ignores whatever follows the last number, so the line is rebuilt from the two counts
  // and compared whole. This catches complaints or other text after the closing line.
  EXPECT_EQ(out, "checked " + std::to_string(arguments) + " arguments of " + std::to_string(functions) + " functions\n");
  // Lower bounds, so that a sweep which finds no functions cannot pass by reporting zero mistakes.
  // They still hold when more functions are added.
  EXPECT_GE(arguments, 54);
  EXPECT_GE(functions, 29);
}

TEST(QvhostScripts, ExitCodesAndMissingScripts) {
  // Zero is checked as well as 3, so a host that returned one fixed status for a script that exits
  // by itself would fail one of the two.
  EXPECT_EQ(qvhost(script("exit_code.py") + " 0").status, 0);
  HostRun r = qvhost(script("exit_code.py") + " 3");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("leaving with 3"), std::string::npos);
  HostRun missing = qvhost(script("no_such_script.py"));
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.output.find("no such script"), std::string::npos);
}

TEST(QvhostPlugins, ABrokenModuleIsNamedAndTheOthersLoad) {
  HostRun r = qvhost("--list");
  // A module that fails to load does not make the listing fail: the status stays 0 and the other
  // modules are still described.
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(kBrokenLine), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("qv_symbol_nobody_provides"), std::string::npos) << r.output;
  // The class count is 0 because this module publishes only an interface; the version is the
  // number its LibVersion returns, in hexadecimal.
  EXPECT_NE(r.output.find("  QVHostTest.dlx \"qvhost test interface\" version 0x6d604400, 0 classes\n"),
            std::string::npos)
      << r.output;
  // The numbers in front of the names are the function ids the module declares. A keyword without
  // a default of its own, such as note, is listed as null.
  EXPECT_NE(r.output.find("  QVHostTest (0x51a7e001, 0x0e5e0002) core\n"
                          "    0 echo(count: Integer, label: String, scale: Float = 1.0, note: String = null) -> String\n"
                          "    1 sum(points: Array of Point3&) -> Point3\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("    20 .version: Float (read-only)\n"), std::string::npos) << r.output;
  // The leading newline ties the match to the start of a line, so the two-space indent is checked
  // as well.
  EXPECT_NE(r.output.find("\n  \"Lift Test\" internal QVHostLift, category \"Quarvex Tests\", class id "
                          "(0x51a7e101, 0x0e5e0102), super class 0x00000810\n"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("  IQVHostLift (0x51a7e103, 0x0e5e0104) mixin\n"), std::string::npos) << r.output;
  // The script still runs with the modules that loaded.
  EXPECT_EQ(qvhost(script("fp_calls.py")).output.find(kBrokenLine), 0u);
}

TEST(QvhostPlugins, ANamedFolderThatDoesNotExistIsReported) {
  HostRun r = qvhost("--list", "/nonexistent/qvhost-plugins");
  // The whole line is matched, including its end, so the folder must be reported by name with
  // nothing added after the reason.
  EXPECT_NE(r.output.find("qvhost: plug-in not loaded: /nonexistent/qvhost-plugins: the plug-in folder cannot be read\n"), std::string::npos) << r.output;
}

TEST(QvhostOutput, PromptsTemporaryPromptsListenerAndPrintsInOneOrderedStream) {
  HostRun r = qvhost(script("output_order.py"));
  EXPECT_EQ(r.status, 0) << r.output;
  // An exact comparison, because the order is the point: prompts and listener text must fall
  // between the script's own prints just where they were issued. The literal is split before
  // "code" because a hex escape takes as many hex digits as follow, and would take the c as part
  // of the character.
  EXPECT_EQ(script_output(r.output),
            "first\n"
            "listener line\n"
            "prompt: Pick an object\n"
            "temporary prompt: Done in 2 s\n"
            "second \xc3\xbcn\xc3\xaf" "code\n"
            "partial \n"
            "prompt: Next\n"
            "temporary prompt: Again\n"
            "third\n");
}

// One script walks through a whole editing session, and later lines depend on the state left by
// earlier ones. A step added in the middle can therefore change the values expected below it.
TEST(QvhostScene, ObjectsModifiersParametersMixinsUndoAndTime) {
  const std::string dir = output_dir("scene_edits");
  const std::string exported = dir + "/lifted.obj";
  HostRun r = qvhost(script("scene_edits.py") + " " + data("two_parts.obj") + " " + exported);
  EXPECT_EQ(r.status, 0) << r.output;
  // The parameter lines can be followed by hand. Offset 1.0 and "Lift Amount" 2.0 give the total
  // 3.0. Scaling brings the offset to 4.0, undo returns it to 1.0 and redo to 4.0, and the
  // cancelled edit leaves it there. The last line reads the same 4.0 after the node is deleted, so
  // the modifier outlives it.
  EXPECT_EQ(script_output(r.output),
            "linked $cube [$tetra] $tetra\n"
            "unlinked None []\n"
            "node as value -> ['node', '$cube', $cube]\n"
            "controller as value -> ['Controller', 'Controller:Matrix3 Controller']\n"
            "bits as value -> ['BitArray', '#{2..3, 5}', {2, 3, 5}]\n"
            "object as value -> TypeError: <Editable Mesh> has no script value; only nodes and controllers are "
            "passed by handle (argument 'value' of QVHostTest.describe)\n"
            "created <Lift Test> ['offset', 'Lift Amount', 'offset', 'weights'] ['IQVHostLift']\n"
            "unknown class -> ScriptRuntimeError: Runtime error: No class named NoSuchThing\n"
            "stack [<Lift Test>] <Editable Mesh>\n"
            "params 1.0 2.0 []\n"
            "table [1.0, 2.5, 4.0]\n"
            "unknown param -> AttributeError: Unknown property: \"nope\" in Lift Test\n"
            "table needs a list -> TypeError: parameter weights is a table: give a list\n"
            "total 3.0\n"
            "mixin wrong type -> ScriptTypeError: Unable to convert: \"x\" to type: Float (argument 'factor' of "
            "IQVHostLift.scaleOffset)\n"
            "mixin error -> MAXException: The factor must not be negative.\n"
            "no such mixin -> AttributeError: Unknown property: \"INoSuch\" in Lift Test\n"
            "counts [('elements', 1), ('errors', []), ('faces', 4), ('vertices', 4)]\n"
            "edited True Lift Test\n"
            "selection [$cube, $tetra]\n"
            "cleared []\n"
            "scaled 4.0\n"
            "undo True 1.0\n"
            "redo True 4.0\n"
            "cancelled 4.0\n"
            "time 12f Interval(5.0, 50.0) 160\n"
            "pump 0\n"
            "deleted node -> DeletedObjectError: The node 'tetra' has been deleted\n"
            "deleted node evaluate -> DeletedObjectError: The node 'tetra' has been deleted\n"
            "deleted node as argument -> DeletedObjectError: The node 'tetra' has been deleted\n"
            "modifier lives on 4.0\n");
  // The export is the modified mesh: lifted by offset 4 + "Lift Amount" 2.
  const std::string obj = read_file(exported);
  EXPECT_NE(obj.find("v 6 0 6\nv 7 0 6\nv 6 1 6\nv 6 0 7\ng tetra\n"), std::string::npos) << obj;
}

TEST(QvhostScene, EditingAModifierOpensItsRolloutsAndClosingRemovesThem) {
  HostRun r = qvhost(script("rollouts.py"));
  EXPECT_EQ(r.status, 0) << r.output;
  // The list is empty both before and after editing, so rollouts exist only while the modifier is
  // open for editing. The flag at the end of each tuple differs between the two rollouts.
  EXPECT_EQ(script_output(r.output),
            "before []\n"
            "open [('Lift', 64, True), ('More Lift', 32, False)]\n"
            "closed []\n");
}

TEST(QvhostScene, ScriptsTypeIntoRolloutControlsAndReadThemBack) {
  HostRun r = qvhost(script("rollout_controls.py"));
  EXPECT_EQ(r.status, 0) << r.output;
  // A missing rollout and a missing control give different messages, each naming what was asked
  // for, so a script author can tell a wrong title from a wrong control number.
  EXPECT_EQ(script_output(r.output),
            "spun True 2.5\n"
            "typed True 4.0\n"
            "spinner SpinnerControl 4.0 True\n"
            "edit 4.0\n"
            "clamped 10.0\n"
            "error Runtime error: No open rollout titled \"Nope\"\n"
            "error Runtime error: The rollout \"Lift\" has no control 999\n"
            "picking False\n");
}

// The scene is exported, saved, reset, loaded and exported again, so the two exports can differ
// only if saving or loading lost something. The loaded scene keeps the renamed node, its new
// position and the modifier with its value.
TEST(QvhostScene, ImportEditSaveLoadAndExportTheSameMesh) {
  const std::string dir = output_dir("scene_roundtrip");
  HostRun r = qvhost(script("scene_roundtrip.py") + " " + data("two_parts.obj") + " " + dir);
  EXPECT_EQ(r.status, 0) << r.output;
  // The final line also lists the nodes after a failed load: both are still there, so a bad file
  // does not cost the user the open scene.
  EXPECT_EQ(script_output(r.output),
            "imported ['cube', 'tetra']\n"
            "cube [('elements', 2), ('errors', []), ('faces', 16), ('vertices', 12)]\n"
            "after reset []\n"
            "loaded ['Part Gr\xc3\xbcn', 'tetra']\n"
            "moved Point3(10.0, 0.0, 0.0)\n"
            "tetra [('elements', 1), ('errors', []), ('faces', 4), ('vertices', 4)] [<Lift Test>] 2.0\n"
            "mixin after load 2.0\n"
            "bad file -> Runtime error: Cannot load the scene ['Part Gr\xc3\xbcn', 'tetra']\n");
  const std::string before = read_file(dir + "/before.obj");
  const std::string after = read_file(dir + "/after.obj");
  // Two missing files would both read as empty and compare equal, so one must be shown to have
  // content before the comparison means anything.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before, after);
  // World space, the moved cube's two elements and the lifted tetrahedron as groups of their own.
  for (const char* part : {"v 10 0 0\n", "v 14 0 0\n", "v 6 0 2\n", "v 6 0 3\n", "g Part Gr\xc3\xbcn_1\n",
                           "g Part Gr\xc3\xbcn_2\n", "g tetra_1\n"})
    EXPECT_NE(after.find(part), std::string::npos) << part;
  // The file for one node holds the cube whole: 12 vertices and 16 faces, the counts printed
  // above, under the plain name without _1 or _2. The tetrahedron must not appear in it.
  const std::string single = read_file(dir + "/single.obj");
  EXPECT_NE(single.find("# host mesh: 12 vertices, 16 faces\n"), std::string::npos) << single;
  EXPECT_NE(single.find("g Part Gr\xc3\xbcn\n"), std::string::npos) << single;
  EXPECT_EQ(single.find("g tetra"), std::string::npos);
}

TEST(QvhostScene, ChannelsSurviveImportAndExport) {
  const std::string dir = output_dir("channels");
  HostRun r = qvhost(script("channels.py") + " " + QVHOST_TEST_DATA + " " + dir);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(script_output(r.output),
            "[('tetra001', [('elements', 1), ('errors', []), ('faces', 4), ('vertices', 4)]), "
            "('bottom001', [('elements', 1), ('errors', []), ('faces', 2), ('vertices', 4)])]\n");  // names made unique
  const std::string both = read_file(dir + "/channels.obj");
  // Corners are written as vertex/texture/normal and numbered through the whole file. The top has
  // four vertices and four texture values, so the second vertex of the bottom is 6/6, with the
  // second normal: 6/6/2.
  EXPECT_NE(both.find("vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nvn 0 0 -1\ng top\n"
                      "usemtl 3\ns 1\nf 4/4/1 1/1/1 2/2/1\nf 2/2/1 3/3/1 4/4/1\ng bottom\nusemtl 5\n"
                      "f 6/6/2 5/5/2 8/8/2\nf 8/8/2 7/7/2 6/6/2\n"),
            std::string::npos)
      << both;
  // The tetrahedron has no texture coordinates: its faces map onto one vertex at the origin.
  const std::string mixed = read_file(dir + "/mixed.obj");
  // The first "vt 0 0" is the one shared by all the tetrahedron's corners; the four that follow
  // belong to the bottom part.
  EXPECT_NE(mixed.find("vt 0 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 -1\n"), std::string::npos) << mixed;
  EXPECT_NE(mixed.find("f 1/1 3/1 2/1\n"), std::string::npos) << mixed;
  // Here the counters run apart. The tetrahedron adds four vertices but one texture value and no
  // normal, so the bottom's second vertex is 4 + 2 = 6, its texture value 1 + 2 = 3 and its normal
  // 1. Using one offset for all three would break this line.
  EXPECT_NE(mixed.find("f 6/3/1 5/2/1 8/5/1\n"), std::string::npos) << mixed;
}

TEST(QvhostBadInput, EveryMistakeGivesItsMessageAFailingStatusAndNoOutput) {
  const std::string dir = output_dir("bad_input");
  // The stream is a temporary, destroyed at the end of its statement, so the bytes are flushed and
  // the file closed before the path is returned and the host reads it.
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  };
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  write("nan.obj", tri + "v nan 0 0\nf 1 2 3\n");
  // 4294967298 is 2^32 + 2. Cut to 32 bits it would become 2, a valid vertex, so this shows that
  // the index is checked before it is narrowed.
  write("index.obj", tri + "f 1 2 4294967298\n");
  write("no_faces.obj", tri);
  // The length is given because the text holds zero bytes, at which a plain literal would end. The
  // literal is split after \x7f since E is a hex digit and would be read into the escape.
  write("binary.obj", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10));
  // Eight bytes: the byte order mark, then "v", a space and "0" as two bytes each. The split keeps
  // the digit 0 from joining the \0 before it as one octal escape.
  write("utf16.obj", std::string("\xff\xfev\0 \0" "0\0", 8));
  std::filesystem::create_directories(dir + "/adir");
  // Not created here: the cut_scene script saves this file itself, then shortens it.
  const std::string cut = dir + "/cut.qvs";

  // One mistake: the script that makes it and the text that the host must print. The message is
  // matched anywhere in the output, so traceback lines before it need not be spelled out.
  struct Case {
    const char* name;
    std::string script;  // written to NAME.py; "" runs NAME itself
    std::string message;
  };
  // Common openings for the scripts. Each is two lines that succeed, so the failure comes from
  // what a case adds after them.
  const std::string lift = "import qvhost\nlift = qvhost.create('QVHostLift')\n";
  const std::string node = "import qvhost\nnode = qvhost.import_obj(" + python_literal(data("two_parts.obj")) + ")[0]\n";
  // The values sit just past a limit. 1e39 is finite in Python but above the largest
  // single-precision number, about 3.4e38. In [1, 'x'] the bad entry is reported as item 1,
  // counted from zero. The cut scene loses only its last byte and must still be refused.
  const Case cases[] = {
      {"unclosed_call", "print(\"x\"\n", "line 1\n    print(\"x\"\n         ^\nSyntaxError: '(' was never closed\n"},
      {"double_equals", "x = = 1\n", "line 1\n    x = = 1\n        ^\nSyntaxError: invalid syntax\n"},
      {"bad_indent", "if True:\nprint(2)\n", "line 2\n    print(2)\n    ^^^^^\nIndentationError: expected an indented block"},
      {"unclosed_bracket", "x = [1,\n", "SyntaxError: '[' was never closed\n"},
      {"not_utf8", "print('\xff\xfe')\n", "SyntaxError: Non-UTF-8 code starting with '\\xff' in file " + dir +
                                              "/not_utf8.py on line 1"},
      {"adir", "", "qvhost: " + dir + "/adir is a folder, not a script\n"},
      {"string_for_number", lift + "lift['Lift Amount'] = 'abc'\n",
       "qvhost.ScriptTypeError: parameter Lift Amount of Lift Test wants a number, got str 'abc'\n"},
      {"too_large_number", lift + "lift['Lift Amount'] = 1e39\n",
       "qvhost.ScriptTypeError: parameter Lift Amount of Lift Test wants a finite single-precision number, got float 1e+39\n"},
      {"none_for_number", lift + "lift.set('lift_amount', None)\n",
       "qvhost.ScriptTypeError: parameter Lift Amount of Lift Test wants a number, got NoneType None\n"},
      {"bad_table_item", lift + "lift['weights'] = [1, 'x']\n",
       "qvhost.ScriptTypeError: parameter weights (item 1) of Lift Test wants a number, got str 'x'\n"},
      {"text_time", node + "node.evaluate(time='x')\n",
       "qvhost.ScriptTypeError: time wants a number of frames or None, got str 'x'\n"},
      {"number_parent", node + "node.parent = 5\n", "qvhost.ScriptTypeError: parent wants a node or None, got int 5\n"},
      {"nan_obj", "import qvhost\nqvhost.import_obj(" + python_literal(dir + "/nan.obj") + ")\n",
       "qvhost.ScriptRuntimeError: Runtime error: \"" + dir +
           "/nan.obj\": line 4: vertex coordinate \"nan\" is not a finite single-precision number\n"},
      {"huge_index_obj", "import qvhost\nqvhost.import_obj(" + python_literal(dir + "/index.obj") + ")\n",
       "/index.obj\": line 4: face refers to vertex 4294967298, beyond what a mesh can hold\n"},
      {"no_faces_obj", "import qvhost\nqvhost.import_obj(" + python_literal(dir + "/no_faces.obj") + ")\n",
       "/no_faces.obj\": the file holds no faces (3 vertices, no \"f\" lines): there is no mesh to read\n"},
      {"binary_obj", "import qvhost\nqvhost.import_obj(" + python_literal(dir + "/binary.obj") + ")\n",
       "/binary.obj\": line 1: byte 0x02 is not text: this is not an OBJ file\n"},
      {"utf16_obj", "import qvhost\nqvhost.import_obj(" + python_literal(dir + "/utf16.obj") + ")\n",
       "/utf16.obj\": line 1: the file is UTF-16 text; OBJ files are read as UTF-8 or ASCII\n"},
      {"export_over_folder", node + "qvhost.export_obj(" + python_literal(dir + "/adir") + ", node)\n",
       "qvhost.ScriptRuntimeError: Runtime error: cannot write OBJ file \"" + dir + "/adir\": Is a directory\n"},
      {"cut_scene", node + "qvhost.save_scene(" + python_literal(cut) + ")\nb = open(" + python_literal(cut) +
                        ", 'rb').read()\nopen(" + python_literal(cut) + ", 'wb').write(b[:-1])\nqvhost.load_scene(" +
                        python_literal(cut) + ")\n",
       "Cannot load the scene: The scene could not be loaded: the file is cut short: it holds "},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share the checks below.
    SCOPED_TRACE(c.name);
    // With an empty script nothing is written and the name itself is run; for "adir" that is the
    // folder made above, so the host is given a folder in place of a script.
    const std::string path = c.script.empty() ? dir + "/" + c.name : write(std::string(c.name) + ".py", c.script);
    const HostRun r = qvhost("'" + path + "'");
    // Exactly 1 and not merely non-zero, so that a crash is not taken for a reported error.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // This is what the C++ runtime prints when an exception is not caught; each mistake must end
    // as a message from the host.
    EXPECT_EQ(r.output.find("terminate called"), std::string::npos) << r.output;
  }
  // Nothing was written under the names the scripts asked for.
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/adir"));
  // The refused export must not leave a partly written file beside its target either.
  EXPECT_FALSE(std::filesystem::exists(dir + "/adir.tmp"));
}

}  // namespace
