#include "support/program_version.h"
#include "korvel_version.h"

// The only file that includes the generated header: another version rebuilds
// this one file and gives another program.
const char* ProgramVersion() { return KORVEL_VERSION; }
const char* ProgramBuildDate() { return KORVEL_BUILD_DATE; }
