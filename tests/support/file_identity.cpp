#include "support/file_identity.h"

#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace korvalin::testing {

namespace fs = std::filesystem;

std::ostream& operator<<(std::ostream& out, const FileIdentity& id) {
    out << (id.link ? "link to " : "") << "mode 0" << std::oct << id.mode << std::dec << ", owner " << id.owner << ':'
        << id.group;
    for (const auto& [name, value] : id.attributes) out << ", " << name << " (" << value.size() << " bytes)";
    return out;
}

FileIdentity identityOf(const std::string& path) {
    FileIdentity id;
    struct stat ls {}, st {};
    if (::lstat(path.c_str(), &ls) != 0 || ::stat(path.c_str(), &st) != 0) throw std::runtime_error("no file " + path);
    id.link = S_ISLNK(ls.st_mode);
    id.mode = st.st_mode & 07777;
    id.owner = st.st_uid;
    id.group = st.st_gid;
    id.inode = st.st_ino;
    std::vector<char> names(64 * 1024);
    ssize_t n = ::listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < n;) {
        std::string name(names.data() + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        std::vector<char> value(64 * 1024);
        ssize_t len = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (len >= 0) id.attributes[name] = std::string(value.data(), static_cast<std::size_t>(len));
    }
    return id;
}

void setAttribute(const std::string& path, const std::string& name, const std::string& value) {
    if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        throw std::runtime_error("setxattr " + name + " on " + path);
}

bool keepsUserAttributes(const std::string& folder) {
    std::string probe = folder + "/.xattr-probe";
    ::close(::open(probe.c_str(), O_CREAT | O_WRONLY, 0600));
    bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    ::unlink(probe.c_str());
    return kept;
}

namespace {

// The other user must reach the folder through its parents.
void letOthersThrough(const std::string& folder) {
    for (fs::path p = fs::absolute(folder); p != p.root_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
}

int childResult(bool asOtherUser, const std::function<int()>& work) {
    return runInChild([&] {
        if (asOtherUser && (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0))
            return 100;
        return work();
    });
}

}  // namespace

int runAsOtherUser(const std::string& folder, const std::function<int()>& work) {
    letOthersThrough(folder);
    return childResult(true, work);
}

int runWithoutFolderWrite(const std::string& folder, const std::function<int()>& work) {
    bool root = ::geteuid() == 0;
    if (root) {
        letOthersThrough(folder);
        for (const auto& e : fs::directory_iterator(folder))
            if (::lchown(e.path().c_str(), kOtherUser, kOtherGroup) != 0) throw std::runtime_error("lchown");
        ::chmod(folder.c_str(), 0755);
    } else {
        ::chmod(folder.c_str(), 0555);
    }
    int code = childResult(root, work);
    ::chmod(folder.c_str(), 0755);
    if (root)
        for (const auto& e : fs::directory_iterator(folder)) (void)::lchown(e.path().c_str(), 0, 0);
    return code;
}

}  // namespace korvalin::testing
