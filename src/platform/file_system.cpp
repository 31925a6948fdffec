#include "platform/file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

extern char** environ;

namespace korvalin::platform {

namespace {

constexpr const char* kDosAttribute = "user.DOSATTRIB";
constexpr unsigned kSettableMarks = kReadOnly | kHidden | kSystem | kArchive;

char foldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool globMatch(std::string_view mask, std::string_view name) {
    // Iterative '*' backtracking: linear in practice, no recursion on long masks.
    size_t m = 0, n = 0, starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == '?' || foldAscii(mask[m]) == foldAscii(name[n]))) {
            ++m;
            ++n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

// The descriptor's own path through /proc, so that calls that take only a path (the
// extended attributes) still resolve inside the opened folder.
std::string entryPath(int fd, const std::string& folderPath, const std::string& name) {
    std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
    struct stat st;
    if (::stat(viaProc.c_str(), &st) == 0) return viaProc + "/" + name;
    return folderPath + "/" + name;
}

std::optional<unsigned> readDosAttribute(const std::string& path) {
    char buf[64];
    ssize_t len = ::lgetxattr(path.c_str(), kDosAttribute, buf, sizeof buf - 1);
    if (len < 0 && errno == ERANGE) {
        // Samba appends a binary block after the text; the text at the start is enough.
        std::vector<char> big(4096);
        len = ::lgetxattr(path.c_str(), kDosAttribute, big.data(), big.size() - 1);
        if (len < 3) return std::nullopt;
        std::memcpy(buf, big.data(), sizeof buf - 1);
        len = sizeof buf - 1;
    }
    if (len < 3) return std::nullopt;
    buf[len] = '\0';
    if (buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return std::nullopt;
    char* end = nullptr;
    unsigned long v = std::strtoul(buf + 2, &end, 16);
    if (end == buf + 2) return std::nullopt;
    return static_cast<unsigned>(v);
}

unsigned marksOf(const struct stat& st, const std::string& name, std::optional<unsigned> stored) {
    unsigned marks = 0;
    bool folder = S_ISDIR(st.st_mode);
    bool regular = S_ISREG(st.st_mode);
    bool link = S_ISLNK(st.st_mode);
    if (stored) {
        marks = *stored & kSettableMarks;
    } else {
        if (!name.empty() && name[0] == '.') marks |= kHidden;
        if (!folder && !regular && !link) marks |= kSystem;
        if (regular) marks |= kArchive;
    }
    if (!link && !(st.st_mode & S_IWUSR)) marks |= kReadOnly;
    if (folder) marks |= kDirectory;
    return marks;
}

FileStamp stampOf(const struct stat& st) {
    std::tm local{};
    time_t t = st.st_mtim.tv_sec;
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour, local.tm_min, local.tm_sec};
}

bool hasReadOnlyMark(const std::string& viaPath, const struct stat& st) {
    if (!(st.st_mode & S_IWUSR)) return true;
    auto stored = readDosAttribute(viaPath);
    return stored && (*stored & kReadOnly);
}

// Splits "a/b/c" into ("a/b", "c"); "c" into (".", "c"); "/c" into ("/", "c").
std::pair<std::string, std::string> splitPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    if (slash == 0) return {"/", path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::optional<Folder> openParent(const std::string& path, std::string& name) {
    auto [folder, last] = splitPath(path);
    name = last;
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return Folder::open(folder);
}

}  // namespace

std::string attributeText(unsigned marks) {
    std::string s;
    if (marks & kReadOnly) s += 'R';
    if (marks & kHidden) s += 'H';
    if (marks & kSystem) s += 'S';
    if (marks & kVolume) s += 'V';
    if (marks & kDirectory) s += 'D';
    if (marks & kArchive) s += 'A';
    return s;
}

std::string timeText(const FileStamp& s) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", s.hour % 100, s.minute % 100, s.second % 100);
    return buf;
}

bool maskMatches(std::string_view mask, std::string_view name) {
    if (mask == "*.*" || mask == "*") return true;
    if (globMatch(mask, name)) return true;
    // DOS: a mask ending in ".*" also matches the name without any extension.
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos)
        return globMatch(mask.substr(0, mask.size() - 2), name);
    return false;
}

