// qvhost SCRIPT [ARGS]   runs a Python script against one scene
// qvhost --list          prints the loaded modules, classes and interfaces
// --plugins DIR (or QVHOST_PLUGINS) names the plug-in folder.
#include <pybind11/embed.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "listing.h"
#include "output.h"
#include "host/plugin.h"
#include "host/strings.h"
#include "script_module.h"

namespace py = pybind11;

namespace {

// Goes to stdout when help was asked for and to stderr after a wrong command line.
constexpr const char* kUsage =
    "usage: qvhost [--plugins DIR] SCRIPT [ARGS...]\n"
    "       qvhost [--plugins DIR] --list\n";

// A non-empty environment variable wins; otherwise the folder is taken relative to the
// executable's own. With the program in /opt/q/bin and a default of ../plugins, normalising gives
// /opt/q/plugins.
std::string default_plugin_folder(const char* argv0) {
  if (const char* env = std::getenv("QVHOST_PLUGINS"); env && *env) return env;
  std::error_code ec;
  // This link names the running binary even when the shell found it through PATH. Where it cannot
  // be resolved, argv0 is taken relative to the current directory.
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0);
  return (self.parent_path() / QVHOST_DEFAULT_PLUGIN_DIR).lexically_normal().string();
}

// sys.stdout and sys.stderr of the script: the program's one stream.
struct ScriptStream {
  size_t write(const std::string& text) {
    qvhost::Write(text);
    return text.size();
  }
  // Nothing is buffered here, since Write flushes stdout each time, but Python code expects the
  // method to exist.
  void flush() {}
};

// Follows Python's rules for SystemExit: None gives 0, an integer is the code itself, and another
// value is printed and gives 1, so sys.exit("bad") prints bad. The -1 for other exceptions makes
// run_script print a traceback.
int exit_code_of(py::error_already_set& e) {
  if (!e.matches(PyExc_SystemExit)) return -1;
  py::object code = e.value().attr("code");
  if (code.is_none()) return 0;
  if (py::isinstance<py::int_>(code)) return code.cast<int>();
  qvhost::Write(py::str(code).cast<std::string>() + "\n");
  return 1;
}

// The error as Python prints it: a traceback where there is one, and for a
// script that does not compile its file, line and the place in the line.
void print_python_error(py::error_already_set& e) {
  // The script may have stopped in the middle of a line; the traceback starts on a new one.
  qvhost::EndLine();
  // Formatting runs Python code and can itself fail; the plain message is the fallback.
  try {
    const py::object trace = e.trace() ? py::reinterpret_borrow<py::object>(e.trace()) : py::none();
    py::module_ tb = py::module_::import("traceback");
    py::list lines = tb.attr("format_exception")(e.type(), e.value(), trace);
    for (py::handle l : lines) qvhost::Write(l.cast<std::string>());
  } catch (const std::exception&) {
    qvhost::Write(std::string(e.what()) + "\n");
  }
}

// Ends after the scene at shutdown: scene, script handles, interpreter, modules.
std::optional<py::scoped_interpreter> g_interpreter;

