// GoogleTest entry for the programs that run under wine. stdout goes out in
// binary mode: ctest reads the test list from it, and a "\r" left by text
// mode would end up in every discovered test name.
#include <gtest/gtest.h>
#include <cstdio>
#include <fcntl.h>
#include <io.h>

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
