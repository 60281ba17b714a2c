// Symbol export for the raziri shared library: everything is hidden unless marked RAZIRI_API.
#pragma once

#define RAZIRI_API __attribute__((visibility("default")))
