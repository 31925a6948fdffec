#pragma once
// The scratch folder "qm_temp" under the user's temporary folder.

#include <string>

namespace korvalin::shell {

// The user's temporary folder, the Windows TEMP mapped onto Linux: TEMP when it is set
// and not empty (its name looked up ignoring case), else TMPDIR when it is set and not
// empty, else /tmp.
std::string userTemporaryFolder();

// The user's temporary folder followed by "/qm_temp".
std::string scratchFolderPath();

// Creates the scratch folder when it is missing, private to the user (mode 0700).
void createScratchFolder();

// Deletes the files of the scratch folder that are neither hidden nor system files;
// a read-only file only when it also carries the archive mark (that mark alone is set
// on it first). Sub-folders and their contents stay. Reports nothing.
//
// The folder is cleaned only when it is a real folder (not a link) owned by the user,
// and every change is made inside the opened folder, so a link planted in a shared
// temporary folder cannot make the program delete anybody else's files.
void LIMPATEMP();

// The scratch folder path, "/TEMP" and a pseudo-random number 1 to 99999 (no leading
// zeros); also stored into CFILE. Creates no file.
std::string GERAFILE();
// The name GERAFILE builds for the number n.
std::string scratchFileName(int n);
// The name that the last GERAFILE built; empty before the first.
const std::string& CFILE();

}  // namespace korvalin::shell
