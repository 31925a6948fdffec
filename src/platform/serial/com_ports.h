#pragma once
// COM port names and where they live on this machine.
//
// The program names serial ports the Windows way ("COM3", "\\.\COM12"); Linux names
// device nodes (/dev/ttyS0, /dev/ttyUSB0, /dev/ttyACM0, /dev/pts/4). The mapping from
// one to the other, looked up in this order for COM1..COM99:
//   1. the environment variable KORVALIN_COM<n> (KORVALIN_COM3=/dev/pts/4): one-off runs,
//      tests and the scale simulator;
//   2. the user's mapping file: $KORVALIN_COMPORTS when set, else
//      $XDG_CONFIG_HOME/korvalin/comports (default ~/.config/korvalin/comports);
//   3. the machine's mapping file /etc/korvalin/comports;
//   4. the built-in ports: COMn is /dev/ttyS<n-1>, as on a PC's motherboard.
// A mapping file holds lines "COM3=/dev/ttyUSB0" (blanks around "=" allowed, "#" starts
// a comment, COM names in any case). Point USB adapters at their /dev/serial/by-id/ link
// so that the COM number stays with the adapter whatever order the kernel finds it in.
//
// Nothing here opens a device: listing the ports present never touches modem lines.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::platform::serial {

inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 99;
// What stands before "COM" in the Windows device name of a port (needed from COM10 on).
inline constexpr std::string_view kDeviceNamespace = "\\\\.\\";

// The COM number of a Windows port name: "COM1".."COM99" or "\\.\COM1".."\\.\COM99", in
// any letter case, no leading zero, nothing after the digits. nullopt for anything else.
std::optional<int> comNumberFromDeviceName(std::string_view name);

// "COM3" for 3.
std::string comName(int number);

// Where the mapping looks. The defaults are the real ones; tests give their own.
struct ComMappingSources {
    std::function<std::optional<std::string>(const std::string& name)> environment;
    std::optional<std::string> userFile;  // nullopt: from the environment as described above
    std::string systemFile = "/etc/korvalin/comports";
    std::string sysfsRoot = "/sys";
};

// The real sources: the process environment and the files named above.
ComMappingSources defaultComMappingSources();

class ComMapping {
public:
    explicit ComMapping(ComMappingSources sources = defaultComMappingSources());

    // The device node path of COM<number>; nullopt outside 1-99. Read anew on every call,
    // so that a changed mapping file counts at the next weighing.
    std::optional<std::string> devicePath(int number) const;
    // The same for a Windows port name; nullopt for a name that is no COM port.
    std::optional<std::string> devicePathOf(std::string_view windowsName) const;
    // The device node path of every COM number 1-99, read once.
    std::map<int, std::string> allDevicePaths() const;

    // Whether the device behind a path is a serial port that is there: a character device
    // that the kernel lists as a tty backed by hardware (a built-in UART that reports no
    // chip counts as absent), or a pseudo-terminal's slave side.
    bool isPresent(const std::string& path) const;
    // The same test on the character device number alone.
    bool isSerialDevice(unsigned major, unsigned minor) const;

    // The entries of one mapping file ("COM3" -> path), numbers 1-99 only. A path that is
    // not a regular file (a FIFO, a device, a folder), or one larger than
    // kMappingFileLimit, counts as no file at all.
    static std::map<int, std::string> readMappingFile(const std::string& path);
    static constexpr std::size_t kMappingFileLimit = 64 * 1024;

    const ComMappingSources& sources() const { return sources_; }

private:
    static std::optional<std::string> mappingFileText(const std::string& path);
    std::map<int, std::string> fileEntries() const;
    std::string resolve(int number, const std::map<int, std::string>& entries) const;
    ComMappingSources sources_;
};

// The names ("COM1", "COM12") of the COM ports present, in ascending number.
std::vector<std::string> listPresentPorts(const ComMapping& mapping);

// The mapping in force for the program (the real sources).
const ComMapping& comMapping();

// GETNUMBEROFSERIALPORTS by its system name, over comMapping().
std::vector<std::string> GETNUMBEROFSERIALPORTS();

}  // namespace korvalin::platform::serial
