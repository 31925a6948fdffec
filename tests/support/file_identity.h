#pragma once
// What makes a file the file it is, beyond its bytes, for tests that check that a
// rewrite keeps it; and a child process that may write a folder's files but not the
// folder itself.

#include <sys/types.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace korvalin::testing {

struct FileIdentity {
    bool link = false;  // the name itself is a symbolic link
    mode_t mode = 0;    // permission bits of the file it leads to
    uid_t owner = 0;
    gid_t group = 0;
    std::map<std::string, std::string> attributes;  // extended attributes, name to value
    ino_t inode = 0;
    bool operator==(const FileIdentity& o) const {
        return link == o.link && mode == o.mode && owner == o.owner && group == o.group && attributes == o.attributes;
    }
};
std::ostream& operator<<(std::ostream& out, const FileIdentity& id);

FileIdentity identityOf(const std::string& path);
void setAttribute(const std::string& path, const std::string& name, const std::string& value);

// Whether files in the folder keep `user.` extended attributes.
bool keepsUserAttributes(const std::string& folder);

// A user id that is not this process's, with its own group: "nobody".
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Runs `work` in a child process as kOtherUser (this process must be root), once the
// folders above `folder` let other users through. Returns the child's exit code
// (`work`'s result), or -1 when the child did not end normally.
int runAsOtherUser(const std::string& folder, const std::function<int()>& work);

// Runs `work` in a child process that may write every file of `folder` but may not
// make, rename or remove a file in it: as root the files are given to another user and
// the child becomes that user; any other user gets the folder made read-only. Returns
// the child's exit code (`work`'s result), or -1 when the child did not end normally.
int runWithoutFolderWrite(const std::string& folder, const std::function<int()>& work);

}  // namespace korvalin::testing
