// What the program says about itself: in --help and --version, and in the
// About box.
#pragma once

#ifndef ZOVA_VERSION
#define ZOVA_VERSION "0.0.0"
#endif

#define ZOVA_NAME "ZOVA"
#define ZOVA_SUMMARY "Disassembles and patches 65816 machine code in SNES ROM images."
#define ZOVA_LICENSE "MIT"
