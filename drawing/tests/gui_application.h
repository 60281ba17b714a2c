// The one Qt GUI application that pen and painter tests need, made once per test program.
#pragma once

#include <QGuiApplication>

inline void EnsureGuiApplication()
{
    static int argc = 1;
    static char name[] = "raziri_test";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);  // lives as long as the test program
}