std::optional<Folder> Folder::open(const std::string& path) {
    int fd = ::open(path.empty() ? "." : path.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return Folder(fd, path.empty() ? "." : path);
}

Folder::Folder(Folder&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }

Folder& Folder::operator=(Folder&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<DirEntry> Folder::list(std::string_view mask, unsigned include) const {
    std::vector<DirEntry> out;
    int dupFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) return out;
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        ::close(dupFd);
        return out;
    }
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        if (!maskMatches(mask, name)) continue;
        struct stat st;
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        unsigned marks = marksOf(st, name, readDosAttribute(entryPath(fd_, path_, name)));
        if ((marks & kHidden) && !(include & kListHidden)) continue;
        if ((marks & kSystem) && !(include & kListSystem)) continue;
        if ((marks & kDirectory) && !(include & kListFolders)) continue;
        DirEntry e;
        e.name = std::move(name);
        e.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
        e.stamp = stampOf(st);
        e.marks = marks;
        e.attributes = attributeText(marks);
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    return out;
}

bool Folder::setMarks(const std::string& name, unsigned marks) const {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) return false;
    marks &= kSettableMarks;
    mode_t mode = st.st_mode & 07777;
    mode_t wanted = (marks & kReadOnly) ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    bool ok = true;
    if (wanted != mode) ok = ::fchmodat(fd_, name.c_str(), wanted, AT_SYMLINK_NOFOLLOW) == 0;
    char text[16];
    int len = std::snprintf(text, sizeof text, "0x%x", marks);
    std::string via = entryPath(fd_, path_, name);
    if (::lsetxattr(via.c_str(), kDosAttribute, text, static_cast<size_t>(len), 0) != 0) {
        // Without extended attributes only the read-only mark can be kept (in the
        // permission bits); asking for nothing else is still a success.
        if ((marks & ~kReadOnly) != (marksOf(st, name, std::nullopt) & ~(kReadOnly | kDirectory)))
            ok = false;
    }
    return ok;
}

bool Folder::remove(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    struct stat st;
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode) && hasReadOnlyMark(entryPath(fd_, path_, name), st)) return false;
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool Folder::ownedByUser() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid();
}

std::vector<DirEntry> listDirectory(const std::string& pathMask, unsigned include) {
    auto [folder, mask] = splitPath(pathMask);
    if (mask.empty()) return {};
    auto f = Folder::open(folder);
    if (!f) return {};
    return f->list(mask, include);
}

bool deleteFile(const std::string& path) {
    std::string name;
    auto f = openParent(path, name);
    return f && f->remove(name);
}

bool setFileMarks(const std::string& path, unsigned marks) {
    std::string name;
    auto f = openParent(path, name);
    return f && f->setMarks(name, marks);
}

std::optional<unsigned> fileMarks(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return marksOf(st, splitPath(path).second, readDosAttribute(path));
}

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createFolder(const std::string& path, bool privateToUser) {
    return ::mkdir(path.c_str(), privateToUser ? 0700 : 0777) == 0;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string programPath() {
    static const std::string path = [] {
        std::vector<char> buf(4096);
        for (;;) {
            ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
            if (n < 0) return std::string();
            if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
            buf.resize(buf.size() * 2);
        }
    }();
    return path;
}

std::optional<std::string> environment(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::optional<std::string> folded;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos || eq != name.size()) continue;
        std::string_view key = entry.substr(0, eq);
        if (key == name) return std::string(entry.substr(eq + 1));
        if (folded) continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i) same = foldAscii(key[i]) == foldAscii(name[i]);
        if (same) folded = std::string(entry.substr(eq + 1));
    }
    return folded;
}

}  // namespace korvalin::platform
