// RoundUtil: the rounding routines; RoundDec is the standard rounding of every stored amount.
#pragma once

#include "platform/base/amount.h"

namespace kalvo::engine {

// x rounded to n (0..9) decimals, halves away from zero. The scaled value plus a signed half is
// formatted "0.00" and read back before its fraction is dropped, so a sum lying less than 0.005
// below the next whole number counts as that number (2.675 gives 2.68). A result within
// 0.00000001 of zero is 0. Throws kalvo::Error for n outside 0..9 or a value that is not finite.
double RoundDec(int n, double x);

// Rounding to cents, the rounding of every money value the engine stores: RoundDec(2, x) as an
// amount. Throws kalvo::Error for a value that is not finite or too large for an amount.
Amount RoundCents(double x);
// An amount to cents, halves away from zero, exactly (RoundDec(2, ...) of every amount agrees).
Amount RoundCents(Amount amount);

// Whole part + 1 when the fraction is at least 0.5, else the whole part (-2.7 gives -2).
double RoundHalfUp(double x);
// x when it is a whole number above 0; whole part + 1 when the fraction is above 0.5; otherwise
// whole part + 0.5 (0 gives 0.5).
double RoundUpToHalf(double x);
// x formatted "##0" and read back: the nearest whole number, halves away from zero.
double RoundByFormat(double x);
// Whole part + 1 when the fraction is above 0, else the whole part.
double RoundUpWhole(double x);
// 1 when the whole part is 0, else RoundHalfUp(x).
double RoundAtLeastOne(double x);

// x strictly between -0.00000001 and 0.00000001.
bool IsNearZero(double x);

}  // namespace kalvo::engine
