// The product directories on a machine described by a table: layouts, registry overrides, caches.
#include <gtest/gtest.h>

#include "CatchTE.h"

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "framework/DirectoryGetter.h"
#include "framework/TEException.h"

using namespace sm;
using namespace sm::testing;

namespace {

// Returns a copy of the mapped value, or nullopt when the key is absent. The key must already have
// the map's own key type, which is why callers build std::string and tuple keys from their
// string_view arguments.
template <class Map, class Key> std::optional<std::string> Lookup(const Map& map, const Key& key) {
    return map.contains(key) ? std::optional<std::string>(map.at(key)) : std::nullopt;
}

// A machine held in tables. Each DirectorySystem call answers from one field, so a test describes
// registry values, shell folders and files by filling fields before it builds a DirectoryGetter on
// the object.
struct TableSystem final : DirectorySystem {
    std::optional<std::string> LoadedFrameworkModulePath() override { return framework; }
    std::optional<std::string> ClassesRootDefaultValue(std::string_view key) override { return Lookup(classesRoot, std::string(key)); }
    // The view flag is part of the key, so the same key and name in the 32-bit and 64-bit views
    // are separate entries.
    std::optional<std::string> MachineValue(std::string_view key, std::string_view name, bool view64) override {
        return Lookup(machine, std::tuple{std::string(key), std::string(name), view64});
    }
    // Counts every call, the raising ones included, so a test can prove that no shell folder was
    // consulted. An id missing from the table, or any id while failShellFolders is set, raises
    // TE_PATH_NOT_FOUND.
    std::string ShellFolder(int csidl) override {
        ++shellRequests;
        if (auto folder = Lookup(shellFolders, csidl); folder && !failShellFolders) return *folder;
        TE_RAISE(TE_PATH_NOT_FOUND, "TableSystem::ShellFolder");
    }
    // An exact, case-sensitive string match, so a file is seen only when it is spelled exactly as
    // the getter builds its path.
    bool FileExists(std::string_view path) override { return files.count(std::string(path)) != 0; }

    // Sets the default value of the engine class's InprocServer32 key. Without it, the
    // installation lookup raises "not registered".
    void RegisterEngine(const std::string& path) {
        classesRoot["CLSID\\{E17A3C92-4B08-4F6D-95E1-A2C7083D5B64}\\InprocServer32"] = path;
    }
    // Stores a CfgLocation value under the product key joined with the given key. An empty key
    // leaves a key path ending in a backslash, and the getter still reads it.
    void Override(const std::string& key, const std::string& value, bool view64 = true) {
        machine[{"Software\\Quillvane\\Verentis\\" + key, "CfgLocation", view64}] = value;
    }

    // Only these three ids resolve. The expected paths in the tests are these folders with the
    // product folders appended.
    const std::map<int, std::string> shellFolders = {
        {46, "C:\\Users\\Public\\Documents"}, {35, "C:\\ProgramData"}, {28, "C:\\Users\\me\\AppData\\Local"}};
    // Empty means no framework module is loaded, so the installation comes from the registered
    // engine module.
    std::optional<std::string> framework;
    std::map<std::string, std::string> classesRoot;
    std::map<std::tuple<std::string, std::string, bool>, std::string> machine;
    std::set<std::string> files;
    int shellRequests = 0;
    bool failShellFolders = false;
};

}  // namespace

// In the installed layout, each data directory is a shell folder plus product folders named with
// the version text as given, spaces and parentheses included. The default config directory is the
// common app data one plus "Cfg\\".
TEST(InstalledLayout, ShellFoldersPlusProductFolders) {
    TableSystem system;
    DirectoryGetter getter("2021 (64-bit)", system);
    EXPECT_FALSE(getter.IsDevBuild());
    EXPECT_EQ(getter.GetPublicDirectory().View(), "C:\\Users\\Public\\Documents\\Quillvane\\Verentis 2021 (64-bit)\\");
    EXPECT_EQ(getter.GetCommonAppDataDirectory().View(), "C:\\ProgramData\\Quillvane\\Verentis 2021 (64-bit)\\");
    EXPECT_EQ(getter.GetLocalAppDataDirectory().View(), "C:\\Users\\me\\AppData\\Local\\Quillvane\\Verentis 2021 (64-bit)\\");
    EXPECT_EQ(getter.GetDefaultConfigDirectory().View(), "C:\\ProgramData\\Quillvane\\Verentis 2021 (64-bit)\\Cfg\\");
}

// The engine path loses its file and two folders: D:\Prod\Verentis\Bin\x64\Engine.dll gives
// D:\Prod\Verentis\. A path too short for that stops at the drive root. A loaded framework wins
// over the engine, and its path loses its file and three folders.
TEST(InstalledLayout, InstallationIsThreeComponentsAboveTheLoadedFrameworkOrElseTheEngineModule) {
    TableSystem none;
    ExpectTE([&] { DirectoryGetter("2021", none).GetInstallationDirectory(); }, TE_OPERATION_FAILED,
             "Verentis Engine not registered", "DirectoryGetter::GetActiveTEDirectoryFromRegistry");
    const struct { const char *engine, *framework, *installation; } cases[] = {
        {"D:\\Prod\\Verentis\\Bin\\x64\\Engine.dll", nullptr, "D:\\Prod\\Verentis\\"},
        {"C:\\Engine\\Engine.dll", nullptr, "C:\\"},
        {"D:\\Prod\\Verentis\\Bin\\x64\\Engine.dll", "E:\\Tree\\Verentis\\Bin\\x64\\Release\\vantrel.dll", "E:\\Tree\\Verentis\\"}};
    for (const auto& c : cases) {
        TableSystem system;
        system.RegisterEngine(c.engine);
        if (c.framework) system.framework = c.framework;
        DirectoryGetter getter("2021", system);
        EXPECT_EQ(getter.GetInstallationDirectory().View(), c.installation) << c.engine;
        // In the installed layout, programs live in "Bin\\" under the installation.
        EXPECT_EQ(getter.GetProgramsDirectory().View(), std::string(c.installation) + "Bin\\") << c.engine;
    }
}

