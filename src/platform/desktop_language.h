#pragma once
// The desktop's language, taken from the environment (LANG, LC_ALL, LC_MESSAGES...), for
// what the window kit words itself: the buttons of the message boxes and the names it
// gives assistive technology, from GTK's own translations.
//
// Numbers keep the C library's own format: the system writes and reads its numbers by
// its own rules (a decimal comma on screen, a point in the table), never by the desktop's.

namespace korvalin::platform {

// Called once at start, before the window kit starts. A language the machine does not
// have leaves the program in the C library's plain locale.
void useDesktopLanguage();

}  // namespace korvalin::platform
