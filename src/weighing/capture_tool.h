#pragma once
// BUSCA_BUFFER, the capture tool: records what arrives on COM1 (9600 baud, 8 data bits,
// the serial library's own parity, 1 stop bit) into "peso.txt" (each capture as a line)
// and "peso_asc.txt" (the codes of each capture's first 17 characters), in the current
// folder, until Esc is held down at the start of a pass. It shows no message.

#include <string_view>

namespace korvalin::weighing {

inline constexpr std::string_view kCaptureFile = "peso.txt";
inline constexpr std::string_view kCaptureCodesFile = "peso_asc.txt";

// Runs the tool on the GUI thread; returns when the capture has ended. While it runs,
// the window messages that it lets run may bring the main window's commands: those are
// to be ignored (captureRunning()), and a call of BUSCA_BUFFER itself returns at once.
void BUSCA_BUFFER();

// True while BUSCA_BUFFER runs.
bool captureRunning();

// Writes the text and CR LF to the open file in one write; a handle of -1 (a file that
// could not be created) writes nothing. A failed write is not noticed.
void FWRITELINE(int handle, std::string_view text);

}  // namespace korvalin::weighing
