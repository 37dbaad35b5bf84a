// SPDX-License-Identifier: GPL-3.0-or-later
#include "serializablecomobject.h"

#include "kelerrorsupport.h"

namespace KelCore {
namespace Communication {

SerializableComObject::SerializableComObject(unsigned char protocol, uint32_t serializeSize, uint32_t deserializeSize,
                                             CallingType callingType, uint32_t tracePattern)
    : ComObject(callingType, tracePattern),
      itsProtocol(protocol),
      itsSerializeSize(serializeSize),
      itsDeserializeSize(deserializeSize)
{
    // Every instance defines both predefined errors, which setStatus needs in order to wrap a
    // status error as FirmwareError.
    errorCache()->defineError(GeneralError, QStringLiteral("General error during comobject processing"));
    errorCache()->defineError(FirmwareError, QStringLiteral("Firmware error occured"));
}

SerializableComObject::SerializableComObject(const SerializableComObject& other)
    : IErrorSource(other),
      IComObject(other),
      ISerializable(other),
      ComObject(other),
      itsProtocol(other.itsProtocol),
      itsSerializeSize(other.itsSerializeSize),
      itsDeserializeSize(other.itsDeserializeSize)
{
}

SerializableComObject::~SerializableComObject() = default;

unsigned char SerializableComObject::protocol() const
{
    return itsProtocol;
}

unsigned int SerializableComObject::serializeSize()
{
    return itsSerializeSize;
}

unsigned int SerializableComObject::deserializeSize()
{
    return itsDeserializeSize;
}

bool SerializableComObject::onStatusSet(char)
{
    // The default handles nothing, so every status goes through the table in setStatus.
    return false;
}

void SerializableComObject::setStatus(char status)
{
    // When a command has handled its own status, the table is skipped, but any error it recorded
    // is still wrapped below.
    if (!onStatusSet(status)) {
        const QString typeName = Tools::RttiHelper::typeName(*this);
        const QString function = QString::fromLatin1(Q_FUNC_INFO);
        // __LINE__ expands inside the lambda, so every record carries the same line.
        const auto record = [&](const char* text, int code) {
            errorCache()->setError(KelError(typeName, function, __LINE__, QString::fromLatin1(text), code));
        };
        // char may be signed or unsigned; the cast makes 0xFF read as -1 on every platform.
        switch (static_cast<signed char>(status)) {
        // 0 means success and records nothing.
        case 0:
            break;
        case 1:
            record("No function implemented to handle this protocol.", 1);
            break;
        case 2:
            record("The protocol caused an error.", 2);
            break;
        case 3:
            record("The rx/tx size is out of allowed range.", 3);
            break;
        case 4:
            record("The command was handled, but the function encountered and error during execution.", 4);
            break;
        default:
            // Any other code is recorded as its signed value, so status 200 gives code -56.
            record("Firmware error occurred", static_cast<signed char>(status));
            break;
        }
    }
    // Wraps whatever error the cache holds at this point, including one that was there before the
    // call.
    if (errorCache()->hasError())
        errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), FirmwareError, errorCache()->error()));
}

} // namespace Communication
} // namespace KelCore
