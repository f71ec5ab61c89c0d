/*
 * Supplies the user-to-password map, either built in or parsed from a text file. LoadAccounts
 * reads the whole file and hands it to ParseAccounts, then puts the path before any parse error.
 */
#include "tools/demo-shop/accounts.h"

#include <fstream>
#include <sstream>

Accounts DemoAccounts()
{
    // anna's password needs percent-encoding on the way; zoë's name is UTF-8
    return {{"demo", "demo123"}, {"anna", "p&ss w%rd"}, {"zo\xC3\xAB", "demo123"}};
}

bool ParseAccounts(const std::string& text, Accounts& accounts, std::string& error)
{
    // Filled apart from the caller's map, which therefore stays unchanged when a line is bad.
    Accounts parsed;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The file is read in binary mode, so Windows line ends still carry their "\r" here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            error = "line " + std::to_string(number) + " is not user:password";
            return false;
        }
        // A user named twice gets the later password.
        parsed[line.substr(0, colon)] = line.substr(colon + 1);
    }
    accounts = std::move(parsed);
    return true;
}

bool LoadAccounts(const std::string& path, Accounts& accounts, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseAccounts(text.str(), accounts, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
