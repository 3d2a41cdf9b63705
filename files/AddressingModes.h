// The addressing modes the program knows by number, and the size of an
// operand template, as "65816.admd" and "65816.frmt" hold them (modes are
// stored plus 1). The program and the tool that writes the tables share
// these.
#pragma once

constexpr int MODE_IMM_MX = 0;
constexpr int MODE_REL8 = 2;
constexpr int MODE_REL16 = 3;
constexpr int MODE_BLOCK_MOVE = 23;
constexpr int MODE_IMM16 = 26;

constexpr int TEMPLATE_SIZE = 16;
