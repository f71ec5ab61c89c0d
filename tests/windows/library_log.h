#pragma once
// What the scanner library binding said in the program's log.
#include <string>
#include <vector>

std::vector<std::wstring>& LoggedLibraryProblems();
