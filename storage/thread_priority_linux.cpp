#include "storage/background_task.h"
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void RunBelowNormalPriority()
{
    // a thread of its own has a nice value of its own on Linux; failing leaves it as it was
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}
