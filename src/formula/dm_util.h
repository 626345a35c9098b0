// dm_util: the numeric routines, constant and variable that the system adds to the formula
// script language, and their registration on a script host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/amount.h"

namespace kalvo::script {
class ScriptHost;
}

namespace kalvo::formula {

// The tolerance of fltEqualZero and fltRound, 1e-8, in extended precision.
inline constexpr long double FLTZERO = 1e-8L;

// Scratch space of the formulas, initially 0: scripts read and write it as "value", and it keeps
// what the last script wrote for the life of the program. The system's own code never reads it.
extern double value;

// 10 to the power n, multiplied out in 32-bit integer arithmetic that wraps around: the count is
// the low 16 bits of n read as unsigned, so only n from 0 to 9 gives the exact power, 10 wraps
// and a negative n gives 0 (10 to 65,535 or so has 2^32 among its factors).
int32_t intPow10(int32_t n);

// Whether x lies strictly between -FLTZERO and FLTZERO.
bool fltEqualZero(long double x);

// x rounded half away from zero to n decimals (no formatting step in between, unlike the
// engine's RoundDec), 0 when the result is within FLTZERO of it. Extended precision throughout.
// Throws kalvo::Error ("Invalid floating point operation.") when intPow10(n) wraps to 0.
long double fltRound(long double x, int32_t n);

// The smaller of two currency values; a when they are equal.
Amount Compare(Amount a, Amount b);

// Registers, in this order, the routines "intPow10", "fltEqualZero", "fltRound", "Compare", the
// constant "FLTZERO" and the variable "value" on `host`. A name the host already holds is refused
// by the host; the registration then goes on with the next name and the name keeps its earlier
// meaning. Returns the refused names (empty when all were registered).
std::vector<std::string> registerDmUtil(script::ScriptHost& host);

}  // namespace kalvo::formula
