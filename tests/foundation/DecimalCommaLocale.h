#pragma once

// The C library's locale switched to German (decimal comma) for a scope, as the Qt application
// object switches it to the user's locale on Unix. The locale must be installed
// (scripts/deps.sh makes it): without it the test fails instead of passing on the C locale.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

class DecimalCommaLocale
{
public:
    DecimalCommaLocale() : m_old(std::setlocale(LC_ALL, nullptr))
    {
        char probe[16] = {};
        if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
            std::snprintf(probe, sizeof probe, "%g", 12.5);
        EXPECT_STREQ(probe, "12,5") << "the de_DE.UTF-8 locale is not installed";
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

private:
    std::string m_old;
};
