/*
 * Declares the functions that add each area's procedures and scalar functions to a Registry, some
 * using the contract settings or a clock, and statementGate.
 */
#pragma once
// Registration of the contract's procedures, by area.
#include "banca/contract/internal.h"

#include <memory>

namespace banca::contract {

void addLoginProcedures(Registry& registry, const ContractSettings& settings);
void addSaleProcedures(Registry& registry);
void addServiceProcedures(Registry& registry);
void addAccountingProcedures(Registry& registry, const ContractSettings& settings);
void addScalarFunctions(Registry& registry, Clock& clock);
StatementGate statementGate();

} // namespace banca::contract
