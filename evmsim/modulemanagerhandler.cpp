// SPDX-License-Identifier: GPL-3.0-or-later
#include "modulemanagerhandler.h"

#include "linkconstants.h"

#include <cstdio>

namespace EvmSim {

namespace {
// The text of a request that must end with its only zero byte; false when
// the zero byte is missing or not the last one.
bool terminatedText(const QByteArray& request, int offset, QByteArray& text)
{
    if (request.size() <= offset || request.endsWith('\0') == false)
        return false;
    text = request.mid(offset, request.size() - offset - 1);
    return !text.contains('\0');
}

QByteArray printable(QByteArray text)
{
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return text;
}
} // namespace

ModuleManagerHandler::ModuleManagerHandler(char deviceType)
{
    const char variant = (deviceType >= 'a' && deviceType <= 'c') ? char(deviceType - 'a' + 'A') : 'A';
    itsActive.insert(SensorModuleType, QByteArray("Nimbus") + variant);
}

bool ModuleManagerHandler::handles(unsigned char protocol) const
{
    return protocol == ConfigureModuleProtocol || protocol == ActiveModuleProtocol || protocol == ComManagerProtocol;
}

unsigned char ModuleManagerHandler::handle(unsigned char protocol, const QByteArray& request,
                                           unsigned int expectedLength, bool, QByteArray& response)
{
    switch (protocol) {
    case ConfigureModuleProtocol:
        return configure(request);
    case ActiveModuleProtocol:
        return activeModule(request, expectedLength, response);
    default:
        return switchComManager(request);
    }
}

unsigned char ModuleManagerHandler::configure(const QByteArray& request)
{
    if (request.size() < 3)
        return StatusSizeOutOfRange;
    QByteArray name;
    if (!terminatedText(request, 2, name))
        return StatusProtocolError;
    const auto action = static_cast<unsigned char>(request.at(0));
    const auto type = static_cast<unsigned char>(request.at(1));
    switch (action) {
    case ActionActivate:
        if (name.isEmpty())
            return StatusExecutionError;
        itsActive.insert(type, name);
        return StatusOk;
    case ActionDeactivate:
        // Only the module that is active can be switched off.
        if (!name.isEmpty() && itsActive.value(type) != name)
            return StatusExecutionError;
        itsActive.remove(type);
        return StatusOk;
    default:
        return StatusProtocolError;
    }
}

unsigned char ModuleManagerHandler::activeModule(const QByteArray& request, unsigned int expectedLength,
                                                 QByteArray& response) const
{
    if (request.size() != 1)
        return StatusSizeOutOfRange;
    const QByteArray name = itsActive.value(static_cast<unsigned char>(request.at(0)));
    // Cut short, the name would lose its zero byte: refuse instead.
    if (unsigned(name.size()) + 1 > expectedLength)
        return StatusSizeOutOfRange;
    response.append(name).append('\0');
    return StatusOk;
}

unsigned char ModuleManagerHandler::switchComManager(const QByteArray& request)
{
    QByteArray name;
    if (!terminatedText(request, 0, name))
        return StatusProtocolError; // not seen by the host: the command has no answer
    itsComManager = name;
    std::printf("nimbus-evm-sim: communication manager %s\n", printable(name).constData());
    std::fflush(stdout);
    return StatusOk;
}

} // namespace EvmSim
