// A program that carries the real program's version resource (app/korvel-scanner.rc)
// without the GUI library, which the Windows layer's tests do not build.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