// The beacon file at the installation root makes a development build. Programs then go to
// Bin\x64\Release, and the data directories become siblings of the installation folder.
TEST(DevelopmentLayout, TheBeaconMovesEveryDirectoryNextToTheInstallationAndOverridesToTheDevKey) {
    TableSystem system;
    system.RegisterEngine("D:\\Tree\\Verentis\\Bin\\x64\\Engine.dll");
    system.files.insert("D:\\Tree\\Verentis\\DEV BUILD BEACON (Do not delete or install).txt");
    system.Override("2021", "X:\\released");
    system.Override("2021dev", "X:\\development");
    DirectoryGetter getter("2021 (64-bit)", system);
    EXPECT_TRUE(getter.IsDevBuild());
    EXPECT_EQ(getter.GetProgramsDirectory().View(), "D:\\Tree\\Verentis\\Bin\\x64\\Release\\");
    EXPECT_EQ(getter.GetPublicDirectory().View(), "D:\\Tree\\VerentisPublic\\");
    EXPECT_EQ(getter.GetCommonAppDataDirectory().View(), "D:\\Tree\\CommonAppData\\");
    EXPECT_EQ(getter.GetLocalAppDataDirectory().View(), "D:\\Tree\\LocalAppData\\");
    // The development layout asked for no shell folder at all.
    EXPECT_EQ(system.shellRequests, 0);
    // The development build reads the override under the key with "dev" appended and returns it as
    // stored, with no trailing backslash added.
    EXPECT_EQ(getter.GetConfigDirectory("2021", true).View(), "X:\\development");
}

TEST(RegistryOverrides, AbsoluteValuesReplaceTheDirectoryInTheirViewAndOthersAreIgnored) {
    TableSystem system;
    system.Override("A", "\\\\srv\\share\\cfg", false);
    system.machine[{"Software\\Quillvane\\Verentis\\A", "CustomPublicLocation", true}] = "P:\\public";
    DirectoryGetter getter("2021", system);
    // The UNC value stored in the 32-bit view counts as absolute and is returned for a 32-bit
    // request.
    EXPECT_EQ(getter.GetConfigDirectory("A", false).View(), "\\\\srv\\share\\cfg");
    // The 64-bit view holds no value for "A", so that request falls back to the default.
    EXPECT_EQ(getter.GetConfigDirectory("A", true).View(), getter.GetDefaultConfigDirectory().View());
    // The public directory has its own value name, CustomPublicLocation.
    EXPECT_EQ(getter.GetPublicDirectory("A", true).View(), "P:\\public");
    // Empty, relative, drive-only, drive-relative and forward-slash values are all ignored. Each
    // value gets a fresh getter, so the previous answer is not served from a cache.
    for (std::string value : {"", "relative\\cfg", "C:", "C:cfg", "/unix/style"}) {
        system.Override("B", value);
        EXPECT_EQ(DirectoryGetter("2021", system).GetConfigDirectory("B", true).View(),
                  "C:\\ProgramData\\Quillvane\\Verentis 2021\\Cfg\\") << value;
    }
}

TEST(Caching, AnswersStayUntilTheCacheIsCleared) {
    TableSystem system;
    DirectoryGetter getter("2021", system);
    // The first answer and the shell request count are kept, and then the registry value changes
    // under the getter.
    Path before = getter.GetConfigDirectory("C", true);
    int shellRequests = system.shellRequests;
    system.Override("C", "Q:\\later");
    EXPECT_EQ(getter.GetConfigDirectory("C", true).View(), before.View());
    EXPECT_EQ(getter.GetCommonAppDataDirectory().View(), "C:\\ProgramData\\Quillvane\\Verentis 2021\\");
    // The common app data answer also came from the cache, since no new shell request was made.
    EXPECT_EQ(system.shellRequests, shellRequests);
    // Another key or view is its own question, not the cached answer of the first.
    system.Override("D", "Q:\\other");
    EXPECT_EQ(getter.GetConfigDirectory("D", true).View(), "Q:\\other");
    // After the cache is cleared, the changed registry value is read.
    getter.ClearCache();
    EXPECT_EQ(getter.GetConfigDirectory("C", true).View(), "Q:\\later");
}

// Catches a failing shell folder swallowed, and the default computed (and failing) even when an
// absolute "CfgLocation" wins.
TEST(Failures, AShellFolderThatCannotBeFoundFailsOnlyTheRequestsThatNeedIt) {
    // The "E" key has no override, so it needs the default config directory and raises. The empty
    // key's absolute override is returned without touching the failing shell folders.
    TableSystem system;
    system.failShellFolders = true;
    system.Override("", "D:\\Bench\\Cfg");
    DirectoryGetter getter("2021 (64-bit)", system);
    EXPECT_EQ(CatchTE([&] { getter.GetConfigDirectory("E", true); }).GetErrorCode(), TE_PATH_NOT_FOUND);
    EXPECT_EQ(getter.GetConfigDirectory("", true).View(), "D:\\Bench\\Cfg");
}
