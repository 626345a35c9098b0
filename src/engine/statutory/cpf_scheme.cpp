// CPF scheme selection and voluntary employer CPF (not built yet: the totals call these in their
// place).
#include "engine/statutory/cpf_scheme.h"

namespace kalvo::engine {

void SelectCpfScheme(TCountPayTrxObject&) {}

Amount PostVoluntaryCpfAtRate(TCountPayTrxObject&, const std::string&) { return Amount(); }

Amount PostVoluntaryCpfHalfPercent(TCountPayTrxObject&) { return Amount(); }

}  // namespace kalvo::engine
