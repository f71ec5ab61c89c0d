/*
 * Puts the calling thread just below its process's normal priority.
 */
#include "storage/background_task.h"
#include <windows.h>

void RunBelowNormalPriority()
{
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
