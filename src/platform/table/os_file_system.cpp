#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <system_error>

#include "platform/cp1252_literal.h"
#include "platform/table/file_io.h"
#include "platform/table/os_error_text.h"
#include "platform/text.h"

namespace korvalin::platform::table {

using namespace korvalin::literals;

namespace {

IoFailure classify(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR: return IoFailure::Missing;
    case EACCES:
    case EPERM:
    case EROFS: return IoFailure::AccessDenied;
    case ENOSPC:
    case EDQUOT: return IoFailure::NoSpace;
    case EWOULDBLOCK: return IoFailure::InUse;
    default: return IoFailure::Other;
    }
}

// "erro ao <action> <file>: <why>", all of it Windows-1252 for the log.
[[noreturn]] void fail(std::string_view action, const std::filesystem::path& p) {
    int err = errno;
    throw IoError{classify(err), std::string("erro ao ") + std::string(action) + " " + text::utf8ToCp1252(p.string()) + ": " +
                                     osErrorText(err)};
}

class OsFile final : public File {
public:
    OsFile(int fd, std::filesystem::path p) : fd_(fd), path_(std::move(p)) {}
    ~OsFile() override { ::close(fd_); }

    int fd() const { return fd_; }

    std::uint64_t size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail("consultar"_w, path_);
        return static_cast<std::uint64_t>(st.st_size);
    }

    std::size_t readAt(std::uint64_t offset, void* data, std::size_t n) override {
        std::size_t done = 0;
        auto* out = static_cast<char*>(data);
        while (done < n) {
            ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                fail("ler"_w, path_);
            }
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        return done;
    }

    void writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        std::size_t done = 0;
        const auto* in = static_cast<const char*>(data);
        while (done < n) {
            ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR) continue;
                fail("gravar"_w, path_);
            }
            done += static_cast<std::size_t>(r);
        }
    }

    void truncate(std::uint64_t size) override {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("truncar"_w, path_);
    }

    void sync() override {
        if (::fsync(fd_) != 0) fail("sincronizar"_w, path_);
    }

    void lockExclusive() override {
        // flock belongs to the open file, so it follows the file through a rename and a
        // second open in this process is refused too, as another program would be.
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            fail("bloquear"_w, path_);
        }
    }

private:
    int fd_;
    std::filesystem::path path_;
};

void syncFolder(const std::filesystem::path& p) {
    std::filesystem::path folder = p.parent_path();
    if (folder.empty()) folder = ".";
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // the rename itself has happened; durability is best effort here
    ::fsync(fd);
    ::close(fd);
}

// An attribute this process may not set (a trusted or security name) or that the file
// system does not keep is left behind; anything else is a real failure.
bool attributeRefused(int err) { return err == EPERM || err == EACCES || err == ENOTSUP; }

std::vector<char> attributeNames(const std::filesystem::path& model) {
    for (;;) {
        ssize_t n = ::listxattr(model.c_str(), nullptr, 0);
        if (n <= 0) return {};  // none, or a file system that keeps none
        std::vector<char> names(static_cast<std::size_t>(n));
        n = ::listxattr(model.c_str(), names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<std::size_t>(n));
            return names;
        }
        if (errno != ERANGE) return {};
    }
}

void copyAttributes(const std::filesystem::path& model, int fd, const std::filesystem::path& p) {
    std::vector<char> names = attributeNames(model);
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        std::vector<char> value;
        ssize_t n;
        do {
            n = ::getxattr(model.c_str(), name, nullptr, 0);
            if (n < 0) break;
            value.resize(static_cast<std::size_t>(n));
            n = ::getxattr(model.c_str(), name, value.data(), value.size());
        } while (n < 0 && errno == ERANGE);
        if (n < 0) continue;  // gone meanwhile, or not readable by this process
        if (::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(n), 0) != 0 && !attributeRefused(errno))
            fail("copiar os atributos de"_w, p);
    }
}

// Attributes first and permission bits last: a change of owner clears the set-id bits,
// and a read-only mode would refuse the attributes.
void copyIdentity(const std::filesystem::path& model, const struct stat& st, int fd, const std::filesystem::path& p) {
    copyAttributes(model, fd, p);
    struct stat now {};
    if (::fstat(fd, &now) != 0) fail("consultar"_w, p);
    if (now.st_uid != st.st_uid || now.st_gid != st.st_gid) {
        // Only root may give a file away; the group may still be one this user is in.
        if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0 && errno != EPERM)
            fail("mudar o dono de"_w, p);
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) fail("mudar as permissões de"_w, p);
}

class OsFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::filesystem::path& p, OpenMode mode) override {
        int flags = O_RDWR | O_CLOEXEC;
        if (mode == OpenMode::CreateNew) flags |= O_CREAT | O_EXCL;
        int fd = ::open(p.c_str(), flags, 0666);
        if (fd < 0) fail("abrir"_w, p);
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw IoError{IoFailure::Other, std::string("não é um arquivo comum: "_w) + text::utf8ToCp1252(p.string())};
        }
        return std::make_unique<OsFile>(fd, p);
    }

    bool exists(const std::filesystem::path& p) override {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    std::filesystem::path resolve(const std::filesystem::path& p) override {
        std::filesystem::path at = p;
        // A loop of links ends here too; opening the name then fails on it.
        for (int hops = 0; hops < 40; ++hops) {
            std::error_code ec;
            if (!std::filesystem::is_symlink(at, ec)) break;
            std::filesystem::path to = std::filesystem::read_symlink(at, ec);
            if (ec) break;
            at = to.is_absolute() ? to : at.parent_path() / to;
        }
        return at;
    }

    std::unique_ptr<File> createLike(const std::filesystem::path& p, const std::filesystem::path& model) override {
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) fail("apagar"_w, p);
        struct stat st {};
        bool like = ::stat(model.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        // Nobody else may open the file before it has the model's permissions.
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, like ? 0600 : 0666);
        if (fd < 0) fail("criar"_w, p);
        auto file = std::make_unique<OsFile>(fd, p);
        if (like) {
            try {
                copyIdentity(model, st, fd, p);
            } catch (...) {
                ::unlink(p.c_str());
                throw;
            }
        }
        return file;
    }

    void replace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) fail("renomear"_w, to);
        syncFolder(to);
    }

    void remove(const std::filesystem::path& p) override {
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) fail("apagar"_w, p);
    }

    std::vector<std::string> list(const std::filesystem::path& folder) override {
        std::vector<std::string> names;
        std::error_code ec;
        std::filesystem::path f = folder.empty() ? std::filesystem::path(".") : folder;
        for (std::filesystem::directory_iterator it(f, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        return names;
    }

    bool stillNames(File& f, const std::filesystem::path& p) override {
        struct stat a {}, b {};
        if (::fstat(static_cast<OsFile&>(f).fd(), &a) != 0) return false;
        if (::stat(p.c_str(), &b) != 0) return false;
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
};

}  // namespace

FileSystem& osFileSystem() {
    static OsFileSystem fs;
    return fs;
}

}  // namespace korvalin::platform::table
