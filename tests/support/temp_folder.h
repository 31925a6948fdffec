#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it when
// the test ends. CurrentFolder makes it the current folder for a scope.
#include <string>

namespace korvalin::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file with the given bytes; returns its full path.
    std::string write(const std::string& name, const std::string& bytes = "x") const;

private:
    std::string path_;
};

class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& path);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::string before_;
};

}  // namespace korvalin::testing
