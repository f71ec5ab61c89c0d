#pragma once
// The demo shop's accounts: built-in ones, or a file of user:password lines.
// Asks nothing of others.
#include <map>
#include <string>

/// User name to password.
using Accounts = std::map<std::string, std::string>;

/// The accounts the shop knows when no file is given.
Accounts DemoAccounts();

/// Reads one "user:password" per line; the password is everything after the
/// first colon, so it may hold colons and spaces. Blank lines and lines that
/// start with # are skipped. On a line without a user name and colon it fails
/// and names the line in error.
bool ParseAccounts(const std::string& text, Accounts& accounts, std::string& error);

bool LoadAccounts(const std::string& path, Accounts& accounts, std::string& error);
