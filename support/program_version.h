#pragma once
// The version and build date compiled into the program, from one place in the
// source tree (KORVEL_VERSION in the top CMakeLists.txt).

/// "1.2.3"
const char* ProgramVersion();
/// The day the program was built, "YYYY-MM-DD".
const char* ProgramBuildDate();
