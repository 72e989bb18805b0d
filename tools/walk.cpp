#include "walk.h"

#include <dirent.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace orvtool {

namespace {

#if defined(_WIN32)
// A folder's volume and file index: the system's inode numbers are all 0.
struct DirectoryId {
    DWORD volume = 0;
    uint64_t index = 0;
    bool operator==(const DirectoryId&) const = default;
};

DirectoryId IdOf(const std::string& path, const struct stat&) {
    DirectoryId id;
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return id;
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information)) {
        id.volume = information.dwVolumeSerialNumber;
        id.index = (uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    }
    CloseHandle(handle);
    return id;
}

// A symbolic link or junction is a reparse point; stat looks through it.
int LinkStat(const std::string& path, struct stat* info, bool& link) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    return ::stat(path.c_str(), info);
}
#else
struct DirectoryId {
    dev_t device;
    ino_t inode;
    bool operator==(const DirectoryId&) const = default;
};

DirectoryId IdOf(const std::string&, const struct stat& info) { return {info.st_dev, info.st_ino}; }

int LinkStat(const std::string& path, struct stat* info, bool& link) {
    const int status = ::lstat(path.c_str(), info);
    link = status == 0 && S_ISLNK(info->st_mode);
    return status;
}
#endif

bool IsSeparator(char c) {
#if defined(_WIN32)
    if (c == '\\') return true;
#endif
    return c == '/';
}

std::string Join(const std::string& folder, const char* name) {
    if (!folder.empty() && IsSeparator(folder.back())) return folder + name;
    return folder + "/" + name;
}

void AddFailed(const std::string& path, int error, std::vector<Input>& inputs) {
    inputs.push_back(Input{InputKind::kFailed, path, std::strerror(error)});
}

// `ancestors` holds the folders from the walk's root down to this one, so
// that a folder reached again through a bind mount is not walked forever.
void Walk(const std::string& folder, std::vector<DirectoryId>& ancestors,
          std::vector<Input>& inputs) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        AddFailed(folder, errno, inputs);
        return;
    }
    std::vector<std::string> names;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        names.emplace_back(entry->d_name);
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        AddFailed(folder, readError, inputs);
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = Join(folder, name.c_str());
        struct stat info {};
        bool link = false;
        if (LinkStat(path, &info, link) != 0) {
            AddFailed(path, errno, inputs);
            continue;
        }
        if (link) {
            // A link is identified when it leads to a regular file; a link to a
            // folder is not followed, a dangling link reports itself.
            if (::stat(path.c_str(), &info) != 0) {
                AddFailed(path, errno, inputs);
            } else if (S_ISREG(info.st_mode)) {
                inputs.push_back(Input{InputKind::kPath, path, {}});
            }
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            inputs.push_back(Input{InputKind::kPath, path, {}});
        } else if (S_ISDIR(info.st_mode)) {
            const DirectoryId id = IdOf(path, info);
            if (std::find(ancestors.begin(), ancestors.end(), id) != ancestors.end()) continue;
            ancestors.push_back(id);
            Walk(path, ancestors, inputs);
            ancestors.pop_back();
        }
        // FIFOs, sockets and devices found by a walk are left alone: opening
        // one could wait for a peer or read without end.
    }
}

}  // namespace

void InputsAdd(const std::string& path, bool literal, bool recursive, std::vector<Input>& inputs) {
    if (path == "-" && !literal) {
        inputs.push_back(Input{InputKind::kStdin, "-", {}});
        return;
    }
    struct stat info {};
    if (recursive && PathStat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::vector<DirectoryId> ancestors{IdOf(path, info)};
        Walk(path, ancestors, inputs);
        return;
    }
    inputs.push_back(Input{InputKind::kPath, path, {}});
}

std::vector<std::string> NamesSplit(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

}  // namespace orvtool
