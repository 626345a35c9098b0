// CPF scheme selection and the voluntary employer CPF.
#pragma once

#include <string>

#include "platform/base/amount.h"

namespace kalvo::engine {

class TCountPayTrxObject;

// Will choose the employee's CPF scheme (fund class, PR years, age) and compute the cycle's CPF
// contributions into CpfEmployeeAmount and CpfEmployerAmount. Not built yet: does nothing.
void SelectCpfScheme(TCountPayTrxObject& run);

// Will compute the voluntary employer CPF at `rate` percent (a text such as "3.0", read with '.'
// as the separator), write it to the "VOLEMPER" pay item and return it. Not built yet: returns 0
// and writes nothing.
Amount PostVoluntaryCpfAtRate(TCountPayTrxObject& run, const std::string& rate);

// Will compute the voluntary employer CPF of half a percent, write it to the "VOLEMPER" pay item
// and return it. Not built yet: returns 0 and writes nothing.
Amount PostVoluntaryCpfHalfPercent(TCountPayTrxObject& run);

}  // namespace kalvo::engine
