// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVMCONTROLTRACE_H
#define EVMCONTROLTRACE_H

namespace KelRasPi {
namespace Commands {

// Trace pattern of the commands addressed to the EVM's own software, so that
// a trace can tell them from sensor and register traffic.
constexpr unsigned int EvmControlTracePattern = 0x2000000;

} // namespace Commands
} // namespace KelRasPi

#endif // EVMCONTROLTRACE_H
