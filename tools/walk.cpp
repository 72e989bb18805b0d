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
#include <memory>
#include <new>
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

struct FolderEntry {
    std::string name;
    // The folder's listing says that it is a regular file, so no look of the
    // walk's own is needed: what opens it checks again.
    bool regular;
};

Input Failed(const std::string& path, int error) {
    Input input;
    input.kind = InputKind::kFailed;
    input.path = path;
    input.error = std::strerror(error);
    return input;
}

Input RegularFile(const std::string& path, const struct stat& info) {
    Input input;
    input.path = path;
    input.regular = true;
    input.size = static_cast<int64_t>(info.st_size);
    return input;
}

// A folder's entries, in byte order of their names; false with errno set
// when it cannot be read.
bool ReadFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return false;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
#if defined(_DIRENT_HAVE_D_TYPE)
        entries.push_back({entry->d_name, entry->d_type == DT_REG});
#else
        entries.push_back({entry->d_name, false});
#endif
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0) {
        errno = readError;
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace

bool NamesReader::Fill() {
    if (ended_) return false;
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    const size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, stream_);
    end_ += got;
    if (got == 0) {
        ended_ = true;
        if (std::ferror(stream_)) error_ = "cannot read the names on standard input";
        return false;
    }
    return true;
}

bool NamesReader::Next(std::string& name, bool& tooLong) {
    name.clear();
    tooLong = false;
    while (true) {
        const char* begin = buffer_.data() + start_;
        const char* end = buffer_.data() + end_;
        const char* nul = static_cast<const char*>(std::memchr(begin, '\0', end - begin));
        const char* stop = nul != nullptr ? nul : end;
        const size_t room = kMaxNameLength - std::min(kMaxNameLength, name.size());
        const size_t keep = std::min(room, static_cast<size_t>(stop - begin));
        name.append(begin, keep);
        if (static_cast<size_t>(stop - begin) > keep) tooLong = true;
        start_ += static_cast<size_t>(stop - begin);
        if (nul != nullptr) {
            ++start_;
            if (!name.empty() || tooLong) return true;
            continue;  // an empty name
        }
        if (!Fill()) return !name.empty() || tooLong;
    }
}

struct InputProducer::Frame {
    std::string folder;
    DirectoryId id;
    std::vector<FolderEntry> entries;
    size_t next = 0;
};

InputProducer::InputProducer(const Options& options, std::FILE* names) : options_(options) {
    if (options.namesFromStdin) names_ = std::make_unique<NamesReader>(names);
}

InputProducer::~InputProducer() = default;

int64_t InputProducer::KnownTotal() const {
    if (exhausted_) return produced_;
    if (!options_.recursive && !options_.namesFromStdin) {
        return static_cast<int64_t>(options_.paths.size());
    }
    return -1;
}

std::string InputProducer::NamesError() const {
    return names_ != nullptr ? names_->error() : std::string();
}

bool InputProducer::NextTopLevel(std::string& path, bool& literal, bool& tooLong) {
    tooLong = false;
    if (nextPath_ < options_.paths.size()) {
        path = options_.paths[nextPath_++];
        literal = false;
        return true;
    }
    literal = true;  // a name read from a -0 list is never standard input
    return names_ != nullptr && names_->Next(path, tooLong);
}

bool InputProducer::Descend(const std::string& folder, const struct stat& info, Input& input) {
    auto frame = std::make_unique<Frame>();
    frame->folder = folder;
    frame->id = IdOf(folder, info);
    if (!ReadFolder(folder, frame->entries)) {
        input = Failed(folder, errno);
        return false;
    }
    frames_.push_back(std::move(frame));
    return true;
}

bool InputProducer::Next(Input& input) {
    if (exhausted_) return false;
    try {
        if (!Advance(input)) return false;
    } catch (const std::bad_alloc&) {
        // The walk of the folder in hand ends with an error line of its own.
        input = Input{};
        input.kind = InputKind::kFailed;
        if (!frames_.empty()) {
            input.path = frames_.back()->folder;
            frames_.pop_back();
        }
        input.error = std::strerror(ENOMEM);
    }
    ++produced_;
    return true;
}

bool InputProducer::Advance(Input& input) {
    while (true) {
        if (!frames_.empty()) {
            Frame& top = *frames_.back();
            if (top.next == top.entries.size()) {
                frames_.pop_back();
                continue;
            }
            const FolderEntry& entry = top.entries[top.next++];
            std::string path = Join(top.folder, entry.name.c_str());
            if (entry.regular) {
                input = Input{};
                input.path = std::move(path);
                input.regular = true;
                break;
            }
            struct stat info {};
            bool link = false;
            if (LinkStat(path, &info, link) != 0) {
                input = Failed(path, errno);
                break;
            }
            if (link) {
                // A link is identified when it leads to a regular file; a link to a
                // folder is not followed, a dangling link reports itself.
                if (::stat(path.c_str(), &info) != 0) {
                    input = Failed(path, errno);
                    break;
                }
                if (S_ISREG(info.st_mode)) {
                    input = RegularFile(path, info);
                    break;
                }
                continue;
            }
            if (S_ISREG(info.st_mode)) {
                input = RegularFile(path, info);
                break;
            }
            if (S_ISDIR(info.st_mode)) {
                // A folder reached again through a bind mount is not walked again.
                const DirectoryId id = IdOf(path, info);
                const bool seen = std::any_of(frames_.begin(), frames_.end(),
                                              [&](const auto& frame) { return frame->id == id; });
                if (!seen && !Descend(path, info, input)) break;
            }
            // FIFOs, sockets and devices found by a walk are left alone: opening
            // one could wait for a peer or read without end.
            continue;
        }
        std::string path;
        bool literal = false;
        bool tooLong = false;
        if (!NextTopLevel(path, literal, tooLong)) {
            exhausted_ = true;
            return false;
        }
        if (tooLong) {
            input = Failed(path, ENAMETOOLONG);
            break;
        }
        if (path == "-" && !literal) {
            input = Input{};
            input.kind = InputKind::kStdin;
            input.path = path;
            break;
        }
        struct stat info {};
        if (options_.recursive && PathStat(path, &info) == 0) {
            if (S_ISDIR(info.st_mode)) {
                if (!Descend(path, info, input)) break;
                continue;
            }
            if (S_ISREG(info.st_mode)) {
                input = RegularFile(path, info);
                break;
            }
        }
        input = Input{};
        input.path = std::move(path);
#if !defined(_WIN32)
        // A -0 list is most often find's list of files: each goes to the
        // library first, and is looked at only when that answer needs saying
        // why. A path of the command line is looked at first, for it may
        // name a pipe whose writer waits for its reader.
        input.askFirst = literal;
#endif
        break;
    }
    return true;
}

}  // namespace orvtool
