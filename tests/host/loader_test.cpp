// The plug-in loader: start step first, entry points, string tables, class
// registration, refusal of a module without entry points, shutdown.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>

#include "host/classdesc.h"
#include "host/interface.h"
#include "host/listener.h"
#include "host/plugin.h"

namespace {
const std::wstring kDir = host::utf8_to_wide(QV_TEST_MODULE_DIR);
}

TEST(PluginLoader, LoadsTwoModulesStartStepFirstAndRefusesTheThird) {
  the_listener->edit_stream->Clear();
  const auto results = host::LoadPluginDirectory(kDir);
  ASSERT_EQ(results.size(), 3u);  // name order: module_a.dlm, module_b.dlu, module_broken.dlo
  EXPECT_TRUE(results[0].ok) << host::wide_to_utf8(results[0].message);
  EXPECT_TRUE(results[1].ok) << host::wide_to_utf8(results[1].message);
  ASSERT_FALSE(results[2].ok);
  EXPECT_NE(results[2].message.find(L"refused"), std::wstring::npos);
  EXPECT_NE(results[2].message.find(L"LibClassDesc, LibVersion"), std::wstring::npos)
      << host::wide_to_utf8(results[2].message);

  // The start step ran before any entry point, and LibInit for the class-less one.
  const std::wstring log = the_listener->edit_stream->Text();
  EXPECT_EQ(log.find(L"A:DllMain\n"), 0u) << host::wide_to_utf8(log);
  EXPECT_LT(log.find(L"A:LibVersion"), log.find(L"A:LibDescription"));
  EXPECT_NE(log.find(L"B:LibInit"), std::wstring::npos);

  // Descriptions come from the modules' string tables through their handles.
  const auto mods = host::LoadedModules();
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_EQ(mods[0].description, L"Test Module A");
  EXPECT_EQ(mods[0].version, 0x69784200u);
  EXPECT_EQ(mods[0].num_classes, 1);
  EXPECT_EQ(mods[1].description, L"Test Module B");
  EXPECT_EQ(mods[1].num_classes, 0);
  EXPECT_NE(host::DescribeModules().find(L"module_a.dlm: Test Module A (version 0x69784200), 1 classes"),
            std::wstring::npos);

  // Module A's class is in the directory and creates through the interface.
  ClassDesc* cd = host::FindClassDesc(OSM_CLASS_ID, Class_ID(0x7e570a01, 1));
  ASSERT_NE(cd, nullptr);
  EXPECT_STREQ(cd->ClassName(), L"Module A Modifier");
  EXPECT_STREQ(cd->Category(), L"Tests");
  EXPECT_EQ(cd->HInstance(), mods[0].module);
  auto* obj = static_cast<Animatable*>(GetCOREInterface()->CreateInstance(OSM_CLASS_ID, Class_ID(0x7e570a01, 1)));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->SuperClassID(), OSM_CLASS_ID);
  obj->DeleteThis();
  // Stable storage: the table hands out its own text.
  const wchar_t* text = nullptr;
  EXPECT_EQ(LoadString(mods[0].module, 3, reinterpret_cast<wchar_t*>(&text), 0), 17);
  EXPECT_STREQ(text, L"Module A Modifier");
  wchar_t small[5];
  EXPECT_EQ(LoadString(mods[0].module, 3, small, 5), 4);
  EXPECT_STREQ(small, L"Modu");
  EXPECT_EQ(LoadString(mods[0].module, 99, small, 5), 0);

  // The refused module's string table is gone; the module itself stays mapped.
  void* broken = dlopen((QV_TEST_MODULE_DIR + std::string("/module_broken.dlo")).c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(broken, nullptr);
  auto handle = reinterpret_cast<HINSTANCE (*)()>(dlsym(broken, "BrokenModuleHandle"));
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(host::ModuleString(handle(), 1), nullptr);

  // The folder read is the plug-in folder; one that cannot be read is not.
  EXPECT_EQ(std::filesystem::path(host::PluginFolder()), std::filesystem::canonical(QV_TEST_MODULE_DIR));
  host::LoadPluginDirectory(kDir + L"/no_such_folder");
  EXPECT_EQ(std::filesystem::path(host::PluginFolder()), std::filesystem::canonical(QV_TEST_MODULE_DIR));

  // Loading the same file twice is refused.
  EXPECT_FALSE(host::LoadPlugin(kDir + L"/module_a.dlm").ok);
  const auto missing = host::LoadPlugin(kDir + L"/nothing.dlm");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.message.find(L"cannot be opened"), std::wstring::npos);

  host::ShutdownPlugins();
  EXPECT_NE(the_listener->edit_stream->Text().find(L"A:LibShutdown"), std::wstring::npos);
}

TEST(PluginLoader, StringTablesOfTheProgramItself) {
  host::RegisterStringTable(host::ProcessModule(), {{7, L"Quarvex"}});
  EXPECT_STREQ(host::ModuleString(nullptr, 7), L"Quarvex");
  wchar_t buf[16];
  EXPECT_EQ(LoadString(host::ProcessModule(), 7, buf, 16), 7);
}

TEST(PluginLoader, ALibraryByPathGivesItsOwnExportsOnly) {
  const auto before = host::LoadedModules().size();
  HMODULE lib = LoadLibraryW((kDir + L"/module_b.dlu").c_str());
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(LoadLibraryW((kDir + L"/module_b.dlu").c_str()), lib);
  EXPECT_NE(GetProcAddress(lib, "LibDescription"), nullptr);
  EXPECT_EQ(GetProcAddress(lib, "NoSuchExport"), nullptr);
  // A symbol of the host, which the module links, is not the module's.
  EXPECT_EQ(GetProcAddress(lib, "LoadStringW"), nullptr);
  EXPECT_EQ(GetProcAddress(nullptr, "LibDescription"), nullptr);
  EXPECT_EQ(LoadLibraryW((kDir + L"/nothing.so").c_str()), nullptr);
  // Not a plug-in: nothing listed, nothing registered.
  EXPECT_EQ(host::LoadedModules().size(), before);
}
