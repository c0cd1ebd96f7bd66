#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <utility>

#include "com/UniqueHandles.h"
#include "sources/ConfigurationPlatform.h"

namespace sm::configuration {

bool ReadRegistryDirectory(std::string& value) {
    UniqueRegistryKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VXIPNP_Alliance\\VXIPNP\\CurrentVersion", 0, KEY_READ,
                        key.Put()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    if (::RegQueryValueExA(key.Get(), "VXIPNPPATH", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
    std::string data(size, '\0');
    if (::RegQueryValueExA(key.Get(), "VXIPNPPATH", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return false;
    data.resize(std::min<std::size_t>(size, std::char_traits<char>::length(data.c_str())));
    // An empty value names no directory (it would make the platform directory a relative "Win64"):
    // the environment gets its turn.
    if (data.empty()) return false;
    value = data;
    return true;
}

bool ReadEnvironmentDirectory(std::string& value) {
    char buffer[32768];
    DWORD length = ::GetEnvironmentVariableA("VXIPNPPATH", buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer) return false;
    value.assign(buffer, length);
    return true;
}

bool FileExists(std::string_view path) {
    DWORD attributes = ::GetFileAttributesA(std::string(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool GetLastWriteTime(std::string_view path, std::uint64_t& time) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(std::string(path).c_str(), GetFileExInfoStandard, &data)) return false;
    time = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    return true;
}

bool WriteTextFile(std::string_view path, std::string_view text) {
    std::FILE* file = std::fopen(std::string(path).c_str(), "wt");
    if (!file) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

namespace {
// Driver installations keep their images a level or two below the platform directory.
constexpr int maxFolderDepth = 8;

struct FindHandle {
    HANDLE handle;
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
    }
};

std::string Join(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path.append(name);
}

bool HasDllExtension(std::string_view name) {
    constexpr std::string_view extension = ".dll";
    if (name.size() < extension.size()) return false;
    std::string_view tail = name.substr(name.size() - extension.size());
    for (std::size_t index = 0; index < extension.size(); ++index)
        if (static_cast<char>(std::tolower(static_cast<unsigned char>(tail[index]))) != extension[index]) return false;
    return true;
}

// One pass over a folder: its image files ("*.dll") and its subfolders, each sorted so every
// machine lists alike. Junctions and directory links are no subfolders: one that points back up
// the tree would make the scan endless.
void Entries(std::string_view directory, std::vector<std::string>& images, std::vector<std::string>& folders) {
    WIN32_FIND_DATAA data{};
    FindHandle find{::FindFirstFileA(Join(directory, "*").c_str(), &data)};
    if (find.handle == INVALID_HANDLE_VALUE) return;
    do {
        std::string_view name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name != "." && name != ".." && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                folders.emplace_back(name);
        } else if (HasDllExtension(name)) {
            images.emplace_back(name);
        }
    } while (::FindNextFileA(find.handle, &data));
    std::sort(images.begin(), images.end());
    std::sort(folders.begin(), folders.end());
}

// The volume and file index of a folder: the same folder reached by another way (a link the file
// system does not mark as one) gives the same identity. False when the system cannot tell.
bool FolderIdentity(const std::string& folder, std::pair<std::uint64_t, std::uint64_t>& identity) {
    HANDLE opened = ::CreateFileA(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    UniqueKernelHandle handle(opened);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(handle.Get(), &information)) return false;
    identity = {information.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
    return true;
}

using Visited = std::set<std::pair<std::uint64_t, std::uint64_t>>;

void ListDllFiles(std::string_view directory, std::vector<std::string>& files, Visited& visited, int depth) {
    std::pair<std::uint64_t, std::uint64_t> identity;
    if (FolderIdentity(std::string(directory), identity) && !visited.insert(identity).second) return;
    std::vector<std::string> images, folders;
    Entries(directory, images, folders);
    for (const auto& name : images) files.push_back(Join(directory, name));
    if (depth == maxFolderDepth) return;
    for (const auto& folder : folders) ListDllFiles(Join(directory, folder), files, visited, depth + 1);
}
}  // namespace

void ListDllFiles(std::string_view directory, std::vector<std::string>& files) {
    Visited visited;
    ListDllFiles(directory, files, visited, 0);
}

}  // namespace sm::configuration
