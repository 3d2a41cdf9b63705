// The ROM named on a floor program's command line, with the tables beside
// the program: loaded into g_romImage and g_formatFiles, then read into
// `tables`. Gives the exit status to end with when that fails, else 0.
#pragma once

#include "Decoder.h"
#include "FormatTables.h"
#include "ProgramDir.h"

inline int LoadFloorRom(int argc, char** argv, DecoderTables* tables) {
    if (argc != 2)
        return 2;
    g_romImage.SetPath(argv[1]);
    if (!LoadRomAndFormatFiles(GetProgramDirectory()))
        return 1;
    tables->Load();
    return 0;
}
