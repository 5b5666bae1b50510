// A locale that writes decimals with a comma (de_DE.UTF-8), compiled by localedef into a private
// folder and put in force for the whole process, as GTK's start does from the environment. The
// machine need not have it installed; the C locale comes back at the end.
#pragma once

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "temp_dir.h"

struct CommaLocale {
    TempDir dir;
    std::string error;  // empty while the locale is in force and writes 1.5 as "1,5"

    CommaLocale() {
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir.path / "de_DE.UTF-8").string() + "' 2>&1";
        std::string said;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[256];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) said.append(buffer, n);
            pclose(p);
        }
        // glibc reads LOCPATH at each setlocale; a warning from localedef alone is no failure.
        setenv("LOCPATH", dir.path.c_str(), 1);
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            error = "de_DE.UTF-8 could not be made: " + said;
            return;
        }
        char written[16];
        std::snprintf(written, sizeof written, "%.1f", 1.5);
        if (std::string(written) != "1,5") error = std::string("the locale writes 1.5 as ") + written;
    }
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
};
