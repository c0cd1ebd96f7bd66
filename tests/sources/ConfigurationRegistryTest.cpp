// The VXIplug&play directory from the registry wins over the environment.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "SimBench.h"
#include "sources/ConfigurationFile.h"
#include "sources/VxipnpInfo.h"

using namespace sm;

namespace {
// Only the VXIPNPPATH value under this key is written and later deleted; the key itself stays.
constexpr const char* vxipnpKey = "SOFTWARE\\VXIPNP_Alliance\\VXIPNP\\CurrentVersion";

// There are two distinct folders, so the test can tell which source won.
const std::string registryFolder = sm::testing::TempPath("SessionMgrRegistryVxipnp"),
                  environmentFolder = sm::testing::TempPath("SessionMgrEnvironmentVxipnp");

class RegistryDirectory : public ::testing::Test {
protected:
    // Runs once for both tests. Only the registry folder gets a Win64 subfolder. The value's byte
    // count is size + 1 so the terminating null is stored with the string. The environment
    // variable then points to the other folder, so both sources name a directory that exists.
    static void SetUpTestSuite() {
        for (const std::string& folder : {registryFolder, environmentFolder, registryFolder + "\\Win64"})
            ::CreateDirectoryA(folder.c_str(), nullptr);
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, vxipnpKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, "VXIPNPPATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(registryFolder.c_str()),
                         static_cast<DWORD>(registryFolder.size() + 1));
        ::RegCloseKey(key);
        ::SetEnvironmentVariableA("VXIPNPPATH", environmentFolder.c_str());
    }
    // Deletes the value but not the key, matching what SetUpTestSuite wrote.
    static void TearDownTestSuite() { ::RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, vxipnpKey, "VXIPNPPATH"); }
};
}  // namespace

TEST_F(RegistryDirectory, WinsOverTheEnvironmentAndBothShowInTheStateText) {
    Path directory;
    ASSERT_TRUE(GetVxipnpDirectory(directory));
    EXPECT_EQ(std::string(directory.View()), registryFolder);
    // Where the file goes follows the directory (ConfigurationFileTest).
    VxipnpInfo source;
    DynamicString state;
    source.AppendStateDescription(state);
    EXPECT_NE(std::string(state.View()).find("VXIPNP directory from registry: " + registryFolder +
                                             "\nVXIPNP directory from PATH: " + environmentFolder + "\n"),
              std::string::npos) << state.GetText();
}

// The registry value is deleted before asking, yet the registry folder still comes back. This
// relies on the directory having been resolved earlier in this process, here by the test above.
TEST_F(RegistryDirectory, TheResolvedDirectoryIsKeptForTheProcess) {
    ::RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, vxipnpKey, "VXIPNPPATH");
    Path directory;
    ASSERT_TRUE(GetVxipnpDirectory(directory));
    EXPECT_EQ(std::string(directory.View()), registryFolder);
}
