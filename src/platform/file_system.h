#pragma once
// Files, folders and the environment, with the DOS file marks mapped onto Linux.
//
// The system thinks in DOS terms: a directory listing gives every entry's name, size,
// date, time and mark letters (R read-only, H hidden, S system, V volume label,
// D folder, A archive, in that order), a delete fails on a read-only file, and the
// environment is looked up without regard to the case of a variable's name. Linux
// files have no such marks, so they are kept, where the file system allows it, in the
// `user.DOSATTRIB` extended attribute that Samba and Wine use (the text "0x" and the
// marks in hexadecimal at its start). Where the attribute is absent or cannot be read:
//
//   R  the owner may not write the file (no owner write permission bit);
//   H  the name begins with a dot;
//   S  the entry is neither a regular file, a folder nor a symbolic link (a device,
//      a socket, a pipe);
//   V  never;
//   D  the entry is a folder (always from the file type, never from the attribute);
//   A  a regular file (a file that was written carries the archive mark).
//
// R is also set whenever the permission bits forbid the owner to write, whatever the
// attribute says, because that is what Linux itself enforces. A symbolic link is
// listed by itself (never its target), as a plain entry, and changing its marks fails.
//
// Paths are Linux paths ('/' between folders). Everything here is used from the GUI
// thread; the functions keep no state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::platform {

// The DOS marks by their DOS values.
enum FileMark : unsigned {
    kReadOnly = 0x01,
    kHidden = 0x02,
    kSystem = 0x04,
    kVolume = 0x08,
    kDirectory = 0x10,
    kArchive = 0x20,
};

// "RHSVDA" order: the letters of the marks that are set.
std::string attributeText(unsigned marks);

// The date and time of a file's last change, in local time.
struct FileStamp {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
};

// "hh:mm:ss"
std::string timeText(const FileStamp& stamp);

struct DirEntry {
    std::string name;        // without its folder
    std::uint64_t size = 0;  // bytes
    FileStamp stamp;         // last change, local time
    unsigned marks = 0;      // FileMark bits
    std::string attributes;  // attributeText(marks)
};

// Which entries a listing yields besides plain ones: like the DOS listing, an entry
// that is hidden, a system entry or a folder is left out unless its kind is asked for.
// The folder itself and its parent ("." and "..") are never listed.
enum ListInclude : unsigned {
    kListHidden = 0x02,
    kListSystem = 0x04,
    kListFolders = 0x10,
};

// Whether a name matches a DOS mask: '*' any run of characters, '?' one character,
// letter case ignored; "*.*" and "*" match every name, and "name.*" also "name".
bool maskMatches(std::string_view mask, std::string_view name);

// A folder held open by its descriptor. Names given to it are single entries of that
// folder; they are looked up inside the opened folder, so a folder renamed or replaced
// by a link after the open does not redirect them.
class Folder {
public:
    // Opens a folder without following a symbolic link at its last step; empty when
    // the path is no folder, a link, or cannot be opened.
    static std::optional<Folder> open(const std::string& path);

    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // The entries matching the mask, in the order in which the file system lists them.
    std::vector<DirEntry> list(std::string_view mask, unsigned include = 0) const;
    // Replaces the settable marks (R, H, S, A) of one entry; D and V are ignored.
    // Fails on a symbolic link and on an entry that does not exist.
    bool setMarks(const std::string& name, unsigned marks) const;
    // Deletes one file. Fails, as on DOS, on a folder and on a read-only file.
    bool remove(const std::string& name) const;

    // True when the current user owns the folder.
    bool ownedByUser() const;
    const std::string& path() const { return path_; }

private:
    Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

// The listing of a mask such as "/tmp/qm_temp/*.*" or "KORVALIN": the folder part
// (the current folder when there is none) and the entries of its last part.
std::vector<DirEntry> listDirectory(const std::string& pathMask, unsigned include = 0);
// Deletes a file (not a folder, not a read-only file); never follows a final link.
bool deleteFile(const std::string& path);
// Replaces the settable marks of a file or folder; never follows a final link.
bool setFileMarks(const std::string& path, unsigned marks);
// The marks of one entry (a final link not followed); empty when it does not exist.
std::optional<unsigned> fileMarks(const std::string& path);

// True when the path names a folder (a link to a folder counts).
bool isFolder(const std::string& path);
// Creates the last folder of the path. A private folder gets mode 0700 (only the user
// may enter it); any other the usual 0777 less the umask.
bool createFolder(const std::string& path, bool privateToUser = false);
// True when something other than a folder exists at the path (a link is followed).
bool fileExists(const std::string& path);

// The full path of the running program file, as the system reported it for the process
// at the first call. The program makes that call at its start: a program file replaced
// or removed while it runs (an update, a rebuild) is then still known by its own name,
// where the system would now report "... (deleted)".
std::string programPath();

// The value of an environment variable whose name equals `name` ignoring letter case
// (an exact match wins over other spellings); empty when there is none.
std::optional<std::string> environment(std::string_view name);

}  // namespace korvalin::platform
