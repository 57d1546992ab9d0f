// oracle-admin: makes a database file for liboracle and sets the passwords of its accounts.
//
//   oracle-admin create <database file>
//   oracle-admin user <database file> <user name>      (reads the password from standard input)
//
// The password is read from standard input, never from the command line, where other users of
// the machine could see it; only its salted hash is stored.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "Accounts.h"

int main(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    std::string error;
    if (command == "create" && argc == 3) {
        if (!oracle::CreateDatabase(argv[2], &error)) {
            std::fprintf(stderr, "oracle-admin: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "user" && argc == 4) {
        if (isatty(STDIN_FILENO))
            std::fprintf(stderr, "Password for %s: ", argv[3]);
        std::string password;
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
        bool ok = oracle::SetAccount(std::string(argv[2]), argv[3], password,
                                     oracle::kDefaultHashIterations, &error);
        password.assign(password.size(), '\0');
        if (!ok) {
            std::fprintf(stderr, "oracle-admin: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: oracle-admin create <database file>\n"
        "       oracle-admin user <database file> <user name>   (password on standard input)\n");
    return 2;
}