int run_script(const std::string& script, const std::vector<std::string>& args) {
  PyConfig config;
  // An isolated interpreter ignores the PYTHON environment variables and the user's site folder,
  // and does not put the script's folder on sys.path; that is done by hand below.
  PyConfig_InitIsolatedConfig(&config);
  // Python leaves signal handling alone, so an interrupt does not become KeyboardInterrupt.
  config.install_signal_handlers = 0;
  g_interpreter.emplace(&config, 0, nullptr, false);
  // The interpreter outlives this function, so Python objects held elsewhere can still be
  // released; this step ends it at shutdown.
  host::AddShutdownStep([] { g_interpreter.reset(); });
  int rc = 0;
  try {
    py::module_ sys = py::module_::import("sys");
    py::module_ qv = py::module_::import("qvhost");
    // The class must be registered before the cast below, which throws for a type pybind11 does
    // not know.
    py::class_<ScriptStream>(qv, "_OutputStream")
        .def("write", &ScriptStream::write)
        .def("flush", &ScriptStream::flush)
        .def_property_readonly("encoding", [](const ScriptStream&) { return "utf-8"; })
        .def("isatty", [](const ScriptStream&) { return false; });
    py::object stream = py::cast(ScriptStream{});
    // Both names share one object, so prints and error text keep their order with the host's own
    // output.
    sys.attr("stdout") = stream;
    sys.attr("stderr") = stream;
    py::list argv;
    argv.append(script);
    for (const std::string& a : args) argv.append(a);
    sys.attr("argv") = argv;
    // Made absolute first because a bare a.py has an empty parent; this way it yields the current
    // folder.
    const std::string dir = std::filesystem::absolute(script).parent_path().string();
    sys.attr("path").attr("insert")(0, dir);

    py::dict globals;
    globals["__builtins__"] = py::module_::import("builtins");
    // Makes the usual test for "__main__" hold in the script.
    globals["__name__"] = "__main__";
    globals["__file__"] = script;
    globals["qvhost"] = qv;
    // Static and core interfaces are globals, as in the host's scripts.
    for (auto [name, iface] : qvhost::GlobalInterfaces())
      if (!globals.contains(name)) globals[name] = iface;
    // Errors of the script itself end here with a traceback or its exit code; the outer handlers
    // take what fails during setup.
    try {
      py::eval_file(script, globals);
    } catch (py::error_already_set& e) {
      rc = exit_code_of(e);
      if (rc < 0) {
        print_python_error(e);
        rc = 1;
      }
    }
  } catch (py::error_already_set& e) {
    qvhost::EndLine();
    qvhost::Write(std::string("qvhost: ") + e.what() + "\n");
    rc = 1;
  } catch (const std::exception& e) {
    qvhost::EndLine();
    qvhost::Write(std::string("qvhost: the script stopped: ") + e.what() + "\n");
    rc = 1;
  }
  qvhost::EndLine();
  return rc;
}

// Why the script cannot be run, or "".
std::string unreadable_script(const std::string& script) {
  std::error_code ec;
  // The error_code form does not throw: a path whose status cannot be read is handled by the
  // checks below.
  const std::filesystem::file_status st = std::filesystem::status(script, ec);
  if (!std::filesystem::exists(st)) return "no such script: " + script;
  if (std::filesystem::is_directory(st)) return script + " is a folder, not a script";
  if (!std::filesystem::is_regular_file(st)) return script + " is not a regular file";
  // Permissions are tested by really opening the file.
  if (FILE* f = std::fopen(script.c_str(), "rb")) {
    std::fclose(f);
    return "";
  }
  return "cannot read the script " + script + ": " + std::strerror(errno);
}

}  // namespace

// Returns 2 for a wrong command line, 1 when the script cannot be read or fails, and otherwise the
// script's own exit code.
int main(int argc, char** argv) {
  std::string plugins;
  bool list = false;
  std::string script;
  std::vector<std::string> script_args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Options end at the script's name: in "qvhost a.py --list" the --list belongs to the script.
    if (!script.empty()) {
      script_args.push_back(a);
    } else if (a == "--plugins" && i + 1 < argc) {
      plugins = argv[++i];
    } else if (a == "--list") {
      list = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a.starts_with("--")) {
      std::fprintf(stderr, "qvhost: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      script = a;
    }
  }
  // Listing needs no script; if both are given, the listing is printed and the script is not run.
  if (!list && script.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A folder the user named must exist; the default one may not (no plug-ins built).
  const bool named = !plugins.empty() || (std::getenv("QVHOST_PLUGINS") && *std::getenv("QVHOST_PLUGINS"));
  if (plugins.empty()) plugins = default_plugin_folder(argv[0]);

  // Comes before the plug-ins load, so that what they write to the listener while loading is
  // shown.
  qvhost::InstallListener();
  std::vector<host::LoadResult> refused;
  if (named || std::filesystem::is_directory(plugins))
    for (host::LoadResult& r : host::LoadPluginDirectory(host::utf8_to_wide(plugins)))
      if (!r.ok) refused.push_back(std::move(r));
  // A refused plug-in is reported but neither stops the run nor changes the exit code.
  for (const host::LoadResult& r : refused) qvhost::WriteWide(L"qvhost: plug-in not loaded: " + r.message + L"\n");

  int rc = 0;
  if (list) {
    qvhost::PrintListing(refused);
  } else if (const std::string why = unreadable_script(script); !why.empty()) {
    qvhost::Write("qvhost: " + why + "\n");
    rc = 1;
  } else {
    rc = run_script(script, script_args);
  }
  // Reached after a failed script as well, so shutdown does not depend on the outcome.
  host::ShutdownPlugins();
  qvhost::EndLine();
  return rc;
}
